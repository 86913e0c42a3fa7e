// The 8-bit doubling on one thread and on all gives the same blocks, those of its rule.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/resample.h"
#include "platform/parallel.h"
#include "tests/engine/filters/doubled_bytes.h"

using namespace OZOengine;
using filtertest::Doubled;

namespace {

TEST(UpsampleBytes, OneThreadGivesWhatAllGive) {
    std::mt19937 rng(7);
    const int h = 300, w = 517;
    std::vector<uint8_t> s(size_t(h) * w);
    for (uint8_t& v : s) v = uint8_t(rng() % 5 ? rng() : 0);
    std::vector<uint8_t> all(s.size() * 4), one(s.size() * 4);
    ASSERT_EQ(UpsampleKernel(s.data(), h, w, all.data()), 0);
    {
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(UpsampleKernel(s.data(), h, w, one.data()), 0);
    }
    EXPECT_EQ(all, one);
    EXPECT_EQ(all, Doubled(s, h, w));
}

}  // namespace
