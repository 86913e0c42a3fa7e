// Operand names kept as a shared prefix and a suffix: the text, comparisons, the sharing that keeps a
// copy's text fixed, and chains far longer than a project's freed without a deep recursion.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "operands/operand_name.h"

namespace {

TEST(OperandName, TextSizeAndComparisonsMatchTheSpelledOutName) {
    const OZO_Name root("/data/cells");
    const OZO_Name inverse(root, "i2");
    const OZO_Name sum(inverse, "b7s3");
    struct Case {
        const char* what;
        OZO_Name name;
        std::string text;
    } cases[] = {
        {"empty", OZO_Name(), ""},
        {"empty text", OZO_Name(""), ""},
        {"empty prefix", OZO_Name(OZO_Name(), "Val7"), "Val7"},
        {"empty suffix", OZO_Name(root, ""), "/data/cells"},
        {"root", root, "/data/cells"},
        {"one step", inverse, "/data/cellsi2"},
        {"two steps", sum, "/data/cellsi2b7s3"},
        {"a space and digits", OZO_Name(sum, "c3If 12"), "/data/cellsi2b7s3c3If 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.name.Text(), c.text);
        EXPECT_EQ(std::string(c.name), c.text);
        EXPECT_EQ(c.name.size(), c.text.size());
        EXPECT_EQ(c.name.empty(), c.text.empty());
        EXPECT_TRUE(c.name == c.text);
        EXPECT_TRUE(c.text == c.name);
        EXPECT_TRUE(c.name == c.text.c_str());
        EXPECT_TRUE(c.name == OZO_Name(c.text));
        // Same length, one character off, at the start, in the middle and at the end.
        for (size_t at : {size_t(0), c.text.size() / 2, c.text.size() - 1}) {
            if (c.text.empty()) break;
            std::string other = c.text;
            other[at] = other[at] == 'x' ? 'y' : 'x';
            EXPECT_FALSE(c.name == other) << other;
            EXPECT_TRUE(c.name != OZO_Name(other)) << other;
        }
        EXPECT_FALSE(c.name == c.text + "1");
        std::ostringstream printed;
        printed << c.name;
        EXPECT_EQ(printed.str(), c.text);
    }
    // Equal texts built from different pieces are equal names.
    EXPECT_EQ(OZO_Name(OZO_Name("ab"), "cd"), OZO_Name(OZO_Name("a"), "bcd"));
}

TEST(OperandName, AMadeNameKeepsItsTextWhenItsSourceIsRenamed) {
    OZO_Name source("cells");
    const OZO_Name made(source, "i2");
    OZO_Name copy = made;
    source = "renamed";
    EXPECT_EQ(made, "cellsi2");
    copy = OZO_Name(copy, "a3");
    EXPECT_EQ(made, "cellsi2");
    EXPECT_EQ(copy, "cellsi2a3");
}

TEST(OperandName, ExtendsOnlyTheVeryPrefixWithThatSuffix) {
    const OZO_Name source("cells");
    const OZO_Name made(source, "i2");
    EXPECT_TRUE(made.Extends(source, "i2"));
    EXPECT_FALSE(made.Extends(source, "i3"));
    EXPECT_FALSE(made.Extends(source, "i"));
    // The same text under another prefix is another name: its text could differ later on.
    EXPECT_FALSE(made.Extends(OZO_Name("cells"), "i2"));
    EXPECT_FALSE(OZO_Name("cellsi2").Extends(source, "i2"));
    EXPECT_TRUE(OZO_Name(source, "").Extends(source, ""));
    EXPECT_FALSE(OZO_Name().Extends(source, ""));
    EXPECT_TRUE(OZO_Name(OZO_Name(), "a").Extends(OZO_Name(), "a"));
}

// Far longer than any project: freeing the end of the chain, or its start while a middle name is
// still held, must not recurse once per step.
TEST(OperandName, AVeryLongChainReadsWholeAndIsFreedFlat) {
    constexpr int kSteps = 300000;
    std::string expected = "c";
    OZO_Name middle;
    {
        OZO_Name name("c");
        for (int k = 2; k <= kSteps; ++k) {
            const std::string suffix = "i" + std::to_string(k);
            name = OZO_Name(name, suffix);
            if (k <= kSteps / 2) expected += suffix;
            if (k == kSteps / 2) middle = name;
        }
        EXPECT_GT(name.size(), size_t(kSteps) * 6);
        const std::string text = name.Text();
        EXPECT_EQ(text.size(), name.size());
        EXPECT_EQ(text.compare(0, expected.size(), expected), 0);
        EXPECT_EQ(text.substr(text.size() - 7), "i" + std::to_string(kSteps));
    }
    EXPECT_EQ(middle.Text(), expected);
    middle = OZO_Name();
    EXPECT_TRUE(middle.empty());
}

}  // namespace
