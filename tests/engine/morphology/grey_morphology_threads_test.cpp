// One thread and all threads give the same grey dilation, row blocks being independent.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/morphology/grey_morphology.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

TEST(GreyKernelsThreads, OneThreadEqualsAllThreads) {
    std::mt19937 rng(3);
    const int h = 301, w = 257;
    std::vector<uint16_t> f(size_t(h * w)), v(35);
    for (auto& x : f) x = uint16_t(rng());
    for (auto& x : v) x = uint16_t(rng() % 300);
    std::vector<uint8_t> m(35);
    for (auto& c : m) c = uint8_t(rng() % 2);
    std::vector<uint16_t> one(f.size()), all(f.size());
    {
        // The inner block ends the limit's lifetime before the second call, so only the first is
        // held to one thread. The 301 rows give enough work to split, and the 5 x 7 kernel makes
        // neighbouring row blocks read each other's source rows.
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(GreyDilateKernel(f.data(), h, w, one.data(), v.data(), m.data(), 5, 7), 0);
    }
    ASSERT_EQ(GreyDilateKernel(f.data(), h, w, all.data(), v.data(), m.data(), 5, 7), 0);
    EXPECT_EQ(one, all);
}

}  // namespace
