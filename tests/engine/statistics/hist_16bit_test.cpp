/*
 * Checks a histogram of 16-bit levels built from a plain array, with or without a byte mask. Small
 * hand-counted lists pin down the mode, the range, the cumulative queries and the listings, and
 * random data is compared with a std::map or a linear search. The counts are complete after
 * construction, but looking up a level's index also needs BuildLevelList to be called first. An
 * empty selection is a valid histogram with its own fixed answers.
 */
#include "engine/statistics/hist_16bit.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/support/histograms.h"

using namespace OZOengine;
using ozotest::LevelsOf;
using ozotest::RealValue;

// The highest occupied level takes no part in the search for the mode unless it is the only one.
// Of levels 3 (10 times) and 900 (100 times) the mode is 3. Equal counts go to the lowest level.
TEST(Hist16Bit, ModeLeavesOutTheHighestLevel) {
    struct Case {
        const char* name;
        std::vector<uint16_t> levels;
        uint32_t modeCount;
        double mode;
    };
    const Case cases[] = {
        {"maximum not considered", LevelsOf<uint16_t>({{3, 10}, {900, 100}}), 10, 3},
        {"one level", LevelsOf<uint16_t>({{4321, 17}}), 17, 4321},
        {"lowest of equal counts", LevelsOf<uint16_t>({{5, 4}, {6, 1}, {70, 4}, {80, 1}}), 4, 5},
        {"level 0 counts", LevelsOf<uint16_t>({{0, 9}, {1, 2}, {65535, 1}}), 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OZO_1dHist2 h(c.levels.data(), int64_t(c.levels.size()));
        EXPECT_EQ(h.GetModeCount(), c.modeCount);
        EXPECT_EQ(RealValue(h.GetModeValue()), c.mode);
    }
}

TEST(Hist16Bit, RangeBinsAndQueries) {
    // 2 at 10, 3 at 300, 5 at 40000: counts sized by the maximum, bins are the occupied levels.
    const std::vector<uint16_t> levels = LevelsOf<uint16_t>({{300, 3}, {40000, 5}, {10, 2}});
    OZO_1dHist2 h(levels.data(), int64_t(levels.size()));
    EXPECT_EQ(h.MinLevel(), 10);
    EXPECT_EQ(h.MaxLevel(), 40000);
    EXPECT_EQ(RealValue(h.GetMinValue()), 10);
    EXPECT_EQ(RealValue(h.GetMaxValue()), 40000);
    EXPECT_EQ(h.GetBinCount(), 3u);
    EXPECT_EQ(h.GetTotalCount(), 10u);
    EXPECT_EQ(h.CountAt(300), 3u);
    // The counts reach only up to the maximum of 40000, so a level beyond it has to be answered
    // with 0 and not read from the table.
    EXPECT_EQ(h.CountAt(65535), 0u);

    struct CountCase { uint32_t n; double level; };
    // The answer is the first level whose running total exceeds n, as if n were a position counted
    // from 0 in the sorted pixels. The totals here are 2, 5 and 10, so n = 1 still gives 10 and n
    // = 2 gives 300. An n past the end gives the highest level.
    for (CountCase c : {CountCase{0, 10}, CountCase{1, 10}, CountCase{2, 300}, CountCase{4, 300},
                        CountCase{5, 40000}, CountCase{100, 40000}})
        EXPECT_EQ(RealValue(h.GetValueAtCount(c.n)), c.level) << c.n;
    struct FractionCase { double x; double level; };
    // Here the running total only has to reach the fraction of all pixels. 0.2 of 10 is 2, which
    // level 10 already reaches, whereas a count of 2 above moves on to 300.
    for (FractionCase c : {FractionCase{0.0, 10}, FractionCase{0.2, 10}, FractionCase{0.3, 300},
                           FractionCase{0.5, 300}, FractionCase{0.6, 40000}, FractionCase{1.0, 40000}})
        EXPECT_EQ(RealValue(h.GetValueAtFraction(c.x)), c.level) << c.x;

    struct AboveCase { int level; uint32_t count; };
    // The sum includes the given level itself but leaves out the highest occupied one. From 10 it
    // is 2 + 3 = 5, from 11 it is 3, and above 300 nothing remains, though 40000 holds five
    // pixels.
    for (AboveCase c : {AboveCase{0, 5}, AboveCase{10, 5}, AboveCase{11, 3}, AboveCase{300, 3},
                        AboveCase{301, 0}, AboveCase{40000, 0}, AboveCase{65535, 0}})
        EXPECT_EQ(h.CountAbove(uint16_t(c.level)), c.count) << c.level;
}

TEST(Hist16Bit, ListingsHoldOnlyOccupiedLevelsAscending) {
    const std::vector<uint16_t> levels = {700, 3, 700, 65535, 3, 700};
    OZO_1dHist2 h(levels.data(), int64_t(levels.size()));
    ASSERT_EQ(h.GetBinCount(), 3u);
    // CopyCounts and CopyValues write one element per occupied level, so the caller sizes both
    // buffers by GetBinCount.
    std::vector<uint32_t> counts(h.GetBinCount());
    h.CopyCounts(counts.data());
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 3, 1}));
    std::vector<PixelValue> values(h.GetBinCount());
    h.CopyValues(values.data());
    EXPECT_EQ(values[0].d1, 3);
    EXPECT_EQ(values[1].d1, 700);
    EXPECT_EQ(values[2].d1, 65535);
    std::vector<HistogramEntry> entries;
    h.AppendValueCounts(entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].value, 3);
    EXPECT_EQ(entries[0].count, 2u);
    EXPECT_EQ(entries[2].value, 65535);
    EXPECT_EQ(entries[2].count, 1u);
}

