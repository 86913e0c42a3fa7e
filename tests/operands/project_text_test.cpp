/*
 * Checks the helpers that write and read a project's text as lines of tagged elements, one case
 * table or fixture per helper. Writers turn a name and a value into a line, WrapBlock puts tags
 * around a group of lines, and the finders take values and blocks back out by name. Many tests
 * feed a writer's output straight into a reader, so the two sides are held to the same form.
 * RecordView, RecordTable and PackedLines are compared with plain line-by-line answers, since they
 * must agree with them on odd input too. Missing tags, starts outside the lines and an output that
 * is also the input are part of the contract pinned here.
 */
#include "operands/project_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Element lines

TEST(ProjectTextTest, IntElementsAreDecimalWithoutPadding) {
    struct Case {
        const char* name;
        int32_t value;
        const char* line;
    };
    // The lowest value is spelt -2147483647 - 1 because C++ has no negative literals, and
    // 2147483648 alone does not fit a 32-bit int. Both ends of the range are covered, so an
    // implementation that negates the value before printing its digits would be caught.
    const Case cases[] = {
        {"OpdId", -1, "<OpdId>-1</OpdId>"},
        {"OpCode", 0, "<OpCode>0</OpCode>"},
        {"OpCode", 12, "<OpCode>12</OpCode>"},
        {"OpdTop1", 2147483647, "<OpdTop1>2147483647</OpdTop1>"},
        {"OpdTop1", -2147483647 - 1, "<OpdTop1>-2147483648</OpdTop1>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeIntElement(c.name, c.value), c.line);
    }
}

// Expected digits from an independent printf-style conversion, exponent widened to three digits.
TEST(ProjectTextTest, DoubleElementsHave17DecimalsAndAThreeDigitExponent) {
    struct Case {
        double value;
        const char* number;
    };
    // One digit before the point and 17 after make 18 significant digits, one more than a double
    // needs to be read back exactly. That is why 0.1 ends in ...06 rather than in zeros. Negative
    // zero keeps its sign, and the largest, smallest normal and smallest subnormal values show
    // that three exponent digits are enough.
    const Case cases[] = {
        {1.0, "1.00000000000000000e+000"},
        {0.5, "5.00000000000000000e-001"},
        {0.0, "0.00000000000000000e+000"},
        {-0.0, "-0.00000000000000000e+000"},
        {-2.5, "-2.50000000000000000e+000"},
        {0.1, "1.00000000000000006e-001"},
        {1.0 / 3.0, "3.33333333333333315e-001"},
        {123456789.0, "1.23456789000000000e+008"},
        {1e-5, "1.00000000000000008e-005"},
        {1e300, "1.00000000000000005e+300"},
        {std::numeric_limits<double>::max(), "1.79769313486231571e+308"},
        {std::numeric_limits<double>::min(), "2.22507385850720138e-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841246544e-324"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeDoubleElement("OpdGamma", c.value), std::string("<OpdGamma>") + c.number + "</OpdGamma>");
    }
    EXPECT_EQ(MakeDoubleElement("UnitsPerPixel", 0.5), "<UnitsPerPixel>5.00000000000000000e-001</UnitsPerPixel>");
}

// Infinity goes through the writer, the finder and the parser and must come back equal. NaN
// compares unequal to everything, itself included, so it is checked with isnan, and its written
// spelling is left open.
TEST(ProjectTextTest, NonFiniteDoublesAreWrittenInAFormTheCLibraryReads) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(GetElementTextInLine(MakeDoubleElement("V", inf), "V"), "inf");
    EXPECT_EQ(GetElementTextInLine(MakeDoubleElement("V", -inf), "V"), "-inf");
    EXPECT_EQ(ParseDoubleText(GetElementTextInLine(MakeDoubleElement("V", -inf), "V")), -inf);
    EXPECT_TRUE(std::isnan(ParseDoubleText(GetElementTextInLine(MakeDoubleElement("V", std::nan("")), "V"))));
}

