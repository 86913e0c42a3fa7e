/*
 * Exercises the value operand from its stored record to its context menus. The first tests follow
 * a record from fields to tagged lines and back, then the rules that derive captions and output
 * names from the id, owner, source name and input flag. The middle ones check calibrated
 * magnitudes, arithmetic, copying and the text forms, including the saved file, whose path is
 * built from those output names. The menu tests load menus as data trees, search them by text, and
 * check how an operand's flags grey or tick the items.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/status_codes.h"
#include "operands/context_menu.h"
#include "operands/operand.h"
#include "operands/project_text.h"
#include "tests/support/file_size_limit.h"

using OZOengine::PixelValue;

namespace {

OZO_ValDoc MakeValue(int id, PixelValue v) { return OZO_ValDoc(id, v, OZO_Rect{60, 45, 180, 135}); }

TEST(OperandRecordTest, EmptyCommentGivesEmptyRecordAndAlwaysReportsAChange) {
    OZO_ValDoc v = MakeValue(5, PixelValue::Real(1));
    EXPECT_TRUE(v.UpdateRecord());
    EXPECT_TRUE(v.RecordLines().empty());
    EXPECT_TRUE(v.UpdateRecord());  // an empty record never matches
    // The line already present shows that an empty record adds nothing and leaves what the caller
    // collected before it.
    TextLines out{"keep"};
    v.AppendRecordLines(out);
    EXPECT_EQ(out, TextLines{"keep"});
}

TEST(OperandRecordTest, CommentGivesIdThenCommentAndChangesAreDetected) {
    OZO_ValDoc v = MakeValue(5, PixelValue::Real(1));
    v.SetComment("x");
    EXPECT_TRUE(v.UpdateRecord());
    EXPECT_EQ(v.RecordLines(), (TextLines{"<OpdId>5</OpdId>", "<OpdCommt>x</OpdCommt>"}));
    // Nothing changed since the last update, so the rebuilt lines equal the stored ones and no
    // change is reported. The id is part of the record, so changing it alone counts as a change
    // too.
    EXPECT_FALSE(v.UpdateRecord());
    v.SetId(6);
    EXPECT_TRUE(v.UpdateRecord());
    EXPECT_EQ(v.RecordLines().front(), "<OpdId>6</OpdId>");
    v.SetComment("y z");
    EXPECT_TRUE(v.UpdateRecord());
    EXPECT_FALSE(v.UpdateRecord());
}

TEST(OperandRecordTest, ReadRecordTakesTheCommentButNotTheId) {
    OZO_ValDoc v = MakeValue(5, PixelValue::Real(1));
    v.SetRecordLines({"<OpdId>9</OpdId>", "<OpdCommt>note</OpdCommt>"});
    v.ReadRecord();
    EXPECT_EQ(v.Comment(), "note");
    // The record says 9 while the operand keeps 5: the id in a record is written out by
    // UpdateRecord but not taken back by ReadRecord.
    EXPECT_EQ(v.Id(), 5);
    v.SetRecordLines({"<OpdId>9</OpdId>", "<OpdCommt></OpdCommt>"});
    v.ReadRecord();
    EXPECT_EQ(v.Comment(), "note");  // an empty recorded comment leaves it
}

TEST(OperandNamesTest, OutputBaseNames) {
    struct Case {
        const char* source;
        const char* name;
        const char* base;
    };
    // The base is the source name, an underscore and the tail of the operand name. For source
    // cells and name cellsi5t7, the part behind the source is i5t7; only its last
    // letter-and-digits group t7 survives, giving cells_t7. With a single group, as in i5, the
    // whole part stays.
    const Case cases[] = {
        {"C:\\a\\b", "C:\\a\\bi5", "C:\\a\\b_i5"},
        {"C:\\a\\b", "C:\\a\\bi5t12", "C:\\a\\b_t12"},
        {"C:\\a\\b", "C:\\a\\b", "C:\\a\\b_b"},
        {"C:\\img\\cells", "C:\\img\\cellsi5t7", "C:\\img\\cells_t7"},
        {"/d/x", "/d/x123", "/d/x_"},         // only digits after the source
        {"", "a17", "_a17"},                  // no source name
        {"/d/x", "/d/xab", "/d/x_ab"},        // two characters are kept whole
        {"/e/q", "/d/xi5", "/e/q_i5"},        // name not holding the source: the whole name
    };
    for (const Case& c : cases) {
        OZO_ValDoc v = MakeValue(1, PixelValue::Real(0));
        // Survives the SetName call below because the input flag is not set; with the flag at 1,
        // SetName would replace the source name by the new name.
        v.SetSourceName(c.source);
        v.SetName(c.name);
        EXPECT_EQ(v.OutputBaseName(), c.base) << c.name;
    }
}

TEST(OperandNamesTest, CaptionAndSetName) {
    OZO_ValDoc v = MakeValue(7, PixelValue::Real(0));
    EXPECT_EQ(v.CaptionText(), "7");
    // An owner other than the operand's own id is appended after an equals sign, so id 7 with
    // owner 3 reads "7=3".
    v.SetOwnerId(3);
    EXPECT_EQ(v.CaptionText(), "7=3");
    v.SetName("n");
    EXPECT_EQ(v.SourceName(), "");
    // From here on the operand counts as an input, and an input is its own source: the next
    // SetName fills the source name too, which the earlier one left empty.
    v.SetInputFlag(1);
    v.SetName("m");
    EXPECT_EQ(v.SourceName(), "m");
}

TEST(ValueOperandTest, CalibratedMagnitudes) {
    struct Case {
        PixelValue value;
        int calibratable, projectCalibrated;
        double metres;
        int unit;
        double expected;
    };
    // Scaling needs both flags and a nonzero metres value; otherwise the plain modulus comes back.
    // Unit 0 multiplies by the metres once, 8 * 0.5 = 4, unit 1 by their square, 8 * 0.25 = 2, and
    // unit 7 not at all. The modulus is taken over all components: 3 - 4i gives 5, scaled by 2 to
    // 10, and (2, 3, 6) gives the root of 49, which is 7.
    const Case cases[] = {
        {PixelValue::Real(-8), 1, 1, 0.5, 1, 2.0},
        {PixelValue::Real(-8), 1, 1, 0.5, 0, 4.0},
        {PixelValue::Real(-8), 1, 1, 0.5, 7, 8.0},
        {PixelValue::Real(-8), 1, 0, 0.5, 0, 8.0},
        {PixelValue::Real(-8), 0, 1, 0.5, 0, 8.0},
        {PixelValue::Real(-8), 1, 1, 0.0, 0, 8.0},
        {PixelValue::Complex(3, -4), 1, 1, 2.0, 0, 10.0},
        {PixelValue::Triple(2, 3, 6), 0, 0, 0.0, 0, 7.0},
    };
    for (const Case& c : cases) {
        OZO_ValDoc v = MakeValue(1, c.value);
        v.SetCalibratable(c.calibratable);
        v.SetProjectCalibrated(c.projectCalibrated);
        v.SetMetresPerPixel(c.metres);
        v.SetCalibrationUnit(c.unit);
        EXPECT_DOUBLE_EQ(v.CalibratedMagnitude(), c.expected);
    }
}

TEST(ValueOperandTest, InvertAbsAndArithmetic) {
    OZO_ValDoc d = MakeValue(2, PixelValue::Real(0));
    // An RGB value is inverted per channel as 255 minus the channel, held to 0..255: 10 gives 245,
    // 300 would give -45 and becomes 0, -4 would give 259 and becomes 255. A real value gives its
    // reciprocal instead, so 4 becomes 0.25, and an unset value stays unset. The same destination
    // is reused throughout, so each call must replace both the kind and the numbers left by the
    // one before.
    ASSERT_EQ(d.Invert(MakeValue(1, PixelValue::Rgb(10, 300, -4))), 0);
    EXPECT_EQ(d.Value().kind, OZOengine::VALUE_RGB);
    EXPECT_EQ(d.Value().d1, 245);
    EXPECT_EQ(d.Value().d2, 0);
    EXPECT_EQ(d.Value().d3, 255);
    ASSERT_EQ(d.Invert(MakeValue(1, PixelValue::Real(4))), 0);
    EXPECT_DOUBLE_EQ(d.Value().d1, 0.25);
    ASSERT_EQ(d.Invert(MakeValue(1, PixelValue::Unset())), 0);
    EXPECT_EQ(d.Value().kind, OZOengine::VALUE_UNSET);
    ASSERT_EQ(d.Abs(MakeValue(1, PixelValue::Real(-3.5))), 0);
    EXPECT_DOUBLE_EQ(d.Value().d1, 3.5);
    ASSERT_EQ(d.Add(MakeValue(1, PixelValue::Real(2)), MakeValue(1, PixelValue::Real(5))), 0);
    EXPECT_DOUBLE_EQ(d.Value().d1, 7);
    // The first argument is the dividend: 2 / 8 is 0.25, where swapped arguments would give 4.
    ASSERT_EQ(d.Divide(MakeValue(1, PixelValue::Real(2)), MakeValue(1, PixelValue::Real(8))), 0);
    EXPECT_DOUBLE_EQ(d.Value().d1, 0.25);
}

TEST(ValueOperandTest, CopyFromCopiesSharedFieldsAndRefusesOtherKinds) {
    OZO_ValDoc src = MakeValue(3, PixelValue::Complex(1, 2));
    src.SetName("/p/a");
    src.SetInputFlag(1);
    src.SetCalibratable(1);
    src.SetCalibrationUnit(1);
    src.SetMetresPerPixel(0.25);
    OZO_ValDoc dst = MakeValue(4, PixelValue::Real(0));
    // The destination keeps its own id 4 and takes 3, the source's id, as owner, which is why the
    // caption becomes "4=3".
    ASSERT_EQ(dst.CopyFrom(src), 0);
    EXPECT_EQ(dst.Name(), "/p/a");
    EXPECT_EQ(dst.InputFlag(), 1);
    EXPECT_EQ(dst.OwnerId(), 3);
    EXPECT_EQ(dst.CaptionText(), "4=3");
    EXPECT_EQ(dst.Value().d2, 2);
    EXPECT_EQ(dst.CalibrationUnit(), 1);
    EXPECT_EQ(dst.MetresPerPixel(), 0.25);

    OZO_Operand other(OZO_Rect{}, OPERAND_IMAGE);
    // A refused copy must leave the destination as it was; the imaginary part 2 from the earlier
    // copy is still there afterwards.
    EXPECT_EQ(dst.CopyFrom(other), OZOengine::ST_WRONG_OPERAND_TYPE);
    EXPECT_EQ(dst.Value().d2, 2);
}

TEST(ValueOperandTest, ValueTextsAndDisplayLines) {
    OZO_ValDoc v = MakeValue(1, PixelValue::Complex(1.5, -2));
    EXPECT_EQ(v.DisplayLines(), (std::vector<std::string>{"Re=1.5", "Im=-2"}));
    v.SetValue(PixelValue::Rgb(1, 2, 3));
    EXPECT_EQ(v.DisplayLines(), (std::vector<std::string>{"R=1", "G=2", "B=3"}));
    v.SetValue(PixelValue::Real(0.1));
    EXPECT_EQ(v.DisplayLines(), (std::vector<std::string>{"0.1"}));
    EXPECT_EQ(v.GetValueText({}), "0.1");
    // The modulus of (3, 4, 12) is 13, and 2 metres per pixel make it 26. Once calibrated, each of
    // the three display lines shows this one magnitude instead of its own component, while
    // GetValueText gives it a single time.
    v.SetValue(PixelValue::Triple(3, 4, 12));
    v.SetCalibratable(1);
    v.SetProjectCalibrated(1);
    v.SetMetresPerPixel(2);
    EXPECT_EQ(v.DisplayLines(), (std::vector<std::string>{"26", "26", "26"}));
    EXPECT_EQ(v.GetValueText({}), "26");
}

TEST(ValueOperandTest, SaveAsTextWritesTheValueAndReportsAFileItCannotWrite) {
    const auto dir = std::filesystem::temp_directory_path() / "ozo_value_text_test";
    std::filesystem::create_directories(dir);
    OZO_ValDoc v = MakeValue(4, PixelValue::Complex(1.25, 3));
    v.SetSourceName((dir / "src").string());
    // The part behind the source name is v4, so the output base ends in src_v4 and the value is
    // saved as src_v4.txt. The text joins the display lines with "; " and ends with a newline.
    v.SetName(v.SourceName() + "v4");
    ASSERT_EQ(v.SaveAsText(), 0);
    std::ifstream in(dir / "src_v4.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Re=1.25; Im=3\n");
    // A disk that fills up keeps the previous value whole.
    v.SetValue(PixelValue::Real(123456789));
    {
        // Nine digits do not fit under a limit of 4, so the write has to fail. The inner block
        // ends the limit before the file is read again.
        ozotest::FileSizeLimit full(4);
        EXPECT_EQ(v.SaveAsText(), OZOengine::ST_TEXT_WRITE_FAILED);
    }
    std::ifstream again(dir / "src_v4.txt", std::ios::binary);
    std::stringstream kept;
    kept << again.rdbuf();
    EXPECT_EQ(kept.str(), "Re=1.25; Im=3\n");
    std::filesystem::remove_all(dir);

    // The folder does not exist, and saving reports the failure rather than creating it.
    v.SetSourceName("/nonexistent-folder-of-ozo/x");
    v.SetName(v.SourceName() + "v4");
    EXPECT_EQ(v.SaveAsText(), OZOengine::ST_TEXT_WRITE_FAILED);
}

// Menus as data

TEST(ValueMenuTest, MenuItemSearchIsExactAndDepthFirst) {
    // A copy of the popup, so greying and ticking stay within this test. The texts are compared
    // with their ampersand and letter case, hence "Edit" and "add" are both reported as missing.
    MenuNode menu = LoadMenuResource(menu_ids::kValueOperations).items.at(0);
    EXPECT_EQ(EnableMenuItemByText(menu, "Edit", MENU_GREYED), OZOengine::ST_MENU_ITEM_MISSING);
    EXPECT_EQ(EnableMenuItemByText(menu, "&Edit", MENU_GREYED), 0);
    EXPECT_TRUE(menu.Find({"&Edit"})->greyed);
    EXPECT_EQ(EnableMenuItemByText(menu, "&Edit", MENU_ENABLED), 0);
    EXPECT_FALSE(menu.Find({"&Edit"})->greyed);
    // "Add" first appears under Binary > Arithmetic.
    EXPECT_EQ(CheckMenuItemByText(menu, "Add", MENU_CHECKED), 0);
    EXPECT_TRUE(menu.Find({"Binary", "Arithmetic", "Add"})->checked);
    EXPECT_EQ(CheckMenuItemByText(menu, "add", MENU_CHECKED), OZOengine::ST_MENU_ITEM_MISSING);
}

TEST(ValueMenuTest, StructureOfTheThreeValueMenus) {
    const MenuNode ops = LoadMenuResource(157);
    ASSERT_EQ(ops.items.size(), 1u);
    const MenuNode& p = ops.items[0];
    EXPECT_EQ(p.text, "Operations on values");
    std::vector<std::string> top;
    // Separators are listed as a dash, so a single comparison covers the order of the entries and
    // the place of the dividing line.
    for (const MenuNode& n : p.items) top.push_back(n.separator ? "-" : n.text);
    EXPECT_EQ(top, (std::vector<std::string>{"&Edit", "&Save", "Unary", "Binary", "Condition", "-", "Comment",
                                              "Calibration units"}));
    EXPECT_EQ(p.Find({"Unary", "Functions", "ABS()"})->id, 33029);
    EXPECT_EQ(p.Find({"Binary", "Kernel creation", "Make normalised Gaussian kernel"})->id, 33069);
    EXPECT_EQ(p.Find({"Calibration units", "&Area"})->id, 32929);

    const MenuNode after = LoadMenuResource(441);
    EXPECT_EQ(after.items[0].text, "Insert After value");
    EXPECT_EQ(after.items[0].items.size(), 3u);
    EXPECT_EQ(after.items[0].Find({"Condition", "If this value is larger"})->id, 33052);

    const MenuNode before = LoadMenuResource(442);
    EXPECT_EQ(before.items[0].text, "Insert i/o operation before");
    ASSERT_EQ(before.items[0].items.size(), 2u);
    EXPECT_EQ(before.items[0].items[0].id, 32778);
    EXPECT_EQ(before.items[0].items[1].text, "Scalar");
}

TEST(ValueMenuTest, EditAndUnitsAreGreyedUnlessAnOwnInput) {
    struct Case {
        int input, ownerDiffers, calibratable, calibrated, unit;
        bool editGreyed, unitsGreyed, unitsChecked, linearChecked, areaChecked;
    };
    // Edit is available only for an input whose owner is itself. The units submenu needs that and
    // a calibratable value. Its tick follows a different rule: calibratable and project calibrated
    // together are enough, so the second row is greyed and ticked at once. Unit 0 ticks Linear and
    // unit 1 ticks Area, but only while the submenu itself is ticked.
    const Case cases[] = {
        {0, 0, 0, 0, 0, true, true, false, false, false},
        {1, 1, 1, 1, 0, true, true, true, true, false},
        {1, 0, 0, 1, 0, false, true, false, false, false},
        {1, 0, 1, 1, 0, false, false, true, true, false},
        {1, 0, 1, 1, 1, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        OZO_ValDoc v = MakeValue(4, PixelValue::Real(1));
        v.SetInputFlag(c.input);
        // The operand has id 4, so owner 2 marks it as belonging to another operand; otherwise the
        // owner is left as constructed.
        if (c.ownerDiffers) v.SetOwnerId(2);
        v.SetCalibratable(c.calibratable);
        v.SetProjectCalibrated(c.calibrated);
        v.SetCalibrationUnit(c.unit);
        const MenuNode p = ValueContextPopup(v, OZO_EditKind::None);
        EXPECT_EQ(p.Find({"&Edit"})->greyed, c.editGreyed);
        EXPECT_EQ(p.Find({"Calibration units"})->greyed, c.unitsGreyed);
        EXPECT_EQ(p.Find({"Calibration units"})->checked, c.unitsChecked);
        EXPECT_EQ(p.Find({"Calibration units", "&Linear"})->checked, c.linearChecked);
        EXPECT_EQ(p.Find({"Calibration units", "&Area"})->checked, c.areaChecked);
    }
    // Has no input flag, like the first row above, so its Edit item would be greyed under
    // OZO_EditKind::None. The edit kind also chooses which of the menus is loaded.
    OZO_ValDoc v = MakeValue(4, PixelValue::Real(1));
    EXPECT_EQ(ValueContextPopup(v, OZO_EditKind::InsertInputBefore).text, "Insert i/o operation before");
    EXPECT_EQ(ValueContextPopup(v, OZO_EditKind::InsertAfter).text, "Insert After value");
    EXPECT_FALSE(ValueContextPopup(v, OZO_EditKind::ReplaceInputs).Find({"&Edit"})->greyed);  // other modes: no greying
}

}  // namespace
