// Large 16-bit arrays are counted in chunks on every thread: the histogram must be the one counted
// here level by level, and the same on one thread and on all, whatever the spread of the levels.
#include "engine/statistics/hist_16bit.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/parallel.h"

using namespace OZOengine;

TEST(Hist16BitThreads, ChunkedCountsEqualTheLevelsCountedByHand) {
    std::mt19937 rng(43);
    // Above the size counted on threads, an odd length so that the last chunk is partial.
    const int64_t n = (int64_t(1) << 21) + 12345;
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        std::vector<uint16_t> levels(size_t(n), 0);
        for (uint16_t& v : levels)
            v = kind == 0 ? uint16_t(rng()) : kind == 1 ? uint16_t(700 + rng() % 50) : uint16_t(rng() % 3 ? 0 : 65535);
        if (kind == 1) levels[size_t(n - 1)] = 4000;  // the highest level in the last, partial chunk
        std::vector<uint32_t> expected(65536, 0);
        for (uint16_t v : levels) ++expected[v];
        const OZO_1dHist2 all(levels.data(), n);
        ozo::ScopedThreadLimit one(1);
        const OZO_1dHist2 serial(levels.data(), n);
        ASSERT_EQ(all.MaxLevel(), serial.MaxLevel());
        ASSERT_EQ(all.MinLevel(), serial.MinLevel());
        EXPECT_EQ(all.GetBinCount(), serial.GetBinCount());
        EXPECT_EQ(all.GetTotalCount(), uint32_t(n));
        for (int level = 0; level < 65536; ++level) {
            ASSERT_EQ(all.CountAt(uint16_t(level)), expected[size_t(level)]) << level;
            ASSERT_EQ(serial.CountAt(uint16_t(level)), expected[size_t(level)]) << level;
        }
    }
}
