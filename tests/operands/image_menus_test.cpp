#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "operands/context_menu.h"
#include "tests/platform/qt_application.h"

namespace {

// The project view's command map from command id to operation code, as ranges "a-b -> c-d".
std::map<int, int> OperationCommandMap() {
    struct Range {
        int first, last, code;
    };
    const Range ranges[] = {
        {152, 152, 6}, {420, 423, 146}, {32773, 32774, 4}, {32785, 32785, 11}, {32786, 32787, 7},
        {32788, 32789, 13}, {32790, 32790, 9}, {32791, 32791, 18}, {32793, 32793, 15}, {32797, 32797, 16},
        {32799, 32799, 17}, {32800, 32801, 19}, {32802, 32802, 12}, {32809, 32809, 10}, {32811, 32816, 22},
        {32826, 32826, 28}, {32828, 32841, 29}, {32843, 32844, 44}, {32847, 32848, 46}, {32851, 32851, 49},
        {32852, 32852, 48}, {32853, 32857, 50}, {32859, 32859, 55}, {32861, 32861, 56}, {32863, 32863, 57},
        {32868, 32868, 58}, {32874, 32876, 59}, {32879, 32879, 62}, {32881, 32883, 63}, {32885, 32885, 66},
        {32897, 32900, 67}, {32902, 32903, 72}, {32904, 32904, 71}, {32905, 32907, 74}, {32908, 32908, 78},
        {32909, 32909, 77}, {32910, 32911, 81}, {32912, 32913, 79}, {32914, 32915, 83}, {32918, 32924, 85},
        {32933, 32935, 92}, {32936, 32939, 100}, {32940, 32940, 97}, {32941, 32941, 95}, {32942, 32943, 98},
        {32944, 32944, 96}, {32947, 32947, 104}, {32949, 32949, 105}, {32950, 32950, 107}, {32951, 32951, 106},
        {32953, 32953, 108}, {32955, 32957, 109}, {32959, 32964, 112}, {32971, 32974, 118}, {32984, 32984, 123},
        {32986, 32986, 124}, {32988, 32990, 125}, {32993, 32993, 129}, {32994, 32994, 128}, {32995, 32996, 130},
        {32998, 32999, 132}, {33001, 33002, 134}, {33004, 33004, 137}, {33005, 33005, 136}, {33006, 33013, 138},
        {33026, 33027, 150}, {33029, 33045, 152}, {33047, 33050, 169}, {33052, 33053, 173}, {33056, 33057, 175},
        {33059, 33059, 177}, {33061, 33061, 178}, {33069, 33069, 179}, {33071, 33072, 180}, {33074, 33075, 182},
        {33077, 33078, 184}, {33080, 33081, 186}, {33087, 33089, 189}, {33091, 33092, 192}, {33094, 33094, 194},
        {33100, 33100, 195}, {33101, 33101, 200}, {33102, 33102, 199}, {33103, 33103, 198}, {33104, 33104, 197},
        {33105, 33105, 196}, {33106, 33109, 201}, {33110, 33110, 206}, {33111, 33111, 205}, {33112, 33113, 207},
        {33115, 33128, 209},
    };
    std::map<int, int> map;
    for (const Range& r : ranges) {
        for (int id = r.first; id <= r.last; ++id) map[id] = r.code + (id - r.first);
    }
    return map;
}

// Commands of the operand menus that are not operations.
const std::set<int> kOtherCommands = {32777, 32825, 32880, 33130, 32842, 33086, 32775,
                                      32781, 32778, 32784, 32873, 32970, 32928, 32929};

void CollectIds(const MenuNode& node, std::vector<int>& ids) {
    for (const MenuNode& item : node.items) {
        if (item.IsPopup())
            CollectIds(item, ids);
        else if (!item.separator)
            ids.push_back(item.id);
    }
}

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
        ASSERT_EQ(bar.items.size(), 1u) << row.resource;
        const MenuNode& p = bar.items[0];
        EXPECT_EQ(p.text, row.title);
        std::vector<std::string> expected;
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
    EXPECT_EQ(ImageOperationsMenuId(9), 518);
    EXPECT_EQ(ImageInsertAfterMenuId(9), 519);
    EXPECT_EQ(ImageOperationsMenuId(10), 0);
    EXPECT_TRUE(LoadMenuResource(1).items.empty());
}

TEST(ImageMenusTest, EveryCommandHasAnOperationCodeOrIsAKnownAction) {
    const std::map<int, int> map = OperationCommandMap();
    std::set<int> codes;
    for (const auto& [id, code] : map) EXPECT_TRUE(codes.insert(code).second) << "code " << code;
    for (int resource : {157, 441, 442, 163, 434, 137, 440, 193, 435, 194, 436, 175, 438, 323, 437, 233, 439, 518, 519}) {
        std::vector<int> ids;
        CollectIds(LoadMenuResource(resource), ids);
        EXPECT_FALSE(ids.empty());
        for (int id : ids) EXPECT_TRUE(map.count(id) || kOtherCommands.count(id)) << resource << ": " << id;
    }
}

