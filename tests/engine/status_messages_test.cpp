/*
 * Checks how status codes are turned into message texts through a table that the whole process
 * shares. The list of codes and texts can be read at any time, but look-ups and the row count see
 * only what a fill has loaded, so a look-up before the fill or after a release gives the fallback
 * text. Because that state, the forced append failure and the report hook outlive a single test,
 * the fixture resets them around each one. The tests cover the list itself, exact texts, unknown
 * codes, repeated fills and a fill that breaks off.
 */
#include "engine/core/status_messages.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/report.h"

namespace OZOengine {
namespace {

// Compared byte for byte with the answer for an unknown code, so the spelling is part of the
// expected value.
const std::string kUnknown = "Error messaging subsytem failure. Unrecognisable error message!";

// Each test starts from the state of a program that has just started: empty table, no hook.
class StatusMessagesTest : public ::testing::Test {
protected:
    // The table is static, so rows left by an earlier test in the same process would break the
    // tests that expect it empty.
    void SetUp() override { OZO_EReport::ReleaseMessages(); }
    void TearDown() override {
        // -1 switches the forced failure off. Left set, it would break off the next test's fill.
        OZO_EReport::SetAppendFailureForTesting(-1);
        // A hook set by a test captures that test's local vector by reference, so it must not stay
        // installed once the test body has ended.
        ozo::SetReportHook({});
        OZO_EReport::ReleaseMessages();
    }
};

TEST_F(StatusMessagesTest, ListHoldsEachCodeOnceInAscendingOrder) {
    const auto list = OZO_EReport::MessageList();
    // The 281 codes the table began with, and ten given since (texts for 25, 3005, 3014 and 5000;
    // 3011; 131 to 135).
    EXPECT_EQ(list.size(), 291u);
    std::set<int32_t> codes;
    for (size_t i = 0; i < list.size(); ++i) {
        // insert reports false in second when the code is already in the set. The next check is
        // strict as well, so equal neighbours fail both.
        EXPECT_TRUE(codes.insert(list[i].code).second) << "code " << list[i].code << " twice";
        if (i > 0) {
            EXPECT_LT(list[i - 1].code, list[i].code) << "at entry " << i;
        }
        EXPECT_FALSE(list[i].text.empty()) << "code " << list[i].code;
        for (char c : list[i].text) {
            // Only printable ASCII, blank to tilde, is accepted; tabs, line breaks and bytes from
            // 0x80 up are not.
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "code " << list[i].code;
        }
    }
    EXPECT_EQ(list.front().code, 0);
    EXPECT_EQ(list.back().code, 12300);
}

TEST_F(StatusMessagesTest, FillGivesEveryCodeItsTextAndNothingElse) {
    OZO_EReport::PopulateMessages();
    const auto list = OZO_EReport::MessageList();
    // Equal counts together with the look-ups below rule out surplus rows as well as missing ones.
    EXPECT_EQ(OZO_EReport::RowCount(), list.size());
    for (const auto& entry : list) {
        EXPECT_EQ(OZO_EReport::GetMessageText(entry.code), entry.text) << "code " << entry.code;
    }
}

// Several of these texts begin or end with a blank or hold odd spellings. A trimmed or corrected
// text fails here.
TEST_F(StatusMessagesTest, TextsKeepBlanksAndSpellingExactly) {
    OZO_EReport::PopulateMessages();
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "No Error"},
        {10, "Undo operation is appled to an empty project"},
        {321, " Multipage BMP file format is not supported"},
        {728, "Source image operand type (bpp and integral or floating point) differs from destimnation image type"},
        {1020, "In conditional operation the operands setting the condition should both be values "},
        {1030, "In conditional equality operation the operands setting the condition should both be either "
               "images or values "},
        {2002, "Attempt to obtain a subimage with negative horizontal position inside encompassing image "},
        {3002, "Separable horizontal convolution kernel width exceeds height exceeds half-hight of the image"},
        {12127, "Attempt to display the image with cluster palette without prior calculation of clusters "},
        {12132, "Could not set specified palette "},
        {12300, "Negative number encountered. Negative number cannot be raised to a power"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(OZO_EReport::GetMessageText(code), text) << "code " << code;
    }
}

TEST_F(StatusMessagesTest, UnknownCodesGiveTheFallbackText) {
    OZO_EReport::PopulateMessages();
    // The codes cover gaps inside the list (1 and 3003), the first value past its end (12301), a
    // negative one and both ends of the integer range.
    for (int32_t code : {1, 12301, -1, 3003, INT_MIN, INT_MAX}) {
        EXPECT_EQ(OZO_EReport::GetMessageText(code), kUnknown) << "code " << code;
    }
}

// Code 0 has a text of its own, "No Error", yet an empty table must not give it: success is looked
// up like any other code.
TEST_F(StatusMessagesTest, LookUpBeforeFillAndAfterReleaseGivesFallbackEvenForZero) {
    for (int32_t code : {0, 7, 12300}) {
        EXPECT_EQ(OZO_EReport::GetMessageText(code), kUnknown) << "code " << code;
    }
    OZO_EReport::PopulateMessages();
    ASSERT_EQ(OZO_EReport::GetMessageText(0), "No Error");
    OZO_EReport::ReleaseMessages();
    EXPECT_EQ(OZO_EReport::RowCount(), 0u);
    EXPECT_EQ(OZO_EReport::GetMessageText(0), kUnknown);
}

// The second fill must replace the rows or leave them; appending again would double the count.
TEST_F(StatusMessagesTest, FillingTwiceKeepsOneRowPerCode) {
    OZO_EReport::PopulateMessages();
    OZO_EReport::PopulateMessages();
    EXPECT_EQ(OZO_EReport::RowCount(), OZO_EReport::MessageList().size());
}

TEST_F(StatusMessagesTest, FailedAppendReportsOnceAndKeepsTheRowsBeforeIt) {
    std::vector<std::pair<std::string, std::string>> reports;
    ozo::SetReportHook([&](const std::string& text, const std::string& title) { reports.emplace_back(text, title); });
    const auto list = OZO_EReport::MessageList();

    // Breaks off at the first row, in the middle and at the last row. With 100, rows 0 to 99 are
    // loaded and the count is 100. The rounds run without a release between them, so each fill
    // must also start afresh.
    for (size_t failing : {size_t{0}, size_t{100}, list.size() - 1}) {
        SCOPED_TRACE(failing);
        reports.clear();
        OZO_EReport::SetAppendFailureForTesting(static_cast<std::ptrdiff_t>(failing));
        OZO_EReport::PopulateMessages();

        // Fatal on a mismatch, because the next lines read reports[0].
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, "Cannot populate error message array!");
        EXPECT_EQ(reports[0].second, ozo::ApplicationTitle());
        EXPECT_EQ(OZO_EReport::RowCount(), failing);
        // The first round has no row before the failure, and failing - 1 would wrap around for an
        // unsigned zero.
        if (failing > 0) {
            EXPECT_EQ(OZO_EReport::GetMessageText(list[failing - 1].code), list[failing - 1].text);
        }
        EXPECT_EQ(OZO_EReport::GetMessageText(list[failing].code), kUnknown);
        // The last code is missing in every round, which shows that the fill stops at the failure
        // instead of skipping one row and going on.
        EXPECT_EQ(OZO_EReport::GetMessageText(list.back().code), kUnknown);
    }

    // A fill that succeeds afterwards reports nothing and is complete.
    reports.clear();
    OZO_EReport::SetAppendFailureForTesting(-1);
    OZO_EReport::PopulateMessages();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(OZO_EReport::RowCount(), list.size());
}

}  // namespace
}  // namespace OZOengine
