/*
 * Checks the menu trees that LoadMenuResource returns for a resource number, and the functions
 * that map an image type code to its operations menu and its insert-after menu. A resource holds
 * one top item, whose text is the title and whose children are the popups; the tests take that
 * item and reach deeper ones with Find, by a path of texts. Texts are compared as spelt, so odd
 * spellings, double blanks and trailing blanks in the literals have to agree with the menus.
 * Command numbers are compared as well, since different titles can stand for the same command.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "operands/context_menu.h"

namespace {

// Walks depth first in menu order. A popup adds the commands below it but no number of its own,
// and separators are skipped, so two lists are equal when the same commands come in the same
// order, however they are grouped.
void CollectIds(const MenuNode& node, std::vector<int>& ids) {
    for (const MenuNode& item : node.items) {
        if (item.IsPopup())
            CollectIds(item, ids);
        else if (!item.separator)
            ids.push_back(item.id);
    }
}

// One level only: a popup gives its title, and its children are not entered.
std::vector<std::string> Texts(const MenuNode& node) {
    std::vector<std::string> out;
    for (const MenuNode& item : node.items) out.push_back(item.text);
    return out;
}

struct MenuRow {
    int typeCode;
    int resource;
    const char* title;
    bool insertAfter;
};

const MenuRow kMenus[] = {
    {1, 163, "Operatns On Bin Images", false}, {1, 434, "Insert After Bin Image", true},
    {2, 137, "Operations on 8-bit images", false}, {2, 440, "Insert After 8-bit image", true},
    {3, 193, "Operations on 16-bit images", false}, {3, 435, "Insert After  16-bit image", true},
    {4, 194, "Operations on 24-bit images", false}, {4, 436, "Insert After 24-bit image", true},
    {5, 175, "Operations on 32-bit images", false}, {5, 438, "Insert After 32-bit image", true},
    {6, 323, "Operations on 32-bit float images", false}, {6, 437, "Insert After 32-bit float image", true},
    {7, 233, "Operations on 64-bit images", false}, {7, 439, "Insert After 64-bit image", true},
    {8, 518, "Operations on 128-bit images", false}, {8, 519, "Insert After 128-bit image", true},
};

TEST(ImageMenusTest, TitlesTopLevelAndResourceIdsByType) {
    for (const MenuRow& row : kMenus) {
        const MenuNode bar = LoadMenuResource(row.resource);
        // An ASSERT, because items[0] is read next and an unknown resource gives an empty list, as
        // the last line of this test shows.
        ASSERT_EQ(bar.items.size(), 1u) << row.resource;
        const MenuNode& p = bar.items[0];
        EXPECT_EQ(p.text, row.title);
        std::vector<std::string> expected;
        // Both kinds of menu share the middle part. The insert-after kind lacks I/O and Comment,
        // and type 1 lacks Ternary in either kind, which leaves Convert, Unary, Binary and
        // Condition for resource 434.
        if (!row.insertAfter) expected.push_back("I/O");
        for (const char* s : {"Convert", "Unary", "Binary"}) expected.push_back(s);
        if (row.typeCode != 1) expected.push_back("Ternary");
        expected.push_back("Condition");
        if (!row.insertAfter) expected.push_back("Comment");
        EXPECT_EQ(Texts(p), expected) << row.resource;
        EXPECT_EQ(row.insertAfter ? ImageInsertAfterMenuId(row.typeCode) : ImageOperationsMenuId(row.typeCode),
                  row.resource);
        for (const MenuNode& item : p.items) EXPECT_FALSE(item.separator);
    }
    // Type 9 uses the menus of type 8; from 10 on there is no menu, and the answer is 0.
    EXPECT_EQ(ImageOperationsMenuId(9), 518);
    EXPECT_EQ(ImageInsertAfterMenuId(9), 519);
    EXPECT_EQ(ImageOperationsMenuId(10), 0);
    EXPECT_TRUE(LoadMenuResource(1).items.empty());
}

// Which command each menu item arms, and on which types, is checked against the operation catalogue
// by the catalogue walk (tests/workbench/operation_catalogue_test.cpp).

TEST(ImageMenusTest, InsertAfterMenusMatchTheOperationsMenusExceptTheirListedDifferences) {
    for (int type = 1; type <= 8; ++type) {
        const MenuNode ops = LoadMenuResource(ImageOperationsMenuId(type)).items[0];
        const MenuNode after = LoadMenuResource(ImageInsertAfterMenuId(type)).items[0];
        // The walk goes over the insert-after menu, the smaller of the two, so I/O and Comment are
        // not missed here.
        for (const MenuNode& sub : after.items) {
            const MenuNode* same = ops.Find({sub.text});
            ASSERT_NE(same, nullptr) << sub.text;
            std::vector<int> a, b;
            CollectIds(sub, a);
            CollectIds(*same, b);
            // Type 4 has IsoData and "Label histo blobs" in opposite order in its two menus. The
            // lists of numbers would differ by that order, so the texts are compared instead.
            if (type == 4 && sub.text == "Unary") {
                EXPECT_EQ(Texts(*sub.Find({"Threshold"})),
                          (std::vector<std::string>{"SIS", "Max.Variance", "Label histo blobs", "IsoData", "Multyple SIS"}));
                EXPECT_EQ(Texts(*same->Find({"Threshold"})),
                          (std::vector<std::string>{"SIS", "Max.Variance", "IsoData", "Label histo blobs", "Multyple SIS"}));
            } else if (type == 5 && sub.text == "Ternary") {
                // For type 5 the same command, 33120, sits under Threshold in one menu and under
                // Transforms in the other. The checks for nullptr show that it has one place in
                // each menu and not both.
                EXPECT_EQ(sub.Find({"Threshold", "Threshold by stats of other image"})->id, 33120);
                EXPECT_EQ(sub.Find({"Transforms", "Threshold by stats of other image"}), nullptr);
                EXPECT_EQ(same->Find({"Transforms", "Threshold by stats of other image"})->id, 33120);
                EXPECT_EQ(same->Find({"Threshold", "Threshold by stats of other image"}), nullptr);
            } else {
                EXPECT_EQ(a, b) << type << " " << sub.text;
            }
        }
    }
}

TEST(ImageMenusTest, PerTypeEntries) {
    // The resources are the operations menus of types 2, 3, 1, 4, 6 and 8, in this order.
    const MenuNode m8 = LoadMenuResource(137).items[0];
    const MenuNode m16 = LoadMenuResource(193).items[0];
    const MenuNode mb = LoadMenuResource(163).items[0];
    const MenuNode mrgb = LoadMenuResource(194).items[0];
    const MenuNode mf = LoadMenuResource(323).items[0];
    const MenuNode mc = LoadMenuResource(518).items[0];

    EXPECT_EQ(Texts(*m8.Find({"I/O"})), (std::vector<std::string>{"Replace", "File batch", "Subimage", "Save"}));
    // Both entries are greyed in the stored menu. ImageContextPopup enables them for an operand
    // that may use them, so a change here changes its starting point.
    EXPECT_TRUE(m8.Find({"I/O", "Replace"})->greyed);
    EXPECT_TRUE(m8.Find({"I/O", "File batch"})->greyed);
    EXPECT_EQ(Texts(*m8.Find({"I/O", "Save"})),
              (std::vector<std::string>{"Save BMP", "Save TIF", "Save JPEG", "Save TXT", "Save Histogram "}));
    EXPECT_EQ(Texts(*m16.Find({"I/O", "Save"})),
              (std::vector<std::string>{"SaveTIF", "Save Histogram ", "Save TXT"}));
    EXPECT_EQ(Texts(*mb.Find({"I/O", "Save"})), (std::vector<std::string>{"Save BMP", "SaveTIF"}));
    // Types 6 and 8 have no Save popup: their save commands stand directly in I/O. Find compares
    // whole texts, so "Save" does not match "Save TIF".
    EXPECT_EQ(mf.Find({"I/O", "Save"}), nullptr);
    EXPECT_EQ(Texts(*mf.Find({"I/O"})), (std::vector<std::string>{"Replace", "File batch", "Subimage", "Save TIF",
                                                                  "Save TXT", "Save Histogram "}));
    EXPECT_EQ(Texts(*mc.Find({"I/O"})),
              (std::vector<std::string>{"Replace", "File batch", "Subimage", "Save TIF", "Save Histogram "}));

    EXPECT_EQ(mb.Find({"Ternary"}), nullptr);
    // One command under two titles: 32947 is offered as an area on type 1 and as a sum of
    // intensities on type 2. The same holds for 32828 below, with RGB and grey level.
    EXPECT_EQ(mb.Find({"Unary", "Statistics", "Total foreground area"})->id, 32947);
    EXPECT_EQ(m8.Find({"Unary", "Statistics", "Total sum of intensities"})->id, 32947);
    EXPECT_EQ(Texts(*mb.Find({"Binary"})), (std::vector<std::string>{"Bitwise", "Morphology", "Threshold", "Geometry"}));
    EXPECT_EQ(Texts(*mb.Find({"Unary", "Arithmetic"})), (std::vector<std::string>{"Invert", "XOR"}));
    EXPECT_EQ(Texts(*mf.Find({"Unary", "Arithmetic"})), (std::vector<std::string>{"Invert", "Add", "Multiply"}));

    EXPECT_EQ(mrgb.Find({"Unary", "Statistics", "Histo max RGB level"})->id, 32828);
    EXPECT_EQ(m16.Find({"Unary", "Statistics", "Histo max grey level"})->id, 32828);
    EXPECT_NE(mrgb.Find({"Unary", "Histogram"}), nullptr);
    EXPECT_EQ(m8.Find({"Unary", "Histogram"}), nullptr);
    EXPECT_NE(mrgb.Find({"Binary", "Threshold", "By hue-saturation histogram"}), nullptr);
    EXPECT_EQ(m8.Find({"Binary", "Threshold", "By hue-saturation histogram"}), nullptr);
    EXPECT_EQ(mrgb.Find({"Ternary", "Threshold", "Threshold by relative stats of other image"})->id, 33121);

    // Only the complex menu reverses the FFT, and it has no FFT on a kernel image.
    for (int type = 1; type <= 8; ++type) {
        const MenuNode m = LoadMenuResource(ImageOperationsMenuId(type)).items[0];
        // Comparing two truth values checks both directions: the entry is there for type 8 and
        // missing for the seven others.
        EXPECT_EQ(m.Find({"Unary", "Transforms", "Reverse FFT"}) != nullptr, type == 8) << type;
        // Type 1 has no such entry either, so types 2 to 7 remain.
        EXPECT_EQ(m.Find({"Binary", "Transforms", "FFT on kernel image"}) != nullptr, type != 8 && type != 1) << type;
        EXPECT_EQ(m.Find({"Unary", "Geometry", "Rotate", "Rotate left 90 deg."})->id, 33005);
        EXPECT_EQ(m.Find({"Condition", "If operands equal"})->id, 33053);
    }
    // Every menu with Ternary > Fillters carries 33075, the 16-bit insert-after menu included.
    for (int resource : {137, 440, 193, 435, 194, 436, 175, 438, 323, 437, 233, 439, 518, 519}) {
        // Resources 163 and 434 are left out of the list because the menus of type 1 have no
        // Ternary popup.
        const MenuNode m = LoadMenuResource(resource).items[0];
        EXPECT_EQ(m.Find({"Ternary", "Fillters", "Local Median Within Intensity Range"})->id, 33075) << resource;
    }
    EXPECT_EQ(Texts(*mc.Find({"Convert"})).size(), 9u);
    EXPECT_EQ(mc.Find({"Convert", "To 8-bit grey"})->id, 33105);
    EXPECT_EQ(m16.Find({"Convert", "Bayer to blue"})->id, 33128);
}

}  // namespace
