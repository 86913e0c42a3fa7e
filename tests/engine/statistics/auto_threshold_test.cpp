// The maximum between-class variance and IsoData thresholds on small histograms worked out by
// hand, Otsu against a brute-force search of w0 w1 (mu0 - mu1)^2, and the SIS threshold of small
// planes.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/statistics/auto_threshold.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/sis_threshold.h"

using namespace OZOengine;

namespace {

// The level of largest w0 w1 (mu0 - mu1)^2 over all splits "<= t | > t", each computed afresh
// from the counts; the lowest of the (near-)equal best ones.
int BruteForceOtsu(const std::vector<uint32_t>& counts) {
    double total = 0, weighted = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        total += counts[i];
        weighted += double(i) * counts[i];
    }
    double best = -1;
    int level = 0;
    for (size_t t = 0; t + 1 < counts.size(); ++t) {
        double n0 = 0, s0 = 0;
        for (size_t i = 0; i <= t; ++i) {
            n0 += counts[i];
            s0 += double(i) * counts[i];
        }
        const double n1 = total - n0;
        if (n0 == 0 || n1 == 0) continue;
        const double w0 = n0 / total, w1 = n1 / total;
        const double d = s0 / n0 - (weighted - s0) / n1;
        const double v = w0 * w1 * d * d;
        if (v > best * (1 + 1e-12)) {
            best = v;
            level = int(t);
        }
    }
    return level;
}

TEST(BcvThresholdTest, HandMadeHistograms) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint32_t>> levels;
        int expected;
    };
    const Case cases[] = {
        {"half 10, half 200: the lowest level of the plateau", {{10, 50}, {200, 50}}, 10},
        {"one level: no split", {{77, 100}}, 0},
        {"empty", {}, 0},
        {"1, 2 | 9, 10", {{1, 5}, {2, 5}, {9, 5}, {10, 5}}, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        for (auto [level, count] : c.levels) bytes.insert(bytes.end(), count, uint8_t(level));
        const OZO_1dHist1 h(bytes.data(), int64_t(bytes.size()));
        EXPECT_EQ(h.FindBcvThreshold(), c.expected) << c.name;
        std::vector<uint16_t> words(bytes.begin(), bytes.end());
        const OZO_1dHist2 h2(words.data(), int64_t(words.size()));
        EXPECT_EQ(h2.FindBcvThreshold(), c.expected) << c.name;
    }
}

TEST(BcvThresholdTest, RandomBimodalImagesMatchBruteForce) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 6; ++trial) {
        const bool wide = trial % 2 == 1;
        const double top = wide ? 4000.0 : 250.0;
        std::normal_distribution<double> dark(top * 0.25, top * 0.05), bright(top * 0.7, top * 0.08);
        std::vector<uint16_t> pixels(20000);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const double v = (i % 3 == 0 ? bright : dark)(random);
            pixels[i] = uint16_t(std::clamp(v, 0.0, top));
        }
        std::vector<uint32_t> counts(size_t(top) + 1, 0);
        for (uint16_t p : pixels) ++counts[p];
        while (counts.size() > 1 && counts.back() == 0) counts.pop_back();
        const int expected = BruteForceOtsu(counts);
        if (wide) {
            const OZO_1dHist2 h(pixels.data(), int64_t(pixels.size()));
            EXPECT_EQ(h.FindBcvThreshold(), expected) << trial;
        } else {
            std::vector<uint8_t> bytes(pixels.begin(), pixels.end());
            const OZO_1dHist1 h(bytes.data(), int64_t(bytes.size()));
            EXPECT_EQ(h.FindBcvThreshold(), expected) << trial;
        }
        // The sorted kinds search the same splits over the distinct values.
        std::vector<uint32_t> values(pixels.begin(), pixels.end());
        const OZO_UIntHst u(values.data(), int64_t(values.size()));
        EXPECT_EQ(u.FindBcvThreshold(), double(expected)) << trial;
    }
}

TEST(BcvThresholdTest, SortedKindsOnTwoValues) {
    const std::vector<double> d = {-2.5, -2.5, 7.0, 7.0, 7.0};
    EXPECT_EQ(OZO_DblHst(d.data(), 5).FindBcvThreshold(), -2.5);
    const std::vector<float> f = {1.5f, 1.5f, 9.0f};
    EXPECT_EQ(OZO_FltHst(f.data(), 3).FindBcvThreshold(), 1.5);
    const std::vector<float> one = {4.0f, 4.0f};
    EXPECT_EQ(OZO_FltHst(one.data(), 2).FindBcvThreshold(), 0.0);
}

TEST(IsoDataThresholdTest, HandMadeCounts) {
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        double expected;
    };
    // 2, 2 at 3 and 3 at 8 (ends ignored): lo(3) = 3, hi(3) = (6 + 24) / 5 = 6 -> mid 4.5 < 3? no;
    // at 8: lo = 30/5 = 6, hi = 8, mid 7 < 8 -> 8.
    std::vector<uint32_t> twoPeaks(10, 0);
    twoPeaks[3] = 2;
    twoPeaks[8] = 3;
    // The peak at 4 (100) is clipped to 1.5 x 10 = 15: lo(4) = 4, hi(4) = (60 + 60) / 25 = 4.8,
    // mid 4.4 > 4; at 6: lo = 4.8, hi = 6, mid 5.4 < 6 -> 6.
    std::vector<uint32_t> clipped(10, 0);
    clipped[4] = 100;
    clipped[6] = 10;
    std::vector<uint32_t> ends(256, 0);
    ends[0] = 5;
    ends[255] = 5;
    std::vector<uint32_t> one(256, 0);
    one[77] = 9;
    const Case cases[] = {
        {"two peaks", twoPeaks, 8},
        {"dominant peak clipped", clipped, 6},
        {"only the end bins: nothing, T = 0", ends, 0},
        {"one level", one, 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsoDataWithClippedMode(c.counts.data(), int(c.counts.size()), nullptr, nullptr), c.expected)
            << c.name;
    }
    // The two means at the chosen level come back; the work array loses its end bins.
    double below = 0, above = 0;
    std::vector<uint32_t> work = twoPeaks;
    EXPECT_EQ(IsoDataLevel(work.data(), int(work.size()), &below, &above), 8);
    EXPECT_DOUBLE_EQ(below, 6.0);
    EXPECT_DOUBLE_EQ(above, 8.0);
}