TEST(Hist16Bit, EmptyMaskGivesEmptyHistogram) {
    const std::vector<uint16_t> levels = {5, 6, 7};
    const std::vector<uint8_t> mask = {0, 0, 0};
    // Nothing is selected, so the range stays inverted, with the minimum at 65535 and the maximum
    // at 0. A caller can recognise an empty histogram by that or by a total of 0.
    OZO_1dHist2 h(levels.data(), mask.data(), 3);
    EXPECT_EQ(h.MaxLevel(), 0);
    EXPECT_EQ(h.MinLevel(), 65535);
    EXPECT_EQ(RealValue(h.GetMaxValue()), 0);
    EXPECT_EQ(RealValue(h.GetMinValue()), 65535);
    EXPECT_EQ(h.GetBinCount(), 0u);
    EXPECT_EQ(h.GetTotalCount(), 0u);
    EXPECT_EQ(h.GetModeCount(), 0u);
    std::vector<HistogramEntry> entries;
    h.AppendValueCounts(entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(h.CountAbove(0), 0u);
}

TEST(Hist16Bit, MaskedRangeComesFromSelectedPositionsOnly) {
    const std::vector<uint16_t> levels = {60000, 8, 9, 1, 8};
    // Any non-zero mask byte selects its position once; the 7 does not count seven times. The
    // unselected 60000 and 1 would widen the range at both ends if the mask were applied only to
    // the counts.
    const std::vector<uint8_t> mask = {0, 1, 7, 0, 1};
    OZO_1dHist2 h(levels.data(), mask.data(), 5);
    EXPECT_EQ(h.MinLevel(), 8);
    EXPECT_EQ(h.MaxLevel(), 9);
    EXPECT_EQ(h.GetTotalCount(), 3u);
    EXPECT_EQ(h.CountAt(8), 2u);
    EXPECT_EQ(h.GetBinCount(), 2u);
}

TEST(Hist16Bit, FindLevelIndexBisectsTheOccupiedLevels) {
    const std::vector<uint16_t> levels = {2, 5, 5, 9};
    OZO_1dHist2 h(levels.data(), 4);
    // Before the list is built the index is 0 for any level, so this 0 does not mean that 5 is the
    // first occupied level. Its real index is 1.
    EXPECT_EQ(h.FindLevelIndex(5), 0u);  // no list yet
    EXPECT_FALSE(h.HasLevelList());
    h.BuildLevelList();
    ASSERT_EQ(h.LevelList(), (std::vector<uint16_t>{2, 5, 9}));
    struct Case { int level; uint32_t index; };
    // The result is the index of the last occupied level at or below the one asked for. Levels
    // under the lowest give 0 as well, the same answer as the lowest itself.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{5, 1}, Case{6, 1}, Case{8, 1},
                   Case{9, 2}, Case{12, 2}, Case{65535, 2}})
        EXPECT_EQ(h.FindLevelIndex(uint16_t(c.level)), c.index) << c.level;
    h.BuildLevelList();  // a second call keeps the list
    EXPECT_EQ(h.LevelList().size(), 3u);
}

TEST(Hist16Bit, FindLevelIndexMatchesLinearSearchOnRandomLists) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        // The length runs from 1 to 300, so the list always has at least one entry.
        std::vector<uint16_t> levels(1 + rng() % 300);
        for (auto& v : levels) v = uint16_t(rng() % 2000);
        OZO_1dHist2 h(levels.data(), int64_t(levels.size()));
        h.BuildLevelList();
        const std::vector<uint16_t>& list = h.LevelList();
        // Levels stay below 2000, so the last hundred probes lie above every occupied level.
        for (int level = 0; level < 2100; ++level) {
            uint32_t expected = 0;  // the last occupied level at or below, else 0
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] <= level) expected = uint32_t(i);
            ASSERT_EQ(h.FindLevelIndex(uint16_t(level)), expected) << level;
        }
    }
}

TEST(Hist16Bit, CountsMatchReferenceOnRandomLevels) {
    std::mt19937 rng(3);
    std::vector<uint16_t> levels(100001);
    std::vector<uint8_t> mask(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i] = uint16_t(i % 1000 < 400 ? 1234 : rng() % 5000);  // long runs of one level too
        // Mask bytes are 0, 1 or 2, so about a third of the positions drop out and the selected
        // ones do not all carry the same value.
        mask[i] = uint8_t(rng() % 3);
    }
    std::map<uint16_t, uint32_t> all, selected;
    for (size_t i = 0; i < levels.size(); ++i) {
        ++all[levels[i]];
        if (mask[i]) ++selected[levels[i]];
    }
    struct Case { const uint8_t* mask; const std::map<uint16_t, uint32_t>* reference; };
    for (Case c : {Case{nullptr, &all}, Case{mask.data(), &selected}}) {
        auto h = c.mask ? OZO_1dHist2(levels.data(), c.mask, int64_t(levels.size()))
                        : OZO_1dHist2(levels.data(), int64_t(levels.size()));
        std::vector<HistogramEntry> entries;
        h.AppendValueCounts(entries);
        // The sizes must agree before the loop, because it indexes entries by the position in the
        // reference. A std::map runs in ascending order of its keys, the order the listing has to
        // have.
        ASSERT_EQ(entries.size(), c.reference->size());
        uint64_t total = 0;
        size_t i = 0;
        for (auto [level, count] : *c.reference) {
            EXPECT_EQ(entries[i].value, level);
            EXPECT_EQ(entries[i].count, count);
            total += count;
            ++i;
        }
        EXPECT_EQ(h.GetTotalCount(), total);
        EXPECT_EQ(h.MinLevel(), c.reference->begin()->first);
        EXPECT_EQ(h.MaxLevel(), c.reference->rbegin()->first);
    }
}
