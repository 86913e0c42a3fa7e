// Numbering the runs of occupied histogram levels and of consecutive distinct values.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_runs.h"
#include "engine/statistics/hist_sorted.h"

using namespace OZOengine;

TEST(HistogramRuns, OccupiedLevelsAreNumberedFromLevelOne) {
    struct Case {
        const char* what;
        std::vector<uint32_t> counts;
        uint32_t runs;
        std::vector<uint8_t> table;
    };
    // Each table entry is the number of the run its level belongs to, or 0. In the first case
    // levels 1 and 2 form run 1, the gap at 3 and 4 ends it, and levels 5 and 6 form run 2.
    const Case cases[] = {
        {"level 0 is background even when occupied", {5, 1, 1, 0, 0, 2, 3}, 2, {0, 1, 1, 0, 0, 2, 2}},
        {"nothing but level 0", {9, 0, 0}, 0, {0, 0, 0}},
        {"empty", {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        {"every level", {0, 1, 1, 1}, 1, {0, 1, 1, 1}},
        {"every other level", {0, 1, 0, 1, 0, 1}, 3, {0, 1, 0, 2, 0, 3}},
    };
    for (const Case& c : cases) {
        // The filler 99 shows any entry left unwritten, since unoccupied levels must be set to 0
        // too.
        std::vector<uint8_t> table(c.counts.size(), 99);
        EXPECT_EQ(NumberOccupiedRuns(c.counts.data(), c.counts.size(), table.data()), c.runs) << c.what;
        EXPECT_EQ(table, c.table) << c.what;
    }
}

TEST(HistogramRuns, TheMostRunsFitTheTableEntries) {
    // Odd levels only: 128 runs of 256 levels in bytes, 32768 of 65536 levels in 16 bits.
    std::vector<uint32_t> counts(256);
    // A gap after each occupied level gives the most runs possible, and 128 still fits a byte.
    for (size_t L = 1; L < 256; L += 2) counts[L] = 1;
    std::vector<uint8_t> bytes(256);
    EXPECT_EQ(NumberOccupiedRuns(counts.data(), counts.size(), bytes.data()), 128u);
    EXPECT_EQ(bytes[255], 128);

    std::vector<uint16_t> levels;
    // The counter is wider than a level because a 16-bit one would wrap round before reaching
    // 65536 and never end the loop.
    for (uint32_t L = 1; L < 65536; L += 2) levels.push_back(uint16_t(L));
    OZO_1dHist2 h(levels.data(), int64_t(levels.size()));
    std::vector<uint16_t> table(size_t(h.MaxLevel()) + 1, 7);
    EXPECT_EQ(h.NumberLevelRuns(table.data()), 32768u);
    EXPECT_EQ(table[65535], 32768);
    EXPECT_EQ(table[65534], 0);
    EXPECT_EQ(table[0], 0);
}

TEST(HistogramRuns, SixteenBitRunsStopAtTheHighestLevel) {
    // Levels 3 and 4 form run 1, 900 and 901 run 2. The table needs only the highest level plus
    // one, 902 entries.
    const uint16_t levels[] = {900, 3, 4, 0, 901};
    OZO_1dHist2 h(levels, 5);
    std::vector<uint16_t> table(size_t(h.MaxLevel()) + 1, 7);
    ASSERT_EQ(table.size(), 902u);
    EXPECT_EQ(h.NumberLevelRuns(table.data()), 2u);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[3], 1);
    EXPECT_EQ(table[4], 1);
    EXPECT_EQ(table[5], 0);
    EXPECT_EQ(table[899], 0);
    EXPECT_EQ(table[900], 2);
    EXPECT_EQ(table[901], 2);
}

TEST(HistogramRuns, ConsecutiveDistinctValuesShareARun) {
    struct Case {
        const char* what;
        std::vector<uint32_t> pixels;
        uint32_t runs;
        std::vector<uint32_t> numbers;  // per distinct value, ascending
    };
    // Neighbours must differ by exactly 1. Of 0, 3, 4, 9 the value 0 stays background, 3 and 4
    // share run 1, and 9 opens run 2. Since 0 has no run, 1 cannot continue one.
    const Case cases[] = {
        {"0, 3-4, 9", {9, 0, 4, 3, 3}, 2, {0, 1, 1, 2}},
        {"1 after 0 opens a run", {0, 1, 2}, 1, {0, 1, 1}},
        {"only 0", {0, 0}, 0, {0}},
        {"top of the range", {4294967294u, 4294967295u, 7}, 2, {1, 2, 2}},
        {"nothing", {}, 0, {}},
    };
    for (const Case& c : cases) {
        OZO_UIntHst h(c.pixels.data(), int64_t(c.pixels.size()));
        std::vector<uint32_t> numbers(size_t(h.GetBinCount()));
        EXPECT_EQ(h.NumberValueRuns(numbers.data()), c.runs) << c.what;
        EXPECT_EQ(numbers, c.numbers) << c.what;
    }
}

TEST(HistogramRuns, PixelsBeyondTheTableLabelZero) {
    // Pixel 5 lies past the three entries, so it must get 0 without the table being read there.
    const uint16_t pixels[] = {0, 2, 5};
    const uint16_t table[] = {0, 1, 1};
    uint32_t labels[3] = {9, 9, 9};
    MapPixelsThroughTable(pixels, 3, table, 3, labels);
    EXPECT_EQ(labels[0], 0u);
    EXPECT_EQ(labels[1], 1u);
    EXPECT_EQ(labels[2], 0u);
}
