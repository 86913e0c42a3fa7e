// The 8-bit doubling against its rule worked here pixel by pixel in double: rows of every length
// around the vector width, neighbours of 0 (the shifted ratio), the kept values 0 and 255, clamping,
// and the reflected edges; and one thread against all.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/resample.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

uint8_t Clamped(double v) { return uint8_t(std::min(255.0, std::max(0.0, v))); }

// Each source pixel's block, from its neighbours reflected about the edges.
std::vector<uint8_t> Doubled(const std::vector<uint8_t>& s, int h, int w) {
    auto at = [&](int r, int c) {
        r = r < 0 ? (h > 1 ? 1 : 0) : r >= h ? (h > 1 ? h - 2 : 0) : r;
        c = c < 0 ? (w > 1 ? 1 : 0) : c >= w ? (w > 1 ? w - 2 : 0) : c;
        return double(s[size_t(r) * size_t(w) + size_t(c)]);
    };
    std::vector<uint8_t> out(size_t(4) * size_t(h) * size_t(w));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const double c = at(i, j), u = at(i - 1, j), d = at(i + 1, j), l = at(i, j - 1), r = at(i, j + 1);
            const double sum = u + d + l + r, m = std::min({c, u, d, l, r});
            double v[4] = {c, c, c, c};
            if (c != 0 && c != 255 && m != sum) {
                const double shift = m == 0 ? 2.0 : 0.0;
                const double k = 2.0 * (c + shift) / (sum + 4.0 * shift);
                const double pairs[4] = {u + l, u + r, d + l, d + r};
                for (int q = 0; q < 4; ++q) v[q] = (pairs[q] + 2.0 * shift) * k - shift;
            }
            uint8_t* top = &out[size_t(2 * i) * size_t(2 * w) + size_t(2 * j)];
            uint8_t* bottom = top + 2 * w;
            top[0] = Clamped(v[0]), top[1] = Clamped(v[1]), bottom[0] = Clamped(v[2]), bottom[1] = Clamped(v[3]);
        }
    return out;
}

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
