// The parallel fill against itself on one thread and against a linear scan of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/parallel.h"
#include "viewer/display_ops.h"

namespace {

// The slow reference for the parallel fill: the last entry from 1 to n - 2 not above v, with 0 and
// n - 1 for values beyond the table's ends.
int64_t ScanLevel(const LevelMap& map, double v) {
    const int64_t n = map.levels;
    if (v < map.table[1]) return 0;
    if (v > map.table[size_t(n - 1)]) return n - 1;
    int64_t level = 1;
    for (int64_t k = 1; k <= n - 2; ++k)
        if (map.table[size_t(k)] <= v) level = k;
    return level;
}

TEST(FillFromDoublesTest, OneThreadAndAllThreadsGiveTheSameBytes) {
    const int w = 301, h = 257;
    std::vector<double> plane(size_t(w) * h);
    std::mt19937_64 random(3);
    // Reaches past both ends of the table.
    std::uniform_real_distribution<double> spread(-10, 1100);
    for (double& v : plane) v = spread(random);
    std::vector<HistogramBin> bins(1000);
    for (size_t i = 0; i < bins.size(); ++i) bins[i] = {double(i), double(i) + 0.5};
    LevelMap map;
    BuildUniformLookup(map, bins);
    OZO_BMP serial(w, h, 8, false, 0), parallel(w, h, 8, false, 0);
    {
        // The limit holds only inside this block, so the second fill runs with the usual number of
        // threads.
        ozo::ScopedThreadLimit one(1);
        ASSERT_EQ(FillFromDoubles(serial, w, h, plane.data(), map), 0);
    }
    ASSERT_EQ(FillFromDoubles(parallel, w, h, plane.data(), map), 0);
    EXPECT_EQ(std::memcmp(serial.Pixels(), parallel.Pixels(), size_t(serial.Stride() * h)), 0);
    // A scan walks 254 entries per pixel, so only 7 x 28 = 196 pixels are checked this way; the
    // comparison above covers the rest.
    for (int r = 0; r < h; r += 37)
        for (int x = 0; x < w; x += 11)
            ASSERT_EQ(serial.StoredRow(h - 1 - r)[x], uint8_t(ScanLevel(map, plane[size_t(r) * w + x])));
}

}  // namespace