TEST(IsoDataThresholdTest, HistogramsOfImages) {
    const std::vector<uint8_t> blackWhite = {0, 0, 255, 255, 0, 255};
    EXPECT_EQ(OZO_1dHist1(blackWhite.data(), 6).FindIsoDataThreshold(), 0.0);
    const std::vector<uint8_t> flat(12, 130);
    EXPECT_EQ(OZO_1dHist1(flat.data(), 12).FindIsoDataThreshold(), 130.0);
    // 16-bit: the highest level's bin is the last of the array and is ignored, 100 at 3 and 3 at 5:
    // levels 3 and 5 remain, 3 is clipped to... only one other count (3), 2 x 3 < 100 -> 4;
    // lo(3) = 3, hi(3) = (12 + 15) / 7 = 3.86, mid 3.43 > 3; at 5: lo 3.86, hi 5, mid 4.43 < 5 -> 5.
    std::vector<uint16_t> words(100, 3);
    words.insert(words.end(), 3, 5);
    words.push_back(9);
    EXPECT_EQ(OZO_1dHist2(words.data(), int64_t(words.size())).FindIsoDataThreshold(), 5.0);
    // Only 3 and the highest level: nothing left but 3 -> j = i = 3.
    std::vector<uint16_t> pair = {3, 3, 9};
    EXPECT_EQ(OZO_1dHist2(pair.data(), 3).FindIsoDataThreshold(), 3.0);
}

TEST(IsoDataThresholdTest, SortedKinds) {
    const std::vector<uint32_t> two = {3, 3, 7};
    EXPECT_EQ(OZO_UIntHst(two.data(), 3).FindIsoDataThreshold(), 5.0);
    const std::vector<double> one = {2.5, 2.5};
    EXPECT_EQ(OZO_DblHst(one.data(), 2).FindIsoDataThreshold(), 2.5);
    // 1 | 2 x2, 4 x2, 10 x2 | 20: lo(2) = 2, hi(2) = 32 / 6, mid 3.67 > 2; lo(4) = 3, hi(4) = 7,
    // mid 5 > 4; lo(10) = 32 / 6, hi = 10, mid 7.67 < 10 -> 10.
    const std::vector<float> f = {1, 2, 2, 4, 4, 10, 10, 20};
    EXPECT_EQ(OZO_FltHst(f.data(), int64_t(f.size())).FindIsoDataThreshold(), 10.0);
}

TEST(SisThresholdTest, EdgeCases) {
    const int h = 4, w = 8;
    double t = -1;
    // Constant: no gradient, T is the constant for integers, the largest value for real pixels.
    const std::vector<uint8_t> flat(size_t(h) * w, 42);
    ASSERT_EQ(SisThreshold(flat.data(), h, w, &t), 0);
    EXPECT_EQ(t, 42.0);
    const std::vector<double> flatD(size_t(h) * w, 42.0);
    ASSERT_EQ(SisThreshold(flatD.data(), h, w, &t), 0);
    EXPECT_EQ(t, std::numeric_limits<double>::max());
    const std::vector<float> flatF(size_t(h) * w, 42.0f);
    ASSERT_EQ(SisThreshold(flatF.data(), h, w, &t), 0);
    EXPECT_EQ(t, double(std::numeric_limits<float>::max()));
    // Vertical stripes 0, 100: every central difference is 0, T = (0 + 100) / 2.
    std::vector<uint16_t> stripes(size_t(h) * w);
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % w) % 2 ? 100 : 0;
    ASSERT_EQ(SisThreshold(stripes.data(), h, w, &t), 0);
    EXPECT_EQ(t, 50.0);
    // 5 wide: 3001.
    EXPECT_EQ(SisThreshold(flat.data(), 4, 5, &t), ST_SEPARABLE_KERNEL_TOO_WIDE);
}

TEST(SisThresholdTest, WeightedMeanOfAStep) {
    // Rows 0 0 0 10 10 10 (x 3 rows): gx = I(x-1) - I(x+1) is -10 at x = 2 and 3, 0 elsewhere;
    // weights 10 at values 0 and 10 -> T = (0 + 100) x 3 / (20 x 3) = 5.
    const std::vector<uint32_t> step = {0, 0, 0, 10, 10, 10, 0, 0, 0, 10, 10, 10, 0, 0, 0, 10, 10, 10};
    double t = 0;
    ASSERT_EQ(SisThreshold(step.data(), 3, 6, &t), 0);
    EXPECT_EQ(t, 5.0);
    const std::vector<float> stepF(step.begin(), step.end());
    ASSERT_EQ(SisThreshold(stepF.data(), 3, 6, &t), 0);
    EXPECT_EQ(t, 5.0);
}

}  // namespace
