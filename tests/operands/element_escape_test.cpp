/*
 * Checks the coding that lets a text stand inside one line of a project file, and its decoding.
 * Fixed pairs are run both ways, then the decoder's scanning order is pinned, and last the two
 * functions are run back to back over many short strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "operands/project_text.h"

namespace {

TEST(ElementEscape, CodesOnlyWhatCouldBreakTheLineFormat) {
    struct Case {
        std::string plain;
        std::string coded;
    } cases[] = {
        {"C:/img/a.tif", "C:/img/a.tif"},
        {"R&D > 3 & x; \xC3\xA9", "R&D > 3 & x; \xC3\xA9"},
        {"&lt", "&lt"},
        {"</Op>", "&lt;/Op>"},
        {"<Proj>", "&lt;Proj>"},
        {"a&lt;b", "a&amp;lt;b"},
        {"a\r\nb", "a&#13;&#10;b"},
        {"&amp;", "&amp;amp;"},
        {"&#10;&#13;", "&amp;#10;&amp;#13;"},
        {"&&lt;", "&&amp;lt;"},
        {"", ""},
    };
    // An & is coded just where it would start one of the four sequences: "&lt" without its
    // semicolon stays as it is, "&lt;" becomes "&amp;lt;".
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeElementText(c.plain), c.coded) << c.plain;
        EXPECT_EQ(UnescapeElementText(c.coded), c.plain) << c.coded;
    }
}

TEST(ElementEscape, DecodingIsOnePassLeftToRight) {
    EXPECT_EQ(UnescapeElementText("&amp;lt;"), "&lt;") << "a decoded & does not start a new sequence";
    EXPECT_EQ(UnescapeElementText("&lt;&lt"), "<&lt");
    EXPECT_EQ(UnescapeElementText("x&#1;y&"), "x&#1;y&");
}

TEST(ElementEscape, EveryByteSequenceRoundTrips) {
    // All strings of length up to 3 over an alphabet that forms the sequences' pieces.
    const std::string alphabet = std::string("&<>\r\nl;#1a", 10);
    std::string s;
    for (size_t n = 0; n <= 3; ++n) {
        size_t total = 1;
        for (size_t i = 0; i < n; ++i) total *= alphabet.size();
        // The digits of k in base 10, lowest first, pick the characters: for n = 2, k = 12 gives
        // "><".
        for (size_t k = 0; k < total; ++k) {
            s.clear();
            for (size_t i = 0, v = k; i < n; ++i, v /= alphabet.size()) s += alphabet[v % alphabet.size()];
            const std::string coded = EscapeElementText(s);
            ASSERT_EQ(UnescapeElementText(coded), s);
            ASSERT_EQ(coded.find_first_of("<\r\n"), std::string::npos);
        }
    }
    // Whole sequences have four or five characters, more than the loop above reaches.
    for (const std::string whole : {"&lt;", "&#13;", "&#10;", "&amp;", "a&amp;lt;b&#10;"}) {
        ASSERT_EQ(UnescapeElementText(EscapeElementText(whole)), whole);
    }
}

}  // namespace
