/*
 * Expands the shared operation rows into a table fixed at compile time and answers every question
 * about an operation from it. A code is used directly as an index, which a compile-time check of
 * the row order permits, while a command id is found by scanning each row's offers. The list of
 * record keys is derived from a row's layout and source count, not stored.
 */
#include "operations/catalogue/operation_catalogue.h"

#include <algorithm>
#include <string_view>

#include "operations/catalogue/project_vocabulary.h"

namespace {

using namespace offer;
// Short names, like the type bits from namespace offer, for use in the included rows.
constexpr SourceKind IMAGE = SourceKind::IMAGE;
constexpr SourceKind VALUE = SourceKind::VALUE;
constexpr SourceKind IMAGE_OR_VALUE = SourceKind::IMAGE_OR_VALUE;

// A list column arrives in parentheses so that its commas stay within one macro argument; putting
// OZO_LIST before it turns (1, 2) into {1, 2}.
#define OZO_LIST(...) {__VA_ARGS__}
// A row of shape NONE gets an empty class name, and a slot starting with an underscore becomes an
// empty string. Columns after slot are dropped.
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, cls, base, cursors, shape, \
                          commands, sources, record, slot, ...)                                                  \
    {{code, name, category, src, dst, icons, OZO_LIST iconIds, OZO_LIST iconLabels},                             \
     OperationShape::shape == OperationShape::NONE ? "" : #cls,                                                   \
     OZO_LIST cursors,                                                                                            \
     OperationShape::shape,                                                                                       \
     {OZO_LIST commands},                                                                                         \
     OZO_LIST sources,                                                                                            \
     RecordLayout::record,                                                                                        \
     #slot[0] == '_' ? "" : #slot},

constexpr OperationRow kRows[] = {
#include "operations/catalogue/operation_rows.inc"
};
#undef OZO_OPERATION_ROW
#undef OZO_LIST

// FindOperationRow indexes by code, so a gap, duplicate or swapped row must stop the build.
constexpr bool RowsInCodeOrder() {
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].descriptor.code != int(i)) return false;
    return std::size(kRows) == size_t(kOperationCodes);
}
static_assert(RowsInCodeOrder(), "one row per code, from 0, in code order");

// Unused command entries hold id 0, so 0 is refused first or it would match one of them. The first
// row in code order wins.
const CommandOffer* FindOffer(int id) {
    if (id == 0) return nullptr;
    for (const OperationRow& row : kRows)
        for (const CommandOffer& c : row.commands)
            if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

unsigned offer::ImageTypeBit(int typeCode) {
    // The catalogue links no engine, so the image type codes are written as numbers: a spectrum (9)
    // is offered what a complex image (8) is; binary (1) to complex take bits 0 to 7.
    if (typeCode == 9) typeCode = 8;
    // Type 4 gives 1 << 3 = 8, the RGB bit; type 9 has become 8 and gives 128; 0 or 10 gives no
    // bit.
    return typeCode >= 1 && typeCode <= 8 ? 1u << (typeCode - 1) : 0u;
}

std::span<const OperationRow> OperationCatalogue() { return kRows; }

const OperationRow* FindOperationRow(int code) {
    return code >= 0 && code < int(std::size(kRows)) ? &kRows[code] : nullptr;
}

// Shares FindOffer's refusal of id 0 and its first-match order, but returns the row's code.
int CatalogueCodeForCommand(int id) {
    if (id == 0) return 0;
    for (const OperationRow& row : kRows)
        for (const CommandOffer& c : row.commands)
            if (c.id == id) return row.descriptor.code;
    return 0;
}

unsigned OfferedTypes(int commandId) {
    const CommandOffer* c = FindOffer(commandId);
    return c ? c->types : 0;
}

std::vector<RecordField> RecordFields(const OperationRow& row) {
    using K = RecordField;
    std::vector<RecordField> out;
    auto key = [](std::string_view name, const std::string& suffix = "") { return std::string(name) + suffix; };
    // Adds four edges in the order top, left, bottom, right: "Src1" gives OpdTopSrc1, OpdLeftSrc1,
    // OpdBotSrc1, OpdRghtSrc1.
    auto rect = [&](const std::string& name) {
        for (std::string_view edge : {KeyOpdTop, KeyOpdLeft, KeyOpdBot, KeyOpdRght}) out.push_back({key(edge, name), K::NUMBER});
    };
    if (row.record == RecordLayout::NO_RECORD) return out;
    out.push_back({key(KeyOpCode), K::NUMBER});
    const int n = row.descriptor.sourceCount;
    switch (row.record) {
        case RecordLayout::SOURCES:
        case RecordLayout::SELECTION:
            // All ids come before any rectangle. Two sources give the code, three ids and three
            // rectangles, 16 fields; a selection adds four more.
            for (int k = 1; k <= n; ++k) out.push_back({key(KeyOpdIdSrc, std::to_string(k)), K::NUMBER});
            out.push_back({key(KeyOpdIdDest, "1"), K::NUMBER});
            for (int k = 1; k <= n; ++k) rect("Src" + std::to_string(k));
            rect("Dest1");
            if (row.record == RecordLayout::SELECTION) rect(key(KeySelect));
            break;
        case RecordLayout::SAVE:
            out.push_back({key(KeyOpdIdSrc, "1"), K::NUMBER});
            out.push_back({key(KeyOpdPathSrc, "1"), K::TEXT});
            rect("Src1");
            out.push_back({key(KeyFType), K::NUMBER});
            break;
        case RecordLayout::OPEN:
        case RecordLayout::FILE_LIST:
            out.push_back({key(KeyOpdIdDest, "1"), K::NUMBER});
            out.push_back({key(KeyOpdPathDest, "1"), K::TEXT});
            // The list block sits between the path and the rectangle, the only difference from
            // OPEN.
            if (row.record == RecordLayout::FILE_LIST) out.push_back({key(KeyOpdListDest, "1"), K::BLOCK});
            rect("Dest1");
            break;
        case RecordLayout::SET_VALUE:
            out.push_back({key(KeyOpdIdDest, "1"), K::NUMBER});
            out.push_back({key(KeyOpdVal), K::TEXT});
            rect("Dest1");
            break;
        case RecordLayout::NO_RECORD:
            break;
    }
    return out;
}