// Ten chosen values cover negative zero, subnormals and both ends of the range; random ones fill
// the list up to 2000.
TEST(ProjectTextTest, EveryFiniteDoubleSurvivesWriteAndRead) {
    std::vector<double> values = {1.0, 0.5, 0.1, -0.0, 1e-310, 5e-324, 1.7976931348623157e308,
                                  -1.7976931348623158e307, 2.2250738585072014e-308, 0.30000000000000004};
    // The fixed seed and the standard's exact definition of this generator give the same values on
    // every run, so a failure can be repeated.
    std::mt19937_64 random(42);
    while (values.size() < 2000) {
        // Taking 64 random bits as a double spreads the values over all exponents, very small and
        // very large alike, which a uniform range would not do. About one pattern in 2048 has the
        // exponent of infinity or NaN and is dropped.
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    for (double value : values) {
        const double back = ParseDoubleText(GetElementText({MakeDoubleElement("OpdGamma", value)}, "OpdGamma"));
        // Bits are compared instead of values because 0.0 == -0.0 would hide a lost sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(value)) << value;
    }
}

// Leading blanks and a plus sign are accepted, reading stops at the first character that does not
// fit, and text without a number gives 0. So "-7.25e-3x" is -0.00725, "5,5" is 5, and the
// hexadecimal "0x1p-1" is 1 times 2 to the power -1, or 0.5.
TEST(ProjectTextTest, ReadingAcceptsWhatTheCLibraryAccepts) {
    struct DoubleCase {
        const char* text;
        double value;
    };
    const DoubleCase doubles[] = {
        {"1.00000000000000000e+000", 1.0}, {"1e+00", 1.0},    {"1E0", 1.0},  {"  2.5", 2.5},
        {"+2.5", 2.5},                     {"-7.25e-3x", -7.25e-3},          {"0x1p-1", 0.5},
        {"", 0.0},                         {"abc", 0.0},      {"5,5", 5.0},
    };
    for (const DoubleCase& c : doubles) {
        EXPECT_EQ(ParseDoubleText(c.text), c.value) << '"' << c.text << '"';
    }
    struct LongCase {
        const char* text;
        long value;
    };
    // Whole numbers follow the same pattern: "3.9" stops at the point and gives 3 without
    // rounding, and "x1" gives 0 because no digit comes first.
    const LongCase longs[] = {
        {"12", 12}, {"  -12abc", -12}, {"+7", 7}, {"", 0}, {"x1", 0}, {"007", 7}, {"3.9", 3},
    };
    for (const LongCase& c : longs) {
        EXPECT_EQ(ParseLongText(c.text), c.value) << '"' << c.text << '"';
    }
}

// Switches the C and C++ global locales to one with a decimal comma, if the machine has one.
class CommaLocale {
public:
    CommaLocale() {
        // A null name only asks for the current locale. The answer is copied into a string because
        // later setlocale calls may overwrite the buffer it points to.
        previous_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                 "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8", "de_DE", "fr_FR"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                // A locale can exist under one of these names and still use a point, so the
                // separator itself is checked before the locale is accepted.
                if (std::localeconv()->decimal_point == std::string(",")) {
                    try {
                        // The call returns the former global locale, which the destructor needs.
                        // It throws when the C++ library does not know the name; the C locale set
                        // above then stays in force, and the object still counts as active.
                        previousGlobal_ = std::locale::global(std::locale(name));
                    } catch (const std::runtime_error&) {
                    }
                    active_ = true;
                    return;
                }
                // This locale has no decimal comma, so the C locale is put back before the next
                // name is tried.
                std::setlocale(LC_ALL, previous_.c_str());
            }
        }
    }
    // Runs whether or not a locale was found, and also when a test leaves early through a skip or
    // a failed assertion, so later tests in the process do not inherit the comma.
    ~CommaLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        std::locale::global(previousGlobal_);
    }
    bool active() const { return active_; }

private:
    std::string previous_;
    // Starts as a copy of the global locale, so the destructor has a valid one to set even if the
    // constructor never replaced it.
    std::locale previousGlobal_ = std::locale();
    bool active_ = false;
};

