#include "operations/operation_descriptor.h"

namespace {
const OperationDescriptor descriptorRows[] = {
#include "operations/operation_descriptor_rows.inc"
};
}  // namespace

std::span<const OperationDescriptor> OperationDescriptorTable() { return descriptorRows; }

const OperationDescriptor& LookupOperationDescriptor(int code) {
    for (const OperationDescriptor& d : descriptorRows)
        if (d.code == code) return d;
    return descriptorRows[0];
}
