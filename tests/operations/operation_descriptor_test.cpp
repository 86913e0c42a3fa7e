/*
 * Checks the operation descriptor table from several sides, so that an accidental edit shows up in
 * at least one of them. Totals per column and the uniqueness of codes come from walking the whole
 * table; categories, fallbacks and selected rows go through the lookup by code. The category of a
 * code is thus stated twice, once in the totals and once in the hand-written lists, and adding or
 * moving a code means updating both. The tests share no state and can run in any order.
 */
#include "operations/catalogue/operation_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "operations/catalogue/operation_catalogue.h"

namespace {

// Both ends are included, so Range(4, 9) gives six codes. It gives an empty list when a is greater
// than b.
std::vector<int> Range(int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
}

// Appends the parts in order without sorting or removing duplicates, so a repeated code still adds
// to the count of listed codes.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// The size, the uniqueness and the two end values work together: 223 different integers with
// lowest 0 and highest 222 must be exactly the codes 0 to 222.
TEST(OperationDescriptorTable, HoldsEveryCodeOnceWithCodeZeroFirst) {
    auto table = OperationDescriptorTable();
    // The size is asserted, not just expected, because the next line reads the first record.
    ASSERT_EQ(table.size(), 223u);
    EXPECT_EQ(table[0].code, 0);
    std::set<int> codes;
    for (const auto& d : table) {
        EXPECT_TRUE(codes.insert(d.code).second) << d.code;
        // A name has at most 63 characters, so it fits in 64 bytes with its terminating zero.
        EXPECT_LT(std::strlen(d.name), 64u);
    }
    EXPECT_EQ(*codes.begin(), 0);
    EXPECT_EQ(*codes.rbegin(), 222);
}

TEST(OperationDescriptorTable, ColumnCountsMatch) {
    // Each map counts the records per value of one column, so the counts in each expected map add
    // up to 223. Comparing whole maps also catches a value that should not occur at all.
    std::map<int, int> byCategory, bySources, byIcons;
    for (const auto& d : OperationDescriptorTable()) {
        ++byCategory[d.category];
        ++bySources[d.sourceCount];
        ++byIcons[d.iconCount];
        EXPECT_LE(d.destinationCount, 1);
        // Entries from iconCount on are empty, except the filled first entry of "copy".
        for (int i = d.iconCount; i < 4; ++i) {
            // Code 4 has an icon count of 0 but a filled first entry. Only that entry is exempt;
            // its entries 1 to 3 must still be empty.
            if (d.code == 4 && i == 0) continue;
            EXPECT_EQ(d.iconIds[i], 0) << d.code;
            EXPECT_STREQ(d.iconLabels[i], "") << d.code;
        }
    }
    EXPECT_EQ(byCategory, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 63}, {5, 19}, {6, 1},
                                               {7, 54}, {8, 9}, {9, 50}, {10, 1}, {11, 17}, {12, 1}, {13, 2}}));
    EXPECT_EQ(bySources, (std::map<int, int>{{0, 4}, {1, 135}, {2, 66}, {3, 16}, {4, 2}}));
    // The single record with no icons is code 4.
    EXPECT_EQ(byIcons, (std::map<int, int>{{0, 1}, {1, 148}, {2, 56}, {3, 16}, {4, 2}}));
}

// A code listed under two categories fails under one of them, since its record holds a single
// category. A listed code outside the table falls back to record zero, whose category matches only
// the first list.
TEST(OperationDescriptorTable, CategoryCodeListsAgreeWithTheCategoryColumn) {
    const std::map<int, std::vector<int>> lists = {
        {CategoryNone, {0}},
        {CategoryOpenFile, {1}},
        {CategoryReplaceFile, {3}},
        {CategorySaveFile, {2, 43, 188}},
        {CategoryUnaryImage,
         Join({Range(4, 9), Range(23, 26), {30, 32, 39, 45}, Range(48, 54), {57, 94}, Range(105, 110),
               Range(118, 121), {132}, Range(136, 138), Range(146, 152), {159, 160, 164, 169, 170, 175, 180,
               184, 186, 187, 193, 194}, Range(206, 210), {213, 219}})},
        {CategoryImageStatistic, Join({{10, 22, 28, 29}, Range(77, 80), Range(89, 91), {104}, Range(127, 130),
                                       {144, 145, 167}})},
        {CategorySetValue, {21}},
        {CategoryTwoSources,
         Join({Range(11, 18), {31, 33, 55, 63, 70}, Range(81, 84), {92, 93}, Range(111, 117),
               {123, 124, 135}, Range(139, 143), {158, 162, 163, 165, 166, 168, 176, 178, 179, 185},
               Range(189, 192), {205, 211, 212}, Range(216, 218)})},
        {CategoryKernelMorphology, Join({{19, 20, 34, 35, 46}, Range(154, 157)})},
        {CategoryTypeConversion,
         Join({{27}, Range(36, 38), Range(40, 42), {44, 56}, Range(58, 61), Range(64, 69), Range(71, 76),
               Range(85, 87), Range(95, 103), Range(195, 204), Range(220, 222)})},
        {CategorySelectSubimage, {47}},
        {CategoryThreeSources, Join({{62, 88, 125, 126, 131, 133, 134, 153, 161, 171, 172, 177}, Range(181, 183),
                                     {214, 215}})},
        {CategoryFileList, {122}},
        {CategoryConditional, {173, 174}},
    };
    int listed = 0;
    for (const auto& [category, codes] : lists)
        for (int code : codes) {
            ++listed;
            EXPECT_EQ(LookupOperationDescriptor(code).category, category) << code;
        }
    // Ties the lists to the table's 223 records; a new code needs a list entry and a higher total
    // here.
    EXPECT_EQ(listed, 223);
}