TEST(ProjectTextTest, NumbersIgnoreADecimalCommaLocale) {
    // Must live to the end of the test: the locale is put back as soon as this object goes out of
    // scope.
    CommaLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    char printed[16];
    // Without this proof the checks below could pass in a locale with a point and show nothing.
    std::snprintf(printed, sizeof printed, "%g", 0.5);
    ASSERT_STREQ(printed, "0,5");  // the locale is in force for the C library

    EXPECT_EQ(MakeDoubleElement("OpdGamma", 0.5), "<OpdGamma>5.00000000000000000e-001</OpdGamma>");
    EXPECT_EQ(MakeDoubleElement("OpdGamma", -1234.5), "<OpdGamma>-1.23450000000000000e+003</OpdGamma>");
    EXPECT_EQ(MakeIntElement("OpdId", -1234567), "<OpdId>-1234567</OpdId>");
    // A reader that followed the locale would stop at the point here and return 5, and would read
    // the "2,5" below as 2.5. The expected 0.5 and 2.0 tell the two behaviours apart.
    EXPECT_EQ(ParseDoubleText("5.00000000000000000e-001"), 0.5);
    EXPECT_EQ(ParseDoubleText("2,5"), 2.0);
    EXPECT_EQ(ParseLongText("1234567"), 1234567);
}

// Nothing is escaped: blanks, "<", "&" and non-ASCII bytes go in as they are. A caller must
// therefore keep a value from holding its own closing tag, because the finder ends the value at
// the first one.
TEST(ProjectTextTest, TextElementsCopyTheTextUnchanged) {
    EXPECT_EQ(MakeTextElement("ProjectCommt", ""), "<ProjectCommt></ProjectCommt>");
    EXPECT_EQ(MakeTextElement("OpdCommt", " a < b & c > d "), "<OpdCommt> a < b & c > d </OpdCommt>");
    EXPECT_EQ(MakeTextElement("OpdPathSrc", "C:\\Bilder\\Größe.tif"), "<OpdPathSrc>C:\\Bilder\\Größe.tif</OpdPathSrc>");
    EXPECT_EQ(GetElementText({MakeTextElement("ProjectCommt", "")}, "ProjectCommt"), "");
    EXPECT_EQ(GetElementText({MakeTextElement("OpdCommt", "Größe")}, "OpdCommt"), "Größe");
}

TEST(ProjectTextTest, WrapBlockReplacesTheOutput) {
    TextLines out = {"old"};
    WrapBlock("Op", {"<OpCode>1</OpCode>", "<OpdIdSrc1>2</OpdIdSrc1>"}, out);
    EXPECT_EQ(out, (TextLines{"<Op>", "<OpCode>1</OpCode>", "<OpdIdSrc1>2</OpdIdSrc1>", "</Op>"}));
    WrapBlock("Opd", {}, out);
    EXPECT_EQ(out, (TextLines{"<Opd>", "</Opd>"}));

    // Input and output are the same object, so the content has to be taken over before the output
    // is cleared.
    TextLines same = {"<OpdId>3</OpdId>"};
    WrapBlock("Opd", same, same);
    EXPECT_EQ(same, (TextLines{"<Opd>", "<OpdId>3</OpdId>", "</Opd>"}));
}

// Finders

TEST(ProjectTextTest, ElementTextComesFromTheFirstLineHoldingTheOpeningTag) {
    struct Case {
        TextLines lines;
        const char* name;
        const char* text;
    };
    // The search is for the name with both angle brackets, which is why OpdId does not match
    // inside OpdIdSrc1. The first line holding the opening tag settles the answer, even when that
    // answer is empty.
    const Case cases[] = {
        {{"<Op>", "<OpCode>7</OpCode>", "</Op>"}, "OpCode", "7"},
        {{"<Op>", "<OpCode>7</OpCode>", "</Op>"}, "Op", ""},  // a block line has no value
        {{"<Op>", "<Op>5</Op>"}, "Op", ""},                   // only the first line holding the tag counts
        {{"<OpCode>7</OpCode>", "<OpCode>8</OpCode>"}, "OpCode", "7"},
        {{"<OpdIdSrc1>3</OpdIdSrc1>"}, "OpdId", ""},         // no match inside another name
        {{"<OpdId>3</OpdId>"}, "opdid", ""},                 // case matters
        {{"  x <OpdId>3</OpdId> y"}, "OpdId", "3"},          // anywhere in the line
        {{"<OpdId>3"}, "OpdId", ""},                         // no closing tag
        {{"</OpdId><OpdId>3"}, "OpdId", ""},                 // closing tag before the value
        {{"<OpdCommt>a<b>c</b></OpdCommt>"}, "OpdCommt", "a<b>c</b>"},
        {{"<OpdCommt>a</OpdCommt>b</OpdCommt>"}, "OpdCommt", "a"},
        {{}, "OpCode", ""},
        {{"<OpCode></OpCode>"}, "OpCode", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetElementText(c.lines, c.name), c.text) << c.name << " in " << ::testing::PrintToString(c.lines);
    }
}

