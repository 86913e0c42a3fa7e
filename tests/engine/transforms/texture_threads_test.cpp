// Variance, NSSD, deviation trend and texture directionality: one thread and all threads give the
// same bits.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/deviation_trend.h"
#include "engine/transforms/local_variance.h"
#include "engine/transforms/texture_directionality.h"
#include "platform/parallel.h"
#include "tests/engine/transforms/texture_oracles.h"

using namespace OZOengine;

namespace {

template <class T>
class TextureThreads : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(TextureThreads, Types);

template <class Out, class Run>
void ExpectSameOnAnyThreadCount(size_t size, Run&& run) {
    std::vector<Out> one(size), all(size);
    {
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(run(one.data()), 0);
    }
    ASSERT_EQ(run(all.data()), 0);
    EXPECT_EQ(one, all);
}

TYPED_TEST(TextureThreads, OneThreadEqualsAllThreads) {
    using T = TypeParam;
    // Wide enough for several column blocks, high enough for several row blocks.
    const int h = 70, w = 300;
    const auto p = texturetest::RandomPlane<T>(h, w, 7, 0, 200);
    for (int mode = 0; mode <= 1; ++mode)
        ExpectSameOnAnyThreadCount<T>(p.size(), [&](T* out) { return LocalVarianceKernel(p.data(), h, w, 6, out, mode); });
    ExpectSameOnAnyThreadCount<TrendPrecision<T>>(
        p.size(), [&](TrendPrecision<T>* out) { return DeviationTrendKernel(p.data(), h, w, 4, out); });
    ExpectSameOnAnyThreadCount<T>(p.size(), [&](T* out) { return TextureDirectionalityKernel(p.data(), h, w, out, 5); });
}

}  // namespace