TEST(OperationDescriptorTable, UnknownCodesFallBackToRecordZero) {
    // One below the range, the first code above it, one far above, and the lowest int. The last is
    // written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int literal.
    for (int code : {-1, kOperationCodes, 1000, -2147483647 - 1}) {
        const auto& d = LookupOperationDescriptor(code);
        EXPECT_EQ(d.code, 0);
        EXPECT_STREQ(d.name, "none");
        EXPECT_EQ(d.category, CategoryNone);
        EXPECT_EQ(d.sourceCount, 0);
        EXPECT_EQ(d.destinationCount, 0);
        // The fallback record still has one icon, so a caller drawing an unknown code finds an id
        // and a label.
        EXPECT_EQ(d.iconCount, 1);
        EXPECT_EQ(d.iconIds[0], 144);
        EXPECT_STREQ(d.iconLabels[0], "unknown");
    }
}

// Rows whose texts carry blanks and typos that must survive as stored.
TEST(OperationDescriptorTable, EdgeRowsAreStoredExactly) {
    // Columns can be left out of a row: a null name skips the name, -1 skips the icon count, and
    // only as many ids and labels are compared as the row gives.
    struct Row {
        int code;
        const char* name;
        int category, sources, destinations, icons;
        std::vector<int> ids;
        std::vector<std::string> labels;
    };
    // The category does not fix the number of sources: code 77 is an image statistic with two
    // sources, and code 181 belongs to the three-source category but has two.
    const Row rows[] = {
        {3, "replace file", 2, 1, 1, 1, {151}, {"replace file"}},
        {4, "copy", 4, 1, 1, 0, {141}, {"copy"}},
        {12, "subtract one operand from another", 7, 2, 1, 2, {317, 173}, {"subtract from", "subtract this"}},
        {15, "threshold at value higher then given", 7, 2, 1, 2, {317, 187},
         {"source image to threshold", "highest value mapped into 0"}},
        {29, " histogram count for most freqently met image intensity", 5, 1, 1, 1, {191},
         {"histogram count for most freqently met image intensity"}},
        {47, nullptr, 10, 1, 1, -1, {}, {}},
        {49, "dilation  morphological with 3x3 kernel", 4, 1, 1, 1, {252},
         {"dilation  morphological with 3x3 square kernel"}},
        {118, "dilation  morphological with 3x4 4-neighbour kernel", 4, 1, 1, 1, {368},
         {"dilation  morphological with 3x3 4-neighbour kernel"}},
        {179, "create normalised Gaussian  kernel", 7, 2, 1, 2, {493, 176},
         {"diameter for normalised Gaussian  kernel", "standard deviation for normalised Gaussian  kernel"}},
        {77, nullptr, 5, 2, 1, 1, {}, {}},
        {181, nullptr, 11, 2, 1, -1, {}, {}},
        {214, "threshold by range set by stats of other image", 11, 3, 1, 3, {317, 482, 544},
         {"source for threshold by stats of other", "image whoes stats define threshold", "multiplier of STDEV"}},
        {222, "interpolate blue channel from Bayer image", 9, 1, 1, 1, {558},
         {"interpolate blue channel from Bayer image"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const auto& d = LookupOperationDescriptor(r.code);
        EXPECT_EQ(d.code, r.code);
        if (r.name) {
            EXPECT_STREQ(d.name, r.name);
        }
        EXPECT_EQ(d.category, r.category);
        EXPECT_EQ(d.sourceCount, r.sources);
        EXPECT_EQ(d.destinationCount, r.destinations);
        if (r.icons >= 0) {
            EXPECT_EQ(d.iconCount, r.icons);
        }
        for (size_t i = 0; i < r.ids.size(); ++i) EXPECT_EQ(d.iconIds[i], r.ids[i]);
        // The expected labels are std::string, so this compares the text and not the addresses of
        // two character pointers.
        for (size_t i = 0; i < r.labels.size(); ++i) EXPECT_EQ(d.iconLabels[i], r.labels[i]);
    }
    // In these four records the name says 3x4 while the label says 3x3. Both are pinned, so making
    // them agree on either side fails here.
    for (int code = 118; code <= 121; ++code) {
        EXPECT_NE(std::string(LookupOperationDescriptor(code).name).find("3x4"), std::string::npos);
        EXPECT_NE(std::string(LookupOperationDescriptor(code).iconLabels[0]).find("3x3"), std::string::npos);
    }
}

}  // namespace