// The value on the first line holding "<name>", written out plainly as the finder is documented.
std::string FirstLineValue(const TextLines& lines, const std::string& name) {
    // Serves as the reference for the faster lookups, so it should stay simple and share no code
    // with them.
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    for (const std::string& line : lines) {
        const size_t at = line.find(open);
        if (at == std::string::npos) continue;
        const size_t end = line.find(close);
        // The closing tag is searched from the start of the line, so one standing before the value
        // gives an empty result. In "  x <OpdId>3</OpdId> y" the opening tag is at 4 and is 7
        // long, the closing tag is at 12, and 12 - 4 - 7 leaves one character, "3".
        if (end == std::string::npos || end < at + open.size()) return "";
        return line.substr(at + open.size(), end - at - open.size());
    }
    return "";
}

TEST(ProjectTextTest, ARecordViewAnswersEveryNameAsTheFirstLineHoldingItDoes) {
    struct Case {
        const char* what;
        TextLines record;
        // Both kinds must give the same answers; the flag only pins which records take the table.
        // In the cases below, a second element on a line, text around an element, a tag inside a
        // value or a closing tag of another name rules it out, while a missing closing tag or a
        // bare ">" does not.
        bool tabled;  // answered from the table of one pass
    };
    const Case cases[] = {
        {"ordinary",
         {"<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>", "<OpdTopSrc1>10</OpdTopSrc1>",
          "<OpdPathSrc1>/a/b&lt;c>d.tif</OpdPathSrc1>"},
         true},
        {"duplicate keys", {"<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdSrc1>9</OpdIdSrc1>"}, true},
        {"a key that is a prefix of another",
         {"<OpdIdSrc10>4</OpdIdSrc10>", "<OpdIdSrc1>3</OpdIdSrc1>", "<OpdId>7</OpdId>", "<OpdIdSrc>8</OpdIdSrc>"},
         true},
        {"an empty value and a missing close", {"<OpdVal></OpdVal>", "<OpdCommt>text", "<OpdCommt>late</OpdCommt>"}, true},
        {"a block inside",
         {"<OpdIdDest1>2</OpdIdDest1>", "<OpdListDest1>", "/x/a.tif", "/x/b>.tif", "</OpdListDest1>",
          "<OpdPathDest1>/x/a.tif</OpdPathDest1>", "<OpdListDest1>late</OpdListDest1>"},
         true},
        {"<Op> inside", {"<OpCode>5</OpCode>", "<Op>", "<OpCode>6</OpCode>", "</Op>", "<Op>4</Op>"}, true},
        {"no lines", {}, true},
        {"a line with two elements", {"<OpdIdSrc1>1</OpdIdSrc1><OpdIdSrc2>2</OpdIdSrc2>", "<OpdIdSrc2>5</OpdIdSrc2>"}, false},
        {"an element inside a line", {"<OpCode>5</OpCode>", "  x <OpdId>3</OpdId> y", "<OpdId>4</OpdId>"}, false},
        {"a tag inside a value", {"<OpdCommt>a<b>c</b></OpdCommt>", "<b>d</b>"}, false},
        {"text after the close", {"<OpdId>3</OpdId>tail", "<OpdId>4</OpdId>"}, false},
        {"a close of another name", {"<OpdId>3</OpdIdx>", "<OpdId>4</OpdId>", "<OpdIdx>5</OpdIdx>"}, false},
        {"a closing tag then an element", {"</OpdId><OpdId>3", "<OpdId>4</OpdId>"}, false},
        {"garbage", {"<<OpdId>>3</OpdId>", "<>", "<OpdId", ">OpdId<", "<OpdId>5</OpdId>", "\x01<\xff>"}, false},
    };
    for (const Case& c : cases) {
        const RecordView view(c.record);
        EXPECT_EQ(view.Tabled(), c.tabled) << c.what;
        // Every name the lines spell, its prefixes and extensions, and names no table may answer.
        std::vector<std::string> names = {"", "Op", "/Op", "OpCode", "OpdId", "OpdIdSrc", "OpdIdSrc1", "OpdIdSrc2",
                                          "OpdCommt", "b", "/b", "OpdId>3", "a<b", "OpdListDest1", "/OpdListDest1"};
        // Collects what stands between each "<" and the next ">", closing tags included. For
        // OpCode this adds OpCode, OpCode1 and OpC, so near misses are asked as well as hits.
        for (const std::string& line : c.record) {
            for (size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at + 1)) {
                const size_t end = line.find('>', at);
                // With no ">" after this "<", there is none after a later one either.
                if (end == std::string::npos) break;
                const std::string name = line.substr(at + 1, end - at - 1);
                names.insert(names.end(), {name, name + "1", name.substr(0, name.size() / 2)});
            }
        }
        // A table kept as places, made from the lines elsewhere in memory and viewing these, asked
        // in both orders: a lookup that starts where the last one ended must still find the first.
        const TextLines elsewhere = c.record;
        const RecordTable table(elsewhere);
        // The lines are equal in text but stand at other addresses than those the table was made
        // from, so a table holding pointers into its source would fail here.
        const RecordView kept(c.record, table);
        EXPECT_EQ(kept.Tabled(), c.tabled) << c.what;
        for (const std::string& name : names) {
            const std::string expected = FirstLineValue(c.record, name);
            EXPECT_EQ(view.Text(name), expected) << c.what << ": " << name;
            EXPECT_EQ(GetElementText(c.record, name), expected) << c.what << ": " << name;
            EXPECT_EQ(kept.Text(name), expected) << c.what << ", kept table: " << name;
        }
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            EXPECT_EQ(kept.Text(*name), FirstLineValue(c.record, *name)) << c.what << ", kept table: " << *name;
        // Lines of another count than the table's are tabled afresh.
        TextLines longer = c.record;
        // No record above uses this name, so the answer "9" can only come from the added line,
        // which the old table has never seen.
        longer.push_back("<OpdIdSrc9>9</OpdIdSrc9>");
        EXPECT_EQ(RecordView(longer, table).Text("OpdIdSrc9"), "9") << c.what;
    }
}

