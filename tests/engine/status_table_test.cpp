#include "engine/core/status_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/status_messages.h"

namespace OZOengine {
namespace {

const std::string kUnknown = "Error messaging subsytem failure. Unrecognisable error message!";

// The message list is the table's rows with a text, in table order, and nothing else.
TEST(StatusTable, MessageListIsTheRowsWithTextInOrder) {
    std::vector<std::pair<int32_t, std::string_view>> expected;
    for (const StatusRow& row : kStatusRows) {
        if (row.text) expected.emplace_back(row.code, row.text);
    }
    const auto list = OZO_EReport::MessageList();
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].code, expected[i].first) << "entry " << i;
        EXPECT_EQ(list[i].text, expected[i].second) << "entry " << i;
    }
}

// The texts users and scripts match on, every byte of every entry: FNV-1a over "code\ttext\n" of the
// whole list, taken from the list as it stood before the table replaced it, with the texts given
// since to the codes a user met without one (25, 3005, 3014, 5000), the new 3011 and the inputs that
// are no regular file (131 to 135), and 325 saying it could not read the BMP header.
TEST(StatusTable, MessageListKeepsEveryByteOfItsTexts) {
    std::string all;
    for (const auto& entry : OZO_EReport::MessageList()) {
        all += std::to_string(entry.code) + '\t' + std::string(entry.text) + '\n';
    }
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : all) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    EXPECT_EQ(all.size(), 20552u);
    EXPECT_EQ(hash, 0x3ba3a74038b298d5ull);
}

// Names that code outside the table has long used keep their codes.
TEST(StatusTable, NamesKeepTheirCodes) {
    const std::vector<std::pair<int, int>> cases = {
        {ST_OK, 0},
        {ST_NOT_FOR_TYPE, 7},
        {ST_NO_SOURCE, 700},
        {ST_WIDTH_DIFFERS, 702},
        {ST_HEIGHT_DIFFERS, 712},
        {ST_TYPE_DIFFERS, 728},
        {ST_NO_MEMORY_32BIT, 422},
        {ST_CACHE_RESTORE_FAILED, 210},
        {ST_CACHE_STORE_BUSY, 240},
        {ST_NO_MEMORY_OBJECT, 442},
        {ST_BINARY_ONLY, 3100},
        {ST_BINARY_SOURCE_ONLY, 3102},
        {ST_RGB_ONLY, 3110},
        {ST_TOO_MANY_BLOBS, 7000},
        {ST_NO_LABELS, 7010},
        {ST_TIFF_CANNOT_OPEN, 1300},
        {ST_NEGATIVE_TO_POWER, 12300},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(name, code);
}

// Codes returned without a message are named but stay out of the message table.
TEST(StatusTable, CodesWithoutTextAnswerTheFallback) {
    OZO_EReport::PopulateMessages();
    int withoutText = 0;
    for (const StatusRow& row : kStatusRows) {
        if (row.text) continue;
        ++withoutText;
        EXPECT_EQ(OZO_EReport::GetMessageText(row.code), kUnknown) << row.name;
    }
    EXPECT_EQ(OZO_EReport::MessageList().size() + withoutText, std::size(kStatusRows));
    // Codes a user can meet say what went wrong.
    for (int code : {ST_UNEXPECTED_EXCEPTION, ST_KERNEL_REFUSED_3005, ST_KERNEL_REFUSED_3014, ST_KERNEL_SIZE_TOO_LARGE,
                     ST_HISTOGRAM_NO_COUNTS}) {
        EXPECT_NE(OZO_EReport::GetMessageText(code), kUnknown) << code;
    }
    OZO_EReport::ReleaseMessages();
}

// Every name is ST_ and upper-case words, so a name reads as what failed.
TEST(StatusTable, NamesAreUpperCaseWords) {
    for (const StatusRow& row : kStatusRows) {
        ASSERT_TRUE(row.name.starts_with("ST_")) << row.name;
        for (char c : row.name) {
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << row.name;
        }
        EXPECT_FALSE(row.name.ends_with("_")) << row.name;
        EXPECT_EQ(row.name.find("__"), std::string_view::npos) << row.name;
    }
}

}  // namespace
}  // namespace OZOengine
