// The channel-pair table filled by blocks of pixels in parallel equals the one-by-one fill in pixel
// order, the cell that first reached the largest count included, on any thread count.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/statistics/hist_2d.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// The definition, one pixel at a time.
void AddInOrder(OZO_2dHist1& t, const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    for (size_t i = 0; i < first.size(); ++i) {
        const uint8_t u = first[i], v = second[i];
        uint32_t& c = t.counts[size_t(v) * 256 + u];
        if (c == 0) ++t.occupiedCells;
        if (++c > t.largestCount) {
            t.largestCount = c;
            t.largestFirst = u;
            t.largestSecond = v;
        }
        t.firstMin = std::min(t.firstMin, u);
        t.firstMax = std::max(t.firstMax, u);
        t.secondMin = std::min(t.secondMin, v);
        t.secondMax = std::max(t.secondMax, v);
    }
}

void ExpectSame(const OZO_2dHist1& got, const OZO_2dHist1& want) {
    EXPECT_EQ(got.counts, want.counts);
    EXPECT_EQ(got.occupiedCells, want.occupiedCells);
    EXPECT_EQ(got.largestCount, want.largestCount);
    EXPECT_EQ(got.largestFirst, want.largestFirst);
    EXPECT_EQ(got.largestSecond, want.largestSecond);
    EXPECT_EQ(got.firstMin, want.firstMin);
    EXPECT_EQ(got.firstMax, want.firstMax);
    EXPECT_EQ(got.secondMin, want.secondMin);
    EXPECT_EQ(got.secondMax, want.secondMax);
}

struct Pairs {
    std::vector<uint8_t> first, second;
    void Add(int u, int v, int times = 1) {
        for (int k = 0; k < times; ++k) {
            first.push_back(uint8_t(u));
            second.push_back(uint8_t(v));
        }
    }
};

// 4 blocks of 65536 on four threads: cells of at most 4 filler pixels each around planted runs.
// Cell (1, 1) gets 10 in block 0 and 20 in block 2; (2, 2) all 30 in block 1, as does (3, 3) but
// its 30th comes later; so (2, 2) first reaches 30.
Pairs PlantedRuns() {
    Pairs p;
    int filler = 0;
    auto fill = [&](size_t upTo) {
        while (p.first.size() < upTo) {
            const int cell = 1024 + filler++ % 60000;
            p.Add(cell % 256, cell / 256);
        }
    };
    p.Add(1, 1, 10);
    fill(65536);
    p.Add(3, 3, 29);
    p.Add(2, 2, 30);
    p.Add(3, 3, 1);
    fill(2 * 65536);
    fill(2 * 65536 + 100);
    p.Add(1, 1, 20);
    fill(4 * 65536);
    return p;
}

Pairs RandomPairs(unsigned seed, int64_t n, int levels) {
    std::mt19937 random(seed);
    Pairs p;
    for (int64_t i = 0; i < n; ++i) p.Add(int(random() % unsigned(levels)) * 7 + 3, int(random() % unsigned(levels)) * 5);
    return p;
}

TEST(Hist2dAccumulateThreads, EqualsThePixelOrderFill) {
    const Pairs cases[] = {PlantedRuns(), RandomPairs(1, 5 * 65536 + 123, 4), RandomPairs(2, 3 * 65536 + 7, 40),
                           RandomPairs(3, 9 * 65536, 1)};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Pairs& p = cases[k];
        // The pixel-order fills, once and then a second onto the counts already there, do not
        // depend on the thread count.
        OZO_2dHist1 wantOnce;
        AddInOrder(wantOnce, p.first, p.second);
        OZO_2dHist1 wantTwice = wantOnce;
        AddInOrder(wantTwice, p.second, p.first);
        for (int threads : {1, 2, 3, 4, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << "case " << k << " threads " << threads);
            OZO_2dHist1 got;
            ozo::ScopedThreadLimit limit(threads);
            Accumulate2dHistogram(got, p.first.data(), p.second.data(), int64_t(p.first.size()));
            ExpectSame(got, wantOnce);
            Accumulate2dHistogram(got, p.second.data(), p.first.data(), int64_t(p.first.size()));
            ExpectSame(got, wantTwice);
        }
    }
    // Planted: (2, 2) reaches 30 first.
    OZO_2dHist1 planted;
    ozo::ScopedThreadLimit limit(4);
    Accumulate2dHistogram(planted, cases[0].first.data(), cases[0].second.data(), int64_t(cases[0].first.size()));
    EXPECT_EQ(planted.largestCount, 30u);
    EXPECT_EQ(planted.largestFirst, 2);
    EXPECT_EQ(planted.largestSecond, 2);
}

TEST(Hist2dAccumulateThreads, SmallerNewCountsKeepTheOldLargest) {
    // A table whose largest count no cell of the new fill passes.
    const Pairs p = RandomPairs(4, 4 * 65536, 200);
    OZO_2dHist1 got;
    got.counts[7] = 1000000;
    got.largestCount = 1000000;
    got.largestFirst = 7;
    got.occupiedCells = 1;
    OZO_2dHist1 want = got;
    AddInOrder(want, p.first, p.second);
    Accumulate2dHistogram(got, p.first.data(), p.second.data(), int64_t(p.first.size()));
    ExpectSame(got, want);
    EXPECT_EQ(got.largestCount, 1000000u);
}

}  // namespace