TEST(ProjectTextTest, ARecordViewReadsLinesWhereTheyStand) {
    const TextLines log = {"<Op>", "<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "</Op>", "<Op>",
                           "<OpCode>6</OpCode>", "</Op>"};
    const RecordView second(LineSpan(log).subspan(5, 1));
    EXPECT_EQ(second.Text("OpCode"), "6");
    EXPECT_EQ(second.Text("OpdIdSrc1"), "");
    // The view refers to the log's own strings and does not copy them, so the log has to outlive
    // it and stay unchanged meanwhile.
    EXPECT_EQ(second.Lines().data(), &log[5]);
    // The table's elements are the lines' tags and values, in line order.
    const RecordView first(LineSpan(log).subspan(0, 4));
    ASSERT_TRUE(first.Tabled());
    std::vector<std::pair<std::string, std::string>> elements;
    // Names and values are copied into strings so that the comparison is by text. The line "<Op>"
    // counts as an element with an empty value, while "</Op>" adds none.
    for (const RecordView::Element& e : first.Elements()) elements.emplace_back(e.name, e.value);
    EXPECT_EQ(elements, (std::vector<std::pair<std::string, std::string>>{{"Op", ""}, {"OpCode", "5"}, {"OpdIdSrc1", "1"}}));
}

// Line boundaries belong to the content: "a", "b" and "ab", "" join to the same bytes but are
// different records. The embedded zero byte guards against comparing as C strings, which would
// stop after "a".
TEST(ProjectTextTest, PackedLinesAreTheSameOnlyAsTheSameLinesOneByOne) {
    // Pairs whose bytes run the same when the lines are joined, with or without a line end between.
    const std::vector<std::pair<TextLines, TextLines>> pairs = {
        {{"a", "b"}, {"a", "b"}},
        {{"a", "b"}, {"ab", ""}},
        {{"a", "b"}, {"a", "b", ""}},
        {{"a\nb", "c"}, {"a", "b\nc"}},
        {{"<OpCode>5</OpCode>", "x"}, {"<OpCode>5</OpCode>", "y"}},
        {{std::string("a\0b", 3)}, {"a"}},
        {{std::string(8, '\0') + "a"}, {"", "a"}},
        {{}, {}},
        {{""}, {}},
        {{"", ""}, {""}},
    };
    for (const auto& [one, other] : pairs) {
        SCOPED_TRACE(::testing::PrintToString(one) + " / " + ::testing::PrintToString(other));
        EXPECT_EQ(PackedLines(one).size(), one.size());
        EXPECT_TRUE(PackedLines(one).Same(one));
        EXPECT_TRUE(PackedLines(other).Same(other));
        // Asked in both directions, because a check that forgets the line count could accept a
        // shorter list against a longer one yet refuse the reverse. The vector comparison supplies
        // the expected answer.
        EXPECT_EQ(PackedLines(one).Same(other), one == other);
        EXPECT_EQ(PackedLines(other).Same(one), one == other);
    }
}

