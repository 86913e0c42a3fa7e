/*
 * Pins the text constants of the project file vocabulary and shows that finding an element by
 * plain substring search cannot land on a different element. One table pairs constants with
 * literal texts; the first test compares the pairs, and the second builds tags from the same table
 * and searches them in one another. The last test covers names that carry a number after a common
 * stem.
 */
#include "operations/catalogue/project_vocabulary.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const std::vector<std::pair<std::string_view, std::string_view>>& Names() {
    static const std::vector<std::pair<std::string_view, std::string_view>> names = {
        {KeyProj, "Proj"},
        {KeyProjectSettings, "ProjectSettings"},
        {KeyOpLog, "OpLog"},
        {KeyOp, "Op"},
        {KeyOpdLog, "OpdLog"},
        {KeyOpd, "Opd"},
        {KeyProjectCommt, "ProjectCommt"},
        {KeyUnitsPerPixel, "UnitsPerPixel"},
        {KeyMetersPerUnit, "MetersPerUnit"},
        {KeyOpCode, "OpCode"},
        {KeyOpdIdSrc, "OpdIdSrc"},
        {KeyOpdIdDest, "OpdIdDest"},
        {KeyOpdPathSrc, "OpdPathSrc"},
        {KeyFType, "FType"},
        {KeyOpdPathDest, "OpdPathDest"},
        {KeyOpdListDest, "OpdListDest"},
        {KeyOpdTop, "OpdTop"},
        {KeyOpdBot, "OpdBot"},
        {KeyOpdLeft, "OpdLeft"},
        {KeyOpdRght, "OpdRght"},
        {KeySelect, "Select"},
        {KeyOpdVal, "OpdVal"},
        {KeyOpdId, "OpdId"},
        {KeyOpdCommt, "OpdCommt"},
        {KeyOpdPalette, "OpdPalette"},
        {KeyOpdGamma, "OpdGamma"},
        {KeyOpdLookUpMethod, "OpdLookUpMethod"},
    };
    return names;
}

// The closing bracket is part of the result, so "<Op>" does not occur in "<OpCode>" even though Op
// begins OpCode.
std::string Open(std::string_view name) {
    std::string tag(KeyTagOpen);
    return tag.append(name).append(KeyTagEnd);
}

std::string Close(std::string_view name) {
    std::string tag(KeyTagClose);
    return tag.append(name).append(KeyTagEnd);
}

TEST(ProjectVocabularyTest, ConstantsHoldTheirFileTexts) {
    EXPECT_EQ(KeyTagOpen, "<");
    EXPECT_EQ(KeyTagEnd, ">");
    EXPECT_EQ(KeyTagClose, "</");
    EXPECT_EQ(KeyXmlDeclaration, "<?xml version=\"1.0\" ?>");
    EXPECT_EQ(KeyXmlDeclaration.size(), 22u);
    for (const auto& [constant, text] : Names()) {
        EXPECT_EQ(constant, text);
    }
}

// Substring search only works because no opening tag lies inside another element's opening tag,
// and no closing tag inside another's closing tag.
TEST(ProjectVocabularyTest, NoTagOfOneNameIsFoundInTheTagOfAnother) {
    EXPECT_EQ(std::string("<OpCode>5</OpCode>").find(Open(KeyOp)), std::string::npos);
    EXPECT_EQ(std::string("</OpLog>").find(Close(KeyOp)), std::string::npos);
    for (const auto& [a, ta] : Names()) {
        for (const auto& [b, tb] : Names()) {
            // Compares the texts, not the positions in the table, so two entries with equal text
            // would be skipped as well.
            if (a == b) {
                continue;
            }
            EXPECT_EQ(Open(b).find(Open(a)), std::string::npos) << Open(a) << " in " << Open(b);
            EXPECT_EQ(Close(b).find(Close(a)), std::string::npos) << Close(a) << " in " << Close(b);
            // Holds because the one "<" in a closing tag is followed by "/", while an opening tag
            // continues with the name.
            EXPECT_EQ(Close(b).find(Open(a)), std::string::npos) << Open(a) << " in " << Close(b);
        }
    }
}

TEST(ProjectVocabularyTest, NumberedNamesShareTheirPrefix) {
    // Left without the closing bracket on purpose of the search: "<OpdIdSrc" matches at position 0
    // whether the number has one digit or two, while the complete tag "<OpdId>" matches neither.
    const std::string prefix = std::string(KeyTagOpen).append(KeyOpdIdSrc);
    EXPECT_EQ(Open("OpdIdSrc1").find(prefix), 0u);
    EXPECT_EQ(Open("OpdIdSrc12").find(prefix), 0u);
    EXPECT_EQ(Open("OpdIdDest1").find(prefix), std::string::npos);
    EXPECT_EQ(Open("OpdIdSrc1").find(Open(KeyOpdId)), std::string::npos);
}

}  // namespace
