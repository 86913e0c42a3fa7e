// The halving gives its threads blocks of at least a megabyte of source, so only images of a few
// megabytes are split: on those, one thread and all threads give the block means worked here.
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/resample.h"
#include "platform/parallel.h"
#include "tests/support/block_means.h"

using namespace OZOengine;
using ozotest::BlockMeans;

namespace {

template <class T>
void CheckSplitHalving(int h, int w, unsigned seed) {
    SCOPED_TRACE(std::to_string(h) + " x " + std::to_string(w) + ", " + std::to_string(sizeof(T)) + "-byte elements");
    std::mt19937 rng(seed);
    std::vector<T> source(size_t(h) * size_t(w));
    for (T& v : source) v = std::is_floating_point_v<T> ? T(double(rng() % 100001) / 7.0) : T(rng());
    std::vector<T> all(size_t(h / 2) * size_t(w / 2)), one(all.size());
    ASSERT_EQ(HalveKernel(source.data(), h, w, all.data()), 0);
    {
        ozo::ScopedThreadLimit serial(1);
        ASSERT_EQ(HalveKernel(source.data(), h, w, one.data()), 0);
    }
    EXPECT_EQ(all, BlockMeans(source, h, w));
    EXPECT_EQ(one, all);
}

// Odd sizes whose source holds two or more megabytes, so that at least two threads take part.
TEST(HalveThreads, SplitImagesGiveTheBlockMeansOnAnyThreadCount) {
    CheckSplitHalving<uint8_t>(1101, 2049, 1);
    CheckSplitHalving<uint8_t>(4097, 1025, 2);
    CheckSplitHalving<uint16_t>(1031, 1027, 3);
    CheckSplitHalving<float>(515, 1030, 4);
}

}  // namespace
