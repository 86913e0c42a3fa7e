// The rank filter gives the same bits on one thread and on all threads.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/rank_filter.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

template <class T>
void OneEqualsAll(unsigned seed) {
    std::mt19937 rng(seed);
    const int h = 157, w = 61;
    std::vector<T> src(size_t(h * w));
    for (T& v : src) v = T(rng() % 4000) / T(3);
    // Signed zeros in both orders: a result's sign must not follow the split into threads.
    if constexpr (std::is_floating_point_v<T>) {
        for (size_t i = 0; i < src.size(); i += 3) src[i] = (i / 3) % 2 ? T(0) : -T(0);
    }
    std::vector<uint8_t> mask(49);
    EllipticWindowMask(mask.data(), 7, 7, 1, 0);
    for (int mode = 0; mode < 3; ++mode) {
        std::vector<T> one(src.size()), all(src.size());
        {
            ozo::ScopedThreadLimit limit(1);
            ASSERT_EQ(RankFilterKernel(src.data(), h, w, one.data(), mask.data(), 7, 7, mode), 0);
        }
        ASSERT_EQ(RankFilterKernel(src.data(), h, w, all.data(), mask.data(), 7, 7, mode), 0);
        EXPECT_EQ(one, all) << "mode " << mode;
        if (mode == 2) {
            for (size_t i = 0; i < src.size(); ++i)
                ASSERT_EQ(std::signbit(double(one[i])), std::signbit(double(all[i]))) << i;
        }
    }
}

}  // namespace

TEST(RankFilterThreads, OneThreadEqualsAllThreads) {
    OneEqualsAll<uint8_t>(1);
    OneEqualsAll<uint16_t>(2);
    OneEqualsAll<uint32_t>(3);
    OneEqualsAll<float>(4);
    OneEqualsAll<double>(5);
}

TEST(RankFilterThreads, Median8BitSameOnOneTwoAndEightThreads) {
    // Many tiles of column histograms: the split over threads must not show in the bits, and the
    // result equals the 16-bit median of the same values.
    std::mt19937 rng(6);
    const int h = 333, w = 1201;
    std::vector<uint8_t> src(size_t(h) * w);
    for (uint8_t& v : src) v = uint8_t(rng() % 7 ? rng() : 200);
    const std::vector<uint16_t> wide(src.begin(), src.end());
    for (int k : {7, 15, 16}) {
        for (bool circular : {false, true}) {
            std::vector<uint8_t> mask(size_t(k * k), 1);
            if (circular) EllipticWindowMask(mask.data(), k, k, 1, 0);
            std::vector<uint16_t> expected(wide.size());
            ASSERT_EQ(RankFilterKernel(wide.data(), h, w, expected.data(), mask.data(), k, k, 2), 0);
            for (int threads : {1, 2, 8}) {
                ozo::ScopedThreadLimit limit(threads);
                std::vector<uint8_t> dst(src.size());
                ASSERT_EQ(RankFilterKernel(src.data(), h, w, dst.data(), mask.data(), k, k, 2), 0);
                EXPECT_TRUE(std::equal(dst.begin(), dst.end(), expected.begin()))
                    << "k " << k << (circular ? " circular" : " square") << ", " << threads << " threads";
            }
        }
    }
}

TEST(RankFilterThreads, Median8BitSmallSquaresSameOnOneTwoAndEightThreads) {
    // The 3 x 3 and 5 x 5 networks split rows over threads; the bits must not show it.
    std::mt19937 rng(7);
    const int h = 301, w = 777;
    std::vector<uint8_t> src(size_t(h) * w);
    for (uint8_t& v : src) v = uint8_t(rng() % 5 ? rng() : 255 * (rng() % 2));
    for (int k : {3, 5}) {
        const std::vector<uint8_t> mask(size_t(k * k), 1);
        std::vector<uint8_t> one(src.size());
        {
            ozo::ScopedThreadLimit limit(1);
            ASSERT_EQ(RankFilterKernel(src.data(), h, w, one.data(), mask.data(), k, k, 2), 0);
        }
        for (int threads : {2, 8}) {
            ozo::ScopedThreadLimit limit(threads);
            std::vector<uint8_t> dst(src.size());
            ASSERT_EQ(RankFilterKernel(src.data(), h, w, dst.data(), mask.data(), k, k, 2), 0);
            EXPECT_EQ(dst, one) << "k " << k << ", " << threads << " threads";
        }
    }
}
