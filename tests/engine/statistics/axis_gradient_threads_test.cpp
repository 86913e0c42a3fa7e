// The gradient and the SIS weights of a plane split into row bands on all threads equal those of
// one thread.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/statistics/axis_gradient.h"
#include "engine/statistics/sis_gradient.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

TEST(AxisGradientThreadsTest, OneThreadEqualsAllThreads) {
    const int h = 301, w = 257;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(0.0f, 4095.0f);
    std::vector<float> plane(size_t(h) * w);
    for (float& v : plane) v = value(random);
    // The two flag values take separate passes, each with fresh output vectors, so nothing from
    // the first pass can hide a difference in the second.
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        std::vector<float> one(plane.size()), all(plane.size());
        {
            // The limit lives only inside these braces. Its scope must close before the next call,
            // otherwise both runs would use one thread and the comparison would show nothing.
            ozo::ScopedThreadLimit limit(1);
            ASSERT_EQ(AxisGradient(plane.data(), h, w, one.data(), flag), 0);
        }
        ASSERT_EQ(AxisGradient(plane.data(), h, w, all.data(), flag), 0);
        // Equality is exact, with no tolerance, so a single bit of rounding that depends on a band
        // border fails the test.
        EXPECT_EQ(one, all);
    }
    std::vector<double> g1(plane.size()), p1(plane.size()), g2(plane.size()), p2(plane.size());
    {
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(SisGradientWeights(plane.data(), h, w, g1.data(), p1.data()), 0);
    }
    ASSERT_EQ(SisGradientWeights(plane.data(), h, w, g2.data(), p2.data()), 0);
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(p1, p2);
}

}  // namespace