TEST(ProjectTextTest, CollectElementTextsTakesEveryNumberedValueInLineOrder) {
    TextLines out = {"stale"};
    CollectElementTexts({"<OpdIdSrc1>3</OpdIdSrc1>", "<OpdIdSrc2>5</OpdIdSrc2>", "<OpdIdDest1>6</OpdIdDest1>"},
                        "OpdIdSrc", out);
    EXPECT_EQ(out, (TextLines{"3", "5"}));

    // The numbers after the name need not be in order or without gaps: 2, 12 and 1 give "9", "4"
    // and "" as the lines stand. Elements 3 and 4 lack a complete closing tag and are skipped,
    // while the empty value of 1 is kept as an entry.
    CollectElementTexts({"<OpdIdDest2>9</OpdIdDest2>", "<OpCode>1</OpCode>", "<OpdIdDest12>4</OpdIdDest12>",
                         "<OpdIdDest3>8", "<OpdIdDest4>7</OpdIdDest4", "<OpdIdDest1></OpdIdDest1>"},
                        "OpdIdDest", out);
    EXPECT_EQ(out, (TextLines{"9", "4", ""}));

    CollectElementTexts({"<OpCode>1</OpCode>"}, "OpdIdSrc", out);
    EXPECT_TRUE(out.empty());

    // Reading and writing the same list: the values must be gathered before the old lines are
    // dropped.
    TextLines same = {"<OpdTop1>10</OpdTop1>", "<OpdTop2>20</OpdTop2>"};
    CollectElementTexts(same, "OpdTop", same);
    EXPECT_EQ(same, (TextLines{"10", "20"}));
}

TEST(ProjectTextTest, HasElementBlockNeedsAnOpeningTagAtOrBeforeTheFirstClosingLine) {
    struct Case {
        TextLines lines;
        int start;
        bool has;
    };
    // From the start line on, the first closing line decides. A block that closes before it opens
    // does not count, nor does an opening tag above the start. A negative start works like 0, and
    // one past the end finds nothing.
    const Case cases[] = {
        {{"</Proj>", "<Proj>"}, 0, false},
        {{"<Proj>"}, 0, false},
        {{"<Proj>", "</Proj>"}, 0, true},
        {{"<Proj>", "<OpLog>", "</OpLog>", "</Proj>"}, 0, true},
        {{"<Proj>", "</Proj>"}, 1, false},
        {{"<Proj>", "</Proj>"}, 2, false},
        {{"<Proj></Proj>"}, 0, true},
        {{"x", "<Proj>", "</Proj>", "<Proj>"}, 1, true},
        {{"<Proj>", "</Proj>"}, -3, true},
        {{}, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasElementBlock(c.lines, "Proj", c.start), c.has)
            << ::testing::PrintToString(c.lines) << " from " << c.start;
    }
}

