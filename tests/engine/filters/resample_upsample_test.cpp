// The 8-bit doubling against its rule worked here pixel by pixel in double: rows of every length
// around the vector width, neighbours of 0 (the shifted ratio), the kept values 0 and 255, clamping,
// and the reflected edges.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/resample.h"
#include "tests/engine/filters/doubled_bytes.h"

using namespace OZOengine;
using filtertest::Doubled;

namespace {

TEST(UpsampleBytes, EveryBlockFollowsTheRuleOnRowsOfEveryLength) {
    std::mt19937 rng(67);
    for (int w = 1; w <= 35; ++w)
        for (int kind = 0; kind < 4; ++kind) {
            const int h = 1 + int(rng() % 6);
            SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(w) + " kind " + std::to_string(kind));
            std::vector<uint8_t> s(size_t(h) * size_t(w));
            for (uint8_t& v : s) {
                const uint32_t x = rng();
                // Noise; small values (many minima of 0); sparse spikes; values near the top.
                v = kind == 0 ? uint8_t(x) : kind == 1 ? uint8_t(x % 4) : kind == 2 ? uint8_t(x % 3 ? 0 : x >> 8)
                                                                                     : uint8_t(250 + x % 6);
            }
            std::vector<uint8_t> out(s.size() * 4, 7);
            ASSERT_EQ(UpsampleKernel(s.data(), h, w, out.data()), 0);
            EXPECT_EQ(out, Doubled(s, h, w));
        }
}

}  // namespace
