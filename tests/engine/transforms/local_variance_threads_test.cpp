// Local variance and NSSD give the same bits on one thread, on three and on all: columns shared out
// in blocks, the padded copy and the scan for non-finite values split over threads.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/local_variance.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Runs LocalVarianceKernel on one random plane for each radius and mode, first without a limit,
// then limited to one and to three threads, and compares the outputs byte for byte. The three
// tests at the end pick the pixel type and say whether an infinity is planted. The generator's
// seed is fixed, so each run of a test sees the same plane.
template <class T>
void SameOnAnyThreadCount(bool nonFinite) {
    const int h = 211, w = 1337;
    std::mt19937 rng(9);
    std::vector<T> p(size_t(h) * w);
    // Sevenths have no exact binary form, so floating sums round and a changed order of additions
    // can show in the bits; bytes stay whole, 0 to 255.
    for (T& v : p) v = T(rng() % 256) / T(std::is_floating_point_v<T> ? 7 : 1);
    if constexpr (std::is_floating_point_v<T>) {
        if (nonFinite) p[size_t(100) * w + 900] = std::numeric_limits<T>::infinity();
    }
    for (int r : {3, 20}) {
        for (int mode : {0, 1}) {
            std::vector<T> all(p.size()), one(p.size()), three(p.size());
            ASSERT_EQ(LocalVarianceKernel(p.data(), h, w, r, all.data(), mode), 0);
            {
                ozo::ScopedThreadLimit limit(1);
                ASSERT_EQ(LocalVarianceKernel(p.data(), h, w, r, one.data(), mode), 0);
            }
            {
                ozo::ScopedThreadLimit limit(3);
                ASSERT_EQ(LocalVarianceKernel(p.data(), h, w, r, three.data(), mode), 0);
            }
            // Bytes are compared because a NaN, which inf - inf yields, never equals itself under
            // ==.
            EXPECT_EQ(std::memcmp(one.data(), all.data(), sizeof(T) * one.size()), 0) << "r " << r << " mode " << mode;
            EXPECT_EQ(std::memcmp(one.data(), three.data(), sizeof(T) * one.size()), 0) << "r " << r << " mode " << mode;
        }
    }
}

}  // namespace

TEST(LocalVarianceThreads, BytesSameOnAnyThreadCount) { SameOnAnyThreadCount<uint8_t>(false); }
TEST(LocalVarianceThreads, FloatsSameOnAnyThreadCount) { SameOnAnyThreadCount<float>(false); }
TEST(LocalVarianceThreads, FloatsWithAnInfinitySameOnAnyThreadCount) { SameOnAnyThreadCount<float>(true); }

