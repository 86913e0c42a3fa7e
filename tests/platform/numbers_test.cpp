/*
 * Runs the number formatting and parsing functions while the process locale writes a decimal
 * comma, so any dependence on that locale shows up as a wrong text or value. The fixture switches
 * the locale before each test and puts back "C" afterwards, and skips when no such locale can be
 * had. The tests cover round trips, printf-style formatting, whole-text parsing, leading numbers
 * and numbers read from a position.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/comma_locale.h"

namespace {

class NumbersUnderCommaLocale : public testing::Test {
protected:
    void SetUp() override {
        if (ozotest::CommaLocale().empty()) {
            GTEST_SKIP() << "no locale with a decimal comma, and no locale sources to make one";
        }
        ASSERT_NE(std::setlocale(LC_ALL, ozotest::CommaLocale().c_str()), nullptr);
        // The locale really is in force: the C library itself now writes a comma.
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        ASSERT_STREQ(text, "1,5");
    }
    // The locale belongs to the whole process, so it would otherwise leak into later tests.
    // GoogleTest calls this even when SetUp skipped or failed.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(NumbersUnderCommaLocale, WrittenNumbersReadBackExactly) {
    const double values[] = {0.0,  -0.0,   0.1,     -2.5,    1.0 / 3.0, 2.2,      0.0005, 1e-300,
                             1e300, DBL_MAX, DBL_MIN, 4.9e-324, 123456789.0, -7.0e-5, INFINITY, -INFINITY};
    for (double v : values) {
        const std::string text = ozo::FormatDouble(v);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        // A value that is not in the table, so a parse that reports success without writing its
        // result is caught.
        double back = 12345.0;
        ASSERT_TRUE(ozo::ParseDouble(text, back)) << text;
        // Compares bytes because == treats 0.0 and -0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
        // Through printf's round-trip format as well.
        const std::string printed = ozo::FormatC("%.17g", v);
        back = 12345.0;
        ASSERT_TRUE(ozo::ParseDouble(printed, back)) << printed;
        EXPECT_EQ(back, v) << printed;
    }
    double nan = 0;
    // NaN is checked apart from the table, as it never compares equal to itself.
    ASSERT_TRUE(ozo::ParseDouble(ozo::FormatDouble(NAN), nan));
    EXPECT_TRUE(std::isnan(nan));
}

TEST_F(NumbersUnderCommaLocale, FormatsAsTheCLibraryDoesInTheCLocale) {
    EXPECT_EQ(ozo::FormatC("%f", 2.2), "2.200000");
    EXPECT_EQ(ozo::FormatC("%g", 0.0005), "0.0005");
    EXPECT_EQ(ozo::FormatC("%7.3f", 1.0), "  1.000");
    EXPECT_EQ(ozo::FormatC("%d %s %g", 4, "x", 1234567.0), "4 x 1.23457e+06");
    // The apostrophe flag asks for the locale's thousands separators, and the C locale has none.
    EXPECT_EQ(ozo::FormatC("%'d", 1234567), "1234567") << "no grouping";
    // A result of 300 characters, zero-padded on the left; the last five, from index 295, are
    // "001.5".
    const std::string longText = ozo::FormatC("%0300.1f", 1.5);
    EXPECT_EQ(longText.size(), 300u);
    EXPECT_EQ(longText.substr(295), "001.5");
    // The thread's own locale is back afterwards.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1,5");
}

TEST_F(NumbersUnderCommaLocale, ParsesOnlyTheCForm) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5},       {" 2.25 ", true, 2.25},    {"-3e2", true, -300.0},  {"+0.5", true, 0.5},
        {"1,5", false, 0},        {"", false, 0},            {"  ", false, 0},        {"1.5x", false, 0},
        {"x1.5", false, 0},       {"1.5 2", false, 0},
    };
    for (const Case& c : cases) {
        double value = -99.0;
        EXPECT_EQ(ozo::ParseDouble(c.text, value), c.ok) << '"' << c.text << '"';
        // A rejected text must leave the output as it was, hence -99 for the failing cases.
        EXPECT_EQ(value, c.ok ? c.value : -99.0) << '"' << c.text << '"';
    }
    // The explicit length 5 keeps the NUL and the 7 after it. Code that stopped at the NUL would
    // see a valid "1.5" and accept the text.
    const std::string withNul("1.5\0" "7", 5);
    double value = 0;
    EXPECT_FALSE(ozo::ParseDouble(withNul, value));
}

TEST_F(NumbersUnderCommaLocale, LeadingNumberConversion) {
    const char* text = "0.001 -t x";
    char* end = nullptr;
    EXPECT_EQ(ozo::StrToD(text, &end), 0.001);
    // The end pointer stops right after the five characters of "0.001", leaving the rest for the
    // caller.
    EXPECT_EQ(end, text + 5);
    EXPECT_EQ(ozo::StrToD("2,5"), 2.0);
    // With no number to read, the result is 0 and the end pointer stays at the start, which tells
    // this from a real zero.
    EXPECT_EQ(ozo::StrToD("abc", &end), 0.0);
    EXPECT_STREQ(end, "abc");
}

TEST_F(NumbersUnderCommaLocale, ProgramsSwitchTheProcessToTheCNumericLocale) {
    ozo::UseCNumericLocale();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
    // Only the numbers: the other categories keep the user's choice.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), ozotest::CommaLocale().c_str());
}

}  // namespace

// The leading number of a text from a position, as the set-value texts ("R 12 G 3 B 4", "Re 1.5 Im -2")
// are read, under a locale whose decimal point is a comma.
TEST_F(NumbersUnderCommaLocale, NumberAtAPosition) {
    struct Case {
        const char* text;
        size_t from;
        double expected;
    };
    // Text without a usable number gives 0, and so does a start at or past the end or a value too
    // large for a double. An exponent without digits is ignored, so "1e+" reads as 1.
    // 9007199254740993 lies midway between two doubles and goes to the even one, ending in 992.
    const Case cases[] = {
        {"2.5", 0, 2.5},        {"  -3.25e2xyz", 0, -325.0}, {"\t+.5", 0, 0.5},   {"7.", 0, 7.0},
        {"1e", 0, 1.0},         {"1e+", 0, 1.0},             {"R 12 G 3", 2, 12.0}, {"R 12 G 3", 7, 3.0},
        {"Re 1.5 Im -2", 3, 1.5}, {"Re 1.5 Im -2", 10, -2.0}, {"abc", 0, 0.0},    {".", 0, 0.0},
        {"-", 0, 0.0},          {"inf", 0, 0.0},             {"nan", 0, 0.0},     {"0x10", 0, 0.0},
        {"1e999", 0, 0.0},      {"2,5", 0, 2.0},             {"5", 1, 0.0},       {"5", 9, 0.0},
        // Rounding and range as the C library reads them: halfway cases to even, subnormals kept,
        // underflow to zero, a '+' on the exponent and on the number.
        {"0.1", 0, 0.1},        {"+1.5e+3", 0, 1500.0},      {"-.5E-1", 0, -0.05}, {"1e-310", 0, 1e-310},
        {"1e-400", 0, 0.0},     {"9007199254740993", 0, 9007199254740992.0},
        {"2.2250738585072011e-308", 0, 2.2250738585072011e-308},
        {"123456789012345678901234567890", 0, 1.2345678901234568e29},
        {"1.7976931348623157e308", 0, 1.7976931348623157e308}, {"1.8e308", 0, 0.0}, {"-1e999", 0, 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(ozo::NumberAt(c.text, c.from), c.expected) << c.text << " @" << c.from;
    // A zero keeps its sign, an underflow too.
    for (const char* negative : {"-0", "-0.0e5", "-1e-400"}) EXPECT_TRUE(std::signbit(ozo::NumberAt(negative, 0))) << negative;
    // The sign bit is tested because an equality check cannot tell the two zeros apart.
    EXPECT_FALSE(std::signbit(ozo::NumberAt("+0", 0)));
}
