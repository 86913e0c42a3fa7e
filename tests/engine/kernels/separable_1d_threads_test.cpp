// Separable 1-D convolution gives the same bits on one thread and on all.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernels/separable_1d.h"
#include "platform/parallel.h"

using namespace OZOengine;

// Runs the row and the column convolution without a limit of the test's own and then limited to
// one thread, on the same input.
TEST(Separable1dThreads, OneThreadEqualsAll) {
    const int h = 301, w = 257, s = 7;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<float> in(size_t(h) * w), all(in.size()), one(in.size());
    for (float& v : in) v = value(rng);
    // Seven weights to match s, with the origin s / 2 = 3 at the middle weight 1.1.
    const std::vector<double> weights{0.1, -0.3, 0.7, 1.1, 0.7, -0.3, 0.1};
    for (const bool rows : {true, false}) {
        auto run = [&](std::vector<float>& out) {
            return rows ? ConvolveRows1d(in.data(), h, w, out.data(), weights.data(), s, s / 2)
                        : ConvolveColumns1d(in.data(), h, w, out.data(), weights.data(), s, s / 2);
        };
        // A failed call ends the test here, so two untouched buffers of zeros are not compared as
        // results.
        ASSERT_EQ(run(all), 0);
        {
            ozo::ScopedThreadLimit limit(1);
            ASSERT_EQ(run(one), 0);
        }
        // Exact equality without a tolerance: the order of the additions for a pixel must not
        // depend on the split.
        EXPECT_EQ(one, all);
    }
}