TEST(ProjectTextTest, ExtractElementLinesAppendsTheFirstBlockAndReturnsItsClosingLine) {
    const TextLines log = {"<OpLog>", "<Op>", "<OpCode>1</OpCode>", "</Op>", "</OpLog>"};
    const TextLines settings = {"<ProjectSettings>", "<ProjectSettings>", "<UnitsPerPixel>2</UnitsPerPixel>",
                                "</ProjectSettings>", "</ProjectSettings>"};
    struct Case {
        TextLines lines;
        const char* name;
        int start;
        TextLines appended;
        int result;
    };
    // The first closing tag ends the block, so nested blocks of one name are not paired: for the
    // doubled ProjectSettings, the inner opening line becomes content and the result is 3. A block
    // on one line yields the text between its tags, even when empty. Callers have to tell a
    // closing line from the last index returned for a missing or unclosed block.
    const Case cases[] = {
        {log, "Op", 0, {"<OpCode>1</OpCode>"}, 3},
        {log, "Op", 3, {}, 4},  // no opening tag follows: the last index
        {log, "Op", 4, {}, 4},
        {log, "OpLog", 0, {"<Op>", "<OpCode>1</OpCode>", "</Op>"}, 4},
        {settings, "ProjectSettings", 0, {"<ProjectSettings>", "<UnitsPerPixel>2</UnitsPerPixel>"}, 3},
        {{"<Op>x</Op>"}, "Op", 0, {"x"}, 0},
        {{"a", "<Op></Op>"}, "Op", 0, {""}, 1},
        {{"</Op><Op>"}, "Op", 0, {""}, 0},
        {{"<Op>", "a", "b"}, "Op", 0, {"a", "b"}, 2},  // never closed: the rest, and the last index
        {{"<Op>"}, "Op", 0, {}, 0},
        {log, "Op", -1, {}, -2},  // start outside the lines: start - 1
        {log, "Op", 5, {}, 4},
        {log, "Op", 9, {}, 8},
        {{}, "Op", 0, {}, -1},
    };
    for (const Case& c : cases) {
        TextLines out = {"kept"};
        const int result = ExtractElementLines(c.lines, c.name, c.start, out);
        // The entry already in the output must survive, since this function appends where the
        // other extractors replace.
        TextLines expected = {"kept"};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(out, expected) << c.name << " from " << c.start << " in " << ::testing::PrintToString(c.lines);
        EXPECT_EQ(result, c.result) << c.name << " from " << c.start << " in " << ::testing::PrintToString(c.lines);
    }
}

TEST(ProjectTextTest, WalkingALogBlockByBlockVisitsEveryBlockOnce) {
    const TextLines log = {"<Op>", "<OpCode>1</OpCode>", "</Op>", "<Op>", "<OpCode>2</OpCode>",
                           "<OpdIdSrc1>4</OpdIdSrc1>", "</Op>", "<Op>", "<OpCode>3</OpCode>", "</Op>"};
    // Step 0 resumes on the closing line itself and step 1 on the line after it. Both work because
    // "</Op>" does not contain "<Op>". The index runs 0, 2, 6, 9 with step 0 and 0, 3, 7, 10 with
    // step 1.
    for (int step : {0, 1}) {
        std::vector<TextLines> blocks;
        int index = 0;
        // The size is cast before subtracting, so an empty log would give -1 and no pass instead
        // of wrapping to a huge unsigned number. A search that finds no further block returns the
        // last index, which also ends the loop.
        while (index < static_cast<int>(log.size()) - 1) {
            // Declared inside the loop because the extraction appends; a shared list would pile up
            // the earlier blocks.
            TextLines block;
            index = ExtractElementLines(log, "Op", index, block) + step;
            blocks.push_back(block);
        }
        ASSERT_EQ(blocks.size(), 3u) << "step " << step;
        EXPECT_EQ(GetElementText(blocks[0], "OpCode"), "1");
        EXPECT_EQ(blocks[1], (TextLines{"<OpCode>2</OpCode>", "<OpdIdSrc1>4</OpdIdSrc1>"}));
        EXPECT_EQ(GetElementText(blocks[2], "OpCode"), "3");
    }
}