TEST(ImageMenusTest, InsertAfterMenusMatchTheOperationsMenusExceptTheirListedDifferences) {
    for (int type = 1; type <= 8; ++type) {
        const MenuNode ops = LoadMenuResource(ImageOperationsMenuId(type)).items[0];
        const MenuNode after = LoadMenuResource(ImageInsertAfterMenuId(type)).items[0];
        for (const MenuNode& sub : after.items) {
            const MenuNode* same = ops.Find({sub.text});
            ASSERT_NE(same, nullptr) << sub.text;
            std::vector<int> a, b;
            CollectIds(sub, a);
            CollectIds(*same, b);
            if (type == 4 && sub.text == "Unary") {
                EXPECT_EQ(Texts(*sub.Find({"Threshold"})),
                          (std::vector<std::string>{"SIS", "Max.Variance", "Label histo blobs", "IsoData", "Multyple SIS"}));
                EXPECT_EQ(Texts(*same->Find({"Threshold"})),
                          (std::vector<std::string>{"SIS", "Max.Variance", "IsoData", "Label histo blobs", "Multyple SIS"}));
            } else if (type == 5 && sub.text == "Ternary") {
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
    const MenuNode m8 = LoadMenuResource(137).items[0];
    const MenuNode m16 = LoadMenuResource(193).items[0];
    const MenuNode mb = LoadMenuResource(163).items[0];
    const MenuNode mrgb = LoadMenuResource(194).items[0];
    const MenuNode mf = LoadMenuResource(323).items[0];
    const MenuNode mc = LoadMenuResource(518).items[0];

    EXPECT_EQ(Texts(*m8.Find({"I/O"})), (std::vector<std::string>{"Replace", "File batch", "Subimage", "Save"}));
    EXPECT_TRUE(m8.Find({"I/O", "Replace"})->greyed);
    EXPECT_TRUE(m8.Find({"I/O", "File batch"})->greyed);
    EXPECT_EQ(Texts(*m8.Find({"I/O", "Save"})),
              (std::vector<std::string>{"Save BMP", "Save TIF", "Save JPEG", "Save TXT", "Save Histogram "}));
    EXPECT_EQ(Texts(*m16.Find({"I/O", "Save"})),
              (std::vector<std::string>{"SaveTIF", "Save Histogram ", "Save TXT"}));
    EXPECT_EQ(Texts(*mb.Find({"I/O", "Save"})), (std::vector<std::string>{"Save BMP", "SaveTIF"}));
    EXPECT_EQ(mf.Find({"I/O", "Save"}), nullptr);
    EXPECT_EQ(Texts(*mf.Find({"I/O"})), (std::vector<std::string>{"Replace", "File batch", "Subimage", "Save TIF",
                                                                  "Save TXT", "Save Histogram "}));
    EXPECT_EQ(Texts(*mc.Find({"I/O"})),
              (std::vector<std::string>{"Replace", "File batch", "Subimage", "Save TIF", "Save Histogram "}));

    EXPECT_EQ(mb.Find({"Ternary"}), nullptr);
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
        EXPECT_EQ(m.Find({"Unary", "Transforms", "Reverse FFT"}) != nullptr, type == 8) << type;
        EXPECT_EQ(m.Find({"Binary", "Transforms", "FFT on kernel image"}) != nullptr, type != 8 && type != 1) << type;
        EXPECT_EQ(m.Find({"Unary", "Geometry", "Rotate", "Rotate left 90 deg."})->id, 33005);
        EXPECT_EQ(m.Find({"Condition", "If operands equal"})->id, 33053);
    }
    // Every menu with Ternary > Fillters carries 33075, the 16-bit insert-after menu included.
    for (int resource : {137, 440, 193, 435, 194, 436, 175, 438, 323, 437, 233, 439, 518, 519}) {
        const MenuNode m = LoadMenuResource(resource).items[0];
        EXPECT_EQ(m.Find({"Ternary", "Fillters", "Local Median Within Intensity Range"})->id, 33075) << resource;
    }
    EXPECT_EQ(Texts(*mc.Find({"Convert"})).size(), 9u);
    EXPECT_EQ(mc.Find({"Convert", "To 8-bit grey"})->id, 33105);
    EXPECT_EQ(m16.Find({"Convert", "Bayer to blue"})->id, 33128);
}

TEST(ImageMenusTest, BuiltQMenuCarriesTextsIdsAndGreying) {
    TestApplication();
    MenuNode popup = LoadMenuResource(137).items[0];
    EnableMenuItemByText(popup, "Replace", MENU_ENABLED);
    std::unique_ptr<QMenu> menu(BuildQMenu(popup, nullptr));
    EXPECT_EQ(menu->title(), "Operations on 8-bit images");
    const QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 7);
    EXPECT_EQ(top[0]->text(), "I/O");
    QMenu* io = top[0]->menu();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->actions()[0]->data().toInt(), 32775);
    EXPECT_TRUE(io->actions()[0]->isEnabled());
    EXPECT_FALSE(io->actions()[1]->isEnabled());
    EXPECT_EQ(top[6]->text(), "Comment");
    EXPECT_EQ(top[6]->data().toInt(), 32873);
}

}  // namespace
