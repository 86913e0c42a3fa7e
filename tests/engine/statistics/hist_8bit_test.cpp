/*
 * Builds histograms from byte lists and compares their queries with answers worked out by hand or
 * by a plain count. The tests share no state: a constructor fills the histogram, with or without a
 * mask, and the rest only reads it. Much of what they pin down concerns the end levels: 0 and 255
 * take no part in the mode, and the sums behind the value lookups stop at 254, so 255 is the
 * answer when a sum falls short.
 */
#include "engine/statistics/hist_8bit.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/histograms.h"

using namespace OZOengine;
using ozotest::LevelsOf;
using ozotest::RealValue;

TEST(Hist8Bit, SlotRulesOnEdgeImages) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // With no pixel on levels 1 to 254 the mode falls back to level 1 with count 0, as in the
        // first two rows.
        uint32_t modeCount;
        double mode, max, min, median;
    };
    const Case cases[] = {
        {"only level 0", LevelsOf<uint8_t>({{0, 50}}), 0, 1, 0, 0, 0},
        {"only level 255", LevelsOf<uint8_t>({{255, 50}}), 0, 1, 255, 255, 255},
        {"0 and 255 are no mode", LevelsOf<uint8_t>({{0, 100}, {7, 10}, {9, 10}}), 10, 7, 9, 0, 0},
        {"lowest of equal counts", LevelsOf<uint8_t>({{3, 5}, {200, 5}, {255, 90}}), 5, 3, 255, 3, 255},
        {"254 is a mode candidate", LevelsOf<uint8_t>({{1, 2}, {254, 3}}), 3, 254, 254, 1, 1},
        {"levels 1 and 255", LevelsOf<uint8_t>({{1, 1}, {255, 9}}), 1, 1, 255, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OZO_1dHist1 h(c.bytes.data(), int64_t(c.bytes.size()));
        EXPECT_EQ(h.GetModeCount(), c.modeCount);
        EXPECT_EQ(RealValue(h.GetModeValue()), c.mode);
        EXPECT_EQ(RealValue(h.GetMaxValue()), c.max);
        EXPECT_EQ(RealValue(h.GetMinValue()), c.min);
        // Half the total is truncated: 2 pixels at level 1 and 3 at 254 give a threshold of 2,
        // which level 1 already reaches.
        EXPECT_EQ(RealValue(h.GetValueAtFraction(0.5)), c.median);
        EXPECT_EQ(h.GetTotalCount(), c.bytes.size());
        EXPECT_EQ(h.GetBinCount(), 256u);
        EXPECT_EQ(h.kindTag, OZO_1dHist::KIND_SCALAR);
    }
}

TEST(Hist8Bit, ValueAtCountIsFirstLevelWhoseSumExceedsN) {
    const std::vector<uint8_t> bytes = LevelsOf<uint8_t>({{0, 5}, {1, 5}});
    OZO_1dHist1 h(bytes.data(), int64_t(bytes.size()));
    struct Case { uint32_t n; double level; };
    // The sum has to pass n, not equal it: the 5 pixels on level 0 answer n = 4, but n = 5 moves
    // on to level 1, and n = 10 is never passed. 4000000000 would turn negative in a signed 32-bit
    // comparison.
    for (Case c : {Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{9, 1}, Case{10, 255}, Case{4000000000u, 255}})
        EXPECT_EQ(RealValue(h.GetValueAtCount(c.n)), c.level) << c.n;

    // Level 255 is never summed: the answer is 255 as soon as levels 0 to 254 are used up.
    const std::vector<uint8_t> top = LevelsOf<uint8_t>({{10, 2}, {255, 8}});
    OZO_1dHist1 t(top.data(), int64_t(top.size()));
    EXPECT_EQ(RealValue(t.GetValueAtCount(1)), 10);
    EXPECT_EQ(RealValue(t.GetValueAtCount(2)), 255);
}

TEST(Hist8Bit, ValueAtFractionSkipsEmptyLevelsAndReachesT) {
    // 10 pixels: 2 at 4, 3 at 8, 5 at 20; t = 10 x fraction truncated, first level with sum >= t.
    const std::vector<uint8_t> bytes = LevelsOf<uint8_t>({{4, 2}, {8, 3}, {20, 5}});
    OZO_1dHist1 h(bytes.data(), int64_t(bytes.size()));
    struct Case { double x; double level; };
    // Fraction 0 gives threshold 0, which empty level 0 would meet with its sum of 0, yet the
    // answer is 4, the first level that holds pixels. 0.59 gives 5.9, cut to 5, which 2 + 3
    // reaches at level 8.
    const Case cases[] = {
        {0.0, 4}, {0.2, 4}, {0.29, 4}, {0.3, 8}, {0.5, 8}, {0.59, 8}, {0.6, 20}, {1.0, 20},
        {-0.5, 4},   // a negative fraction counts as 0
        {7.0, 255},  // a threshold beyond the total is never reached
    };
    for (const Case& c : cases) EXPECT_EQ(RealValue(h.GetValueAtFraction(c.x)), c.level) << c.x;
}

