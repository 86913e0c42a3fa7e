/*
 * Checks how the viewer's command line is turned into its start values. Each test hands a list of
 * arguments to the Parse helper, which puts a program name in front and returns the filled
 * ozoImageCmdLnInfo for comparison. The cases cover the defaults, a full line of flags, the order
 * and shape of flags, numbers out of range or not finite, and a locale with a decimal comma. Only
 * the locale test changes state of the whole process, and it puts that state back before
 * comparing.
 */
#include "viewer/command_line.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <clocale>
#include <string>
#include <vector>

#include "tests/support/comma_locale.h"

namespace {

// args is taken by value so that the program name can be inserted at index 0, where argv holds it,
// without touching the caller's list.
ozoImageCmdLnInfo Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "ozoImage");
    ozoImageCmdLnInfo info;
    info.Parse(int(args.size()), args.data());
    return info;
}

TEST(ViewerCommandLine, DefaultsWithoutFlags) {
    const ozoImageCmdLnInfo info = Parse({"/tmp/ozo/opd1.TMP"});
    EXPECT_EQ(info.fileName, "/tmp/ozo/opd1.TMP");
    EXPECT_EQ(info.notificationWindow, 0);
    EXPECT_EQ(info.operandId, 0);
    EXPECT_EQ(info.paletteCode, 11);
    EXPECT_EQ(info.lookUpMethod, 0);
    EXPECT_EQ(info.gamma, 1.0);
    EXPECT_EQ(info.metresPerPixel, 0.0);
    EXPECT_EQ(info.title, "");
}

// No -l is given, yet the look-up method becomes 1, because a gamma other than 1 selects it. Every
// asterisk in the title becomes a space, so two in a row leave two spaces.
TEST(ViewerCommandLine, AsTheWorkbenchWritesIt) {
    const ozoImageCmdLnInfo info = Parse({"file.tif", "-w", "1234", "-o", "7", "-p", "2", "-g", "0.5", "-m",
                                          "0.001", "-t", "Blob*image**1"});
    EXPECT_EQ(info.fileName, "file.tif");
    EXPECT_EQ(info.notificationWindow, 1234);
    EXPECT_EQ(info.operandId, 7);
    EXPECT_EQ(info.paletteCode, 2);
    EXPECT_EQ(info.gamma, 0.5);
    EXPECT_EQ(info.lookUpMethod, 1);
    EXPECT_EQ(info.metresPerPixel, 0.001);
    EXPECT_EQ(info.title, "Blob image  1");
}

TEST(ViewerCommandLine, FlagsArmTheirLetterAndTakeTheNextParameter) {
    struct Case {
        std::vector<const char*> args;
        int64_t window;
        int32_t operand, palette, lookUp;
        double gamma;
        const char* title;
    };
    // A parameter with a dash both serves as the value awaited and arms its own letter: in "-t -p
    // 5" the title becomes "p" and the palette 5. Only the first letter of a flag counts, in lower
    // case, so "-width" acts as "-w" and "-W" does nothing. Later flags win: "-g 2 -l 0" ends with
    // method 0, the reverse order with 1. Integers too large stop at the limit of their type.
    const Case cases[] = {
        {{"f", "-g", "1.0"}, 0, 0, 11, 0, 1.0, ""},
        {{"f", "-g", "2", "-l", "0"}, 0, 0, 11, 0, 2.0, ""},
        {{"f", "-l", "0", "-g", "2"}, 0, 0, 11, 1, 2.0, ""},
        {{"f", "-l", "6"}, 0, 0, 11, 6, 1.0, ""},
        {{"f", "-g", "-2"}, 0, 0, 11, 1, 2.0, ""},
        {{"f", "-W", "5"}, 0, 0, 11, 0, 1.0, ""},
        {{"f", "-w"}, 0, 0, 11, 0, 1.0, ""},
        {{"f", "-t", "-p", "5"}, 0, 0, 5, 0, 1.0, "p"},
        {{"f", "-w", "-o", "5"}, 0, 5, 11, 0, 1.0, ""},
        {{"f", "-o", "-w", "5"}, 5, 0, 11, 0, 1.0, ""},
        {{"f", "-width", "590", "-o", "3"}, 590, 3, 11, 0, 1.0, ""},
        // A slash marks no flag: paths and titles begin with one.
        {{"f", "-width", "590", "/o", "3"}, 590, 0, 11, 0, 1.0, ""},
        {{"/g/cells.tif", "-w", "5", "-t", "/data/my*cells"}, 5, 0, 11, 0, 1.0, "/data/my cells"},
        {{"/g/x.TMP", "-g", "/2"}, 0, 0, 11, 1, 0.0, ""},
        {{"f", "-w", "99999999999999999999"}, INT64_MAX, 0, 11, 0, 1.0, ""},
        {{"f", "-o", "99999999999"}, 0, INT32_MAX, 11, 0, 1.0, ""},
        {{"-w", "12", "-o", "4"}, 12, 4, 11, 0, 1.0, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const ozoImageCmdLnInfo info = Parse(c.args);
        EXPECT_EQ(info.notificationWindow, c.window);
        EXPECT_EQ(info.operandId, c.operand);
        EXPECT_EQ(info.paletteCode, c.palette);
        EXPECT_EQ(info.lookUpMethod, c.lookUp);
        EXPECT_EQ(info.gamma, c.gamma);
        EXPECT_EQ(info.title, c.title);
    }
}

// "1e999" is too large for a double and reads as infinity, so it falls under the same rule as
// "inf".
TEST(ViewerCommandLine, ACalibrationThatIsNoNumberCountsAsNone) {
    for (const char* text : {"inf", "-inf", "nan", "1e999", "x"}) {
        EXPECT_EQ(Parse({"f", "-m", text}).metresPerPixel, 0.0) << text;
    }
    EXPECT_EQ(Parse({"f", "-m", "2.5e-4"}).metresPerPixel, 2.5e-4);
}

TEST(ViewerCommandLine, NumbersAreReadInTheCLocale) {
    // A user's locale with a decimal comma must not turn 0.0005 into 0.
    if (ozotest::CommaLocale().empty()) {
        GTEST_SKIP() << "no locale with a decimal comma, and no locale sources to make one";
    }
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The string setlocale returns may be overwritten by the next call, so the name is copied
    // before the locale changes.
    const std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_NUMERIC, ozotest::CommaLocale().c_str()), nullptr);
    const ozoImageCmdLnInfo info = Parse({"f", "-w", "1", "-g", "2.2", "-m", "0.0005"});
    // The locale belongs to the whole process; it is restored before the checks so that later
    // tests do not inherit the comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(info.gamma, 2.2);
    EXPECT_EQ(info.metresPerPixel, 0.0005);
}

}  // namespace