// Appending can make the vector reallocate while its own elements are being copied, so references
// into it must not be held across the growth. The search must not run on into the lines just added
// either.
TEST(ProjectTextTest, ExtractElementLinesMayAppendToItsOwnLines) {
    TextLines lines = {"<Op>", "a", "b", "</Op>"};
    EXPECT_EQ(ExtractElementLines(lines, "Op", 0, lines), 3);
    EXPECT_EQ(lines, (TextLines{"<Op>", "a", "b", "</Op>", "a", "b"}));
}

TEST(ProjectTextTest, ExtractBlockLinesReplacesTheOutputWithTheFirstCompleteBlock) {
    struct Case {
        TextLines lines;
        TextLines content;
    };
    const Case cases[] = {
        {{"<OpLog>", "<Op>", "<OpCode>1</OpCode>", "</Op>", "</OpLog>"}, {"<OpCode>1</OpCode>"}},
        {{"x", "<Op>", "a", "</Op>", "<Op>", "b", "</Op>"}, {"a"}},
        {{"<Op>", "</Op>"}, {}},
        {{"<Op>x</Op>"}, {}},               // one-line element: the closing search starts below it
        {{"<Op>x</Op>", "y", "</Op>"}, {"y"}},
        {{"<Op>", "a"}, {}},                // never closed
        {{"</Op>", "a"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        TextLines out = {"stale"};
        ExtractBlockLines(c.lines, "Op", out);
        EXPECT_EQ(out, c.content) << ::testing::PrintToString(c.lines);
    }
    // The content has to be saved before the output is replaced, as both are the same list.
    TextLines same = {"<Op>", "a", "</Op>"};
    ExtractBlockLines(same, "Op", same);
    EXPECT_EQ(same, (TextLines{"a"}));
}

TEST(ProjectTextTest, FindLineContainingSearchesEitherWay) {
    const TextLines lines = {"<Op>", "<OpCode>1</OpCode>", "</Op>", "<Op>", "<OpCode>2</OpCode>", "</Op>"};
    struct Case {
        const char* text;
        int start;
        bool backwards;
        int result;
    };
    const Case cases[] = {
        {"<Op>", 0, false, 0},
        {"<Op>", 1, false, 3},
        {"<Op>", 4, false, 6},   // not found forwards: the line count
        {"absent", 0, false, 6},
        {"<Op>", 6, false, 6},
        {"<Op>", 5, true, 3},
        {"<Op>", 3, true, 3},
        {"<Op>", 2, true, 0},    // line 0 holds it but is never examined
        {"absent", 5, true, 0},
        {"OpCode", 5, true, 4},
        {"<Op>", 6, true, 3},    // a start at the line count begins at the last line
        {"<Op>", -1, false, 0},
        {"<Op>", -1, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindLineContaining(lines, c.text, c.start, c.backwards), c.result)
            << c.text << " from " << c.start << (c.backwards ? " backwards" : " forwards");
    }
    // With no lines, the line count is 0 too, so both directions return the same value and it must
    // not be used as an index.
    EXPECT_EQ(FindLineContaining({}, "x", 0, false), 0);
    EXPECT_EQ(FindLineContaining({}, "x", 0, true), 0);
}

TEST(ProjectTextTest, GetTagNameReadsTheTagAtTheStartOfTheLine) {
    struct Case {
        const char* line;
        const char* name;
    };
    // The name runs from a "<" in the first column to the first ">". The slash of a closing tag is
    // kept, so callers can tell "/Op" from "Op". An empty result stands for no tag at the start,
    // an unfinished one and "<>" alike.
    const Case cases[] = {
        {"<Op>", "Op"},
        {"</Op>", "/Op"},
        {"<OpCode>7</OpCode>", "OpCode"},
        {" <Op>", ""},
        {"Op>", ""},
        {"<Op", ""},
        {"<>", ""},
        {"", ""},
        {"<?xml version=\"1.0\" ?>", "?xml version=\"1.0\" ?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetTagName(c.line), c.name) << '"' << c.line << '"';
    }
}

}  // namespace