TEST(Hist8Bit, CountAboveIncludesTheLevelAndLeavesOut255) {
    const std::vector<uint8_t> bytes = LevelsOf<uint8_t>({{0, 1}, {3, 2}, {254, 4}, {255, 8}});
    OZO_1dHist1 h(bytes.data(), int64_t(bytes.size()));
    // Level 3 counts itself and 254, 2 + 4 = 6; the 8 pixels on 255 show in no answer.
    struct Case { int level; uint32_t count; };
    for (Case c : {Case{0, 7}, Case{1, 6}, Case{3, 6}, Case{4, 4}, Case{254, 4}, Case{255, 0}})
        EXPECT_EQ(h.CountAbove(uint8_t(c.level)), c.count) << c.level;
}

TEST(Hist8Bit, ListingsInLevelOrder) {
    const std::vector<uint8_t> bytes = {9, 2, 9, 255, 2, 9};
    OZO_1dHist1 h(bytes.data(), int64_t(bytes.size()));

    std::vector<HistogramEntry> entries{{-1.0, -1.0, 77}};  // appended after what is there
    h.AppendValueCounts(entries);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].count, 77u);
    const HistogramEntry expected[] = {{2, 0, 2}, {9, 0, 3}, {255, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i + 1].value, expected[i].value);
        EXPECT_EQ(entries[i + 1].secondValue, 0.0);
        EXPECT_EQ(entries[i + 1].count, expected[i].count);
    }

    // Filled with 99 so that a bin left unwritten cannot pass for a count of 0.
    std::vector<uint32_t> counts(h.GetBinCount(), 99);
    h.CopyCounts(counts.data());
    for (int L = 0; L < 256; ++L) EXPECT_EQ(counts[L], L == 2 ? 2u : L == 9 ? 3u : L == 255 ? 1u : 0u) << L;
    std::vector<PixelValue> values(h.GetBinCount());
    h.CopyValues(values.data());
    for (int L = 0; L < 256; ++L) {
        EXPECT_EQ(values[L].kind, VALUE_REAL);
        EXPECT_EQ(values[L].d1, L);
    }
}

TEST(Hist8Bit, MaskedCountsOnlySelectedPositionsAndTotalsWhatItCounted) {
    const std::vector<uint8_t> bytes = {5, 6, 7, 8, 9, 5, 5};
    // Any non-zero byte selects, 2 and 255 as well as 1. Three bytes are 5, but the last is masked
    // out, so 2 are counted.
    const std::vector<uint8_t> mask = {1, 0, 255, 0, 2, 1, 0};
    OZO_1dHist1 h(bytes.data(), mask.data(), int64_t(bytes.size()));
    EXPECT_EQ(h.CountAt(5), 2u);
    EXPECT_EQ(h.CountAt(6), 0u);
    EXPECT_EQ(h.CountAt(7), 1u);
    EXPECT_EQ(h.CountAt(9), 1u);
    EXPECT_EQ(h.GetTotalCount(), 4u);

    const std::vector<uint8_t> none(bytes.size(), 0);
    OZO_1dHist1 e(bytes.data(), none.data(), int64_t(bytes.size()));
    EXPECT_EQ(e.GetTotalCount(), 0u);
    // With nothing counted, the minimum lies above the maximum.
    EXPECT_EQ(RealValue(e.GetMinValue()), 255);
    EXPECT_EQ(RealValue(e.GetMaxValue()), 0);
    EXPECT_EQ(e.GetModeCount(), 0u);
}

TEST(Hist8Bit, EmptyConstructorHasAllBinsAndNoPixels) {
    OZO_1dHist1 h;
    EXPECT_EQ(h.GetBinCount(), 256u);  // CopyCounts always writes 256 numbers
    EXPECT_EQ(h.GetTotalCount(), 0u);
    for (int L = 0; L < 256; ++L) EXPECT_EQ(h.CountAt(uint8_t(L)), 0u);
}

TEST(Hist8Bit, LongRunsCountedExactly) {
    // Runs of one value and a length that is no multiple of the unrolled step.
    std::vector<uint8_t> bytes(100003);
    // 7 shares no factor with 256, so any 256 positions in a row after the run meet every level
    // once.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i < 50000 ? 17 : (i * 7) % 256);
    OZO_1dHist1 h(bytes.data(), int64_t(bytes.size()));
    std::vector<uint32_t> reference(256);
    for (uint8_t b : bytes) ++reference[b];
    for (int L = 0; L < 256; ++L) EXPECT_EQ(h.CountAt(uint8_t(L)), reference[L]) << L;
}

TEST(Hist8Bit, FractionCountTruncatesWithinRange) {
    struct Case { uint32_t total; double x; uint32_t t; };
    // 4000000000 x 2.0 is held at the largest uint32_t, and NaN gives 0. Converting either
    // straight from double would be undefined behaviour, so the range must be settled before the
    // conversion.
    const Case cases[] = {
        {10, 0.5, 5}, {10, 0.59, 5}, {7, 1.0, 7}, {10, -1.0, 0}, {10, 0.0, 0},
        {4000000000u, 2.0, 4294967295u}, {10, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FractionCount(c.total, c.x), c.t) << c.total << " " << c.x;
}
