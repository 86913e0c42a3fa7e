/*
 * Compares what the operation factories build with the catalogue they are meant to follow. The
 * catalogue's row file is expanded a second time here, into a list of codes, base names and class
 * types, and each object from CreateOperation must have exactly the type listed for its code.
 * Separate tests pin the cursor ids and class relations of chosen codes, and the class choice and
 * record lines of save operations. New operations start without record lines, while save
 * operations arrive with theirs already written.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "engine/core/status_codes.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation_families.h"

using namespace OZOengine::status_codes;

namespace {

// The type pointer refers to a std::type_info object, which lives until the program ends, so rows
// can be copied and kept freely.
struct CatalogueRow {
    int code;
    std::string base;
    const std::type_info* type;
};

// The rows of the catalogue that have a class.
std::vector<CatalogueRow> Catalogue() {
    // Each row of the included file becomes one push_back on this vector, or nothing. The macros
    // must therefore be defined before the include, and the include must stay inside this
    // function.
    std::vector<CatalogueRow> rows;
// Rows of this shape have no class to name, so they expand to nothing and are missing from the
// result.
#define OZO_FACTORY_ROW_NONE(code, cls, base)
// The assertion stops the build when a catalogued class does not derive from the base its row
// states.
#define OZO_FACTORY_ROW(code, cls, base)                          \
    static_assert(std::is_base_of_v<base, cls>, #cls " base");   \
    rows.push_back({code, #base, &typeid(cls)});
// The shape only matters elsewhere, so the remaining shapes all lead to the same expansion. A
// shape used in the row file without a line here does not compile.
#define OZO_FACTORY_ROW_OWN OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_OWN_SHELL OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_SHELL OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_PLAIN OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_VALUE_STATISTIC OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_TERNARY OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_TERNARY_BINARY OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_TERNARY_RGB OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_COMBINATIONS OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_IMAGE_AND_VALUE OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_IMAGE_AND_VALUE_STATISTIC OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_TWO_IMAGES OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_CONDITIONAL OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_COUNTING OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_SIZED OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_SHAPE OZO_FACTORY_ROW
#define OZO_FACTORY_ROW_TYPED OZO_FACTORY_ROW
// The parameters up to shape must follow the column order of the row file; anything after shape is
// swallowed. The shape is pasted onto the prefix to pick one of the macros above.
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, cls, base, cursors, shape, ...) \
    OZO_FACTORY_ROW_##shape(code, cls, base)
#include "operations/catalogue/operation_rows.inc"
#undef OZO_OPERATION_ROW
    return rows;
}

TEST(CreateOperation, MakesTheCataloguedClassOfEveryCode) {
    auto rows = Catalogue();
    // 223 codes less 0 and 3, which have no class.
    ASSERT_EQ(rows.size(), 221u);
    std::map<std::string, int> byBase;
    std::map<int, const std::type_info*> byCode;
    for (const auto& r : rows) {
        ++byBase[r.base];
        byCode[r.code] = r.type;
    }
    EXPECT_EQ(byBase["OZO_iunitOp"], 52);
    EXPECT_EQ(byBase["OZO_ibinOp"], 26);
    EXPECT_EQ(byBase["OZO_vunitOp"], 18);
    // Runs one step past each end, so -1 and kOperationCodes are tried as well and must give null,
    // like codes 0 and 3.
    for (int code = -1; code <= kOperationCodes; ++code) {
        SCOPED_TRACE(code);
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        if (code < 1 || code == 3 || code >= kOperationCodes) {
            EXPECT_EQ(op, nullptr);
            continue;
        }
        ASSERT_NE(op, nullptr);
        // typeid of the dereferenced pointer gives the dynamic type, so an object of a derived or
        // base class fails too.
        EXPECT_EQ(typeid(*op), *byCode.at(code));
        EXPECT_EQ(op->descriptor.code, code);
        EXPECT_TRUE(op->recordLines.empty());
        EXPECT_TRUE(op->sourceIds.empty());
        EXPECT_TRUE(op->destinationIds.empty());
        EXPECT_FALSE(op->Executed());
        int n = op->descriptor.sourceCount;
        // One cursor id less than there are sources: two sources have one, four have three. With
        // fewer than two sources, GetCursorIds gives null instead of a pointer into the vector.
        if (n >= 2) {
            EXPECT_EQ(op->cursorIds.size(), static_cast<size_t>(n - 1));
            EXPECT_EQ(op->GetCursorIds(), op->cursorIds.data());
        } else {
            EXPECT_EQ(op->GetCursorIds(), nullptr);
        }
    }
}

TEST(CreateOperation, EdgeRows) {
    struct Row {
        int code;
        const char* name;
        std::vector<int> cursors;
    };
    // Codes 173 and 174 share their last two cursor ids and differ only in the first.
    const Row rows[] = {
        {15, "threshold at value higher then given", {203}},
        {19, nullptr, {105}},
        {173, nullptr, {476, 477, 478}},
        {174, nullptr, {483, 477, 478}},
        {62, nullptr, {248, 249}},
        {214, nullptr, {203, 545}},
    };
    for (const Row& r : rows) {
        std::unique_ptr<OZO_Oper> op(CreateOperation(r.code));
        ASSERT_NE(op, nullptr);
        if (r.name) {
            EXPECT_STREQ(op->descriptor.name, r.name);
        }
        EXPECT_EQ(op->cursorIds, r.cursors) << r.code;
    }
    std::unique_ptr<OZO_Oper> thr(CreateOperation(15));
    // The object for code 15 must be reachable through both classes, which the exact type
    // comparison above does not show.
    EXPECT_NE(dynamic_cast<OZO_ithrOp*>(thr.get()), nullptr);
    EXPECT_NE(dynamic_cast<OZO_bThrImValOp*>(thr.get()), nullptr);
    std::unique_ptr<OZO_Oper> dil(CreateOperation(19));
    EXPECT_NE(dynamic_cast<OZO_isdiltOp*>(dil.get()), nullptr);
    std::unique_ptr<OZO_Oper> conv(CreateOperation(196));
    EXPECT_EQ(typeid(*conv), typeid(OZO_iunit8bOp));
    std::unique_ptr<OZO_Oper> list(CreateOperation(122));
    EXPECT_FALSE(list->HasFileList());
    std::unique_ptr<OZO_Oper> sel(CreateOperation(47));
    // The cast is unchecked and relies on code 47 giving this class. A new operation starts with
    // an all-zero selection.
    EXPECT_EQ(static_cast<OZO_iselctOp*>(sel.get())->selection, OZO_Rect{});
}

// The unbuilt rows' refusal is checked by the catalogue walk (tests/workbench/operation_catalogue_test.cpp),
// which lists them from the catalogue.

TEST(CreateSaveOperation, ChoosesTheClassByFileTypeAndWritesItsRecord) {
    const OZO_Rect frame{10, 20, 130, 110};
    struct Row {
        int fileType;
        int code;
    };
    // File types 10 and 11 have codes of their own; 5 and 1 both end at the general save code 2.
    for (Row r : {Row{10, 43}, Row{11, 188}, Row{5, 2}, Row{1, 2}}) {
        std::unique_ptr<OZO_Oper> op(CreateSaveOperation(7, "out/x", frame, r.fileType));
        EXPECT_EQ(op->descriptor.code, r.code);
        EXPECT_EQ(op->descriptor.category, CategorySaveFile);
        // Asserted because the lines below index up to 7.
        ASSERT_EQ(op->recordLines.size(), 8u);
        EXPECT_EQ(op->recordLines[0], "<OpCode>" + std::to_string(r.code) + "</OpCode>");
        EXPECT_EQ(op->recordLines[2], "<OpdPathSrc1>out/x</OpdPathSrc1>");
        EXPECT_EQ(op->recordLines[7], "<FType>" + std::to_string(r.fileType) + "</FType>");
    }
}

}  // namespace
