/*
 * Builds the descriptor table from the catalogue's rows, keeping only the first eight columns of
 * each, and looks descriptors up by code.
 */
#include "operations/catalogue/operation_descriptor.h"

namespace {
#define OZO_LIST(...) {__VA_ARGS__}
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, ...) \
    {code, name, category, src, dst, icons, OZO_LIST iconIds, OZO_LIST iconLabels},
const OperationDescriptor descriptorRows[] = {
#include "operations/catalogue/operation_rows.inc"
};
#undef OZO_OPERATION_ROW
#undef OZO_LIST
}  // namespace

std::span<const OperationDescriptor> OperationDescriptorTable() { return descriptorRows; }

const OperationDescriptor& LookupOperationDescriptor(int code) {
    // The search does not depend on row order; an unknown code falls through to the first row.
    for (const OperationDescriptor& d : descriptorRows)
        if (d.code == code) return d;
    return descriptorRows[0];
}
