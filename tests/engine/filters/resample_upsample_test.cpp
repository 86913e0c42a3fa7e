// The 8-bit doubling against its rule worked here pixel by pixel in double: rows of every length
// around the vector width, neighbours of 0 (the shifted ratio), the kept values 0 and 255, clamping,
// and the reflected edges.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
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

// The values are those of the double rule, not of exact arithmetic: a pixel 1 between 25s with 24
// above and below has k = 2 / 98, which rounds below 1 / 49, so 49k truncates to 0 where the exact
// quotient 2 * 49 / 98 is 1. Rows wide enough for every form, the pixel at every column.
TEST(UpsampleBytes, ValuesAreTheDoubleRulesNotTheExactQuotients) {
    const int h = 3, w = 70;
    std::vector<uint8_t> s(size_t(h) * size_t(w), 24);
    for (int j = 0; j < w; ++j) s[size_t(w + j)] = j % 2 ? 1 : 25;
    std::vector<uint8_t> out(s.size() * 4, 7);
    ASSERT_EQ(UpsampleKernel(s.data(), h, w, out.data()), 0);
    for (int j = 1; j + 1 < w; j += 2) {
        SCOPED_TRACE("column " + std::to_string(j));
        const size_t top = size_t(2 * 2 * w + 2 * j), bottom = top + size_t(2 * w);
        EXPECT_EQ((std::vector<uint8_t>{out[top], out[top + 1], out[bottom], out[bottom + 1]}), std::vector<uint8_t>(4, 0));
    }
}

// Whole pictures against the rule: flat areas (a ratio of 1/2), smooth gradients, patches of 0 and
// 255, noise, and pictures one pixel wide or high.
TEST(UpsampleBytes, PicturesFollowTheRule) {
    struct Case {
        const char* name;
        int h, w;
        uint8_t (*pixel)(int i, int j, uint32_t random);
    };
    const Case cases[] = {
        {"flat", 40, 263, [](int, int, uint32_t) { return uint8_t(100); }},
        {"gradient", 60, 530, [](int i, int j, uint32_t) { return uint8_t((i * 3 + j) / 3 % 256); }},
        {"smooth", 64, 300,
         [](int i, int j, uint32_t) { return uint8_t(127.5 + 127.0 * std::sin(i * 0.05) * std::cos(j * 0.03)); }},
        {"patches", 50, 271,
         [](int i, int j, uint32_t random) {
             return uint8_t((i / 7 + j / 9) % 3 == 0 ? 0 : (i / 7 + j / 9) % 3 == 1 ? 255 : random % 256);
         }},
        {"noise", 48, 519, [](int, int, uint32_t random) { return uint8_t(random); }},
        {"one wide", 300, 1, [](int, int, uint32_t random) { return uint8_t(random); }},
        {"one high", 1, 600, [](int, int, uint32_t random) { return uint8_t(random); }},
        {"two high", 2, 600, [](int, int, uint32_t random) { return uint8_t(random % 7); }},
    };
    std::mt19937 rng(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> s(size_t(c.h) * size_t(c.w));
        for (int i = 0; i < c.h; ++i)
            for (int j = 0; j < c.w; ++j) s[size_t(i) * size_t(c.w) + size_t(j)] = c.pixel(i, j, rng());
        std::vector<uint8_t> out(s.size() * 4, 7);
        ASSERT_EQ(UpsampleKernel(s.data(), c.h, c.w, out.data()), 0);
        EXPECT_EQ(out, Doubled(s, c.h, c.w));
    }
}

// Each vector form the processor has on the middle row of three, against the rule: the pixels it
// says it did, on rows around its step and around the runs of steps the 256-bit form prepares
// before it finishes them (16 steps of 8).
TEST(UpsampleBytes, EveryVectorFormFollowsTheRule) {
    using Form = int64_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int64_t);
    std::vector<std::pair<const char*, Form>> forms;
#ifdef OZO_UPSAMPLE_BYTES_AVX2
    if (upsample_bytes::HasAvx2()) forms.emplace_back("avx2", upsample_bytes::Avx2);
#endif
#ifdef OZO_UPSAMPLE_BYTES_AVX512
    if (upsample_bytes::HasAvx512()) forms.emplace_back("avx512", upsample_bytes::Avx512);
#endif
    std::vector<int> widths;
    for (const auto& [from, to] : {std::pair{3, 70}, {126, 140}, {254, 262}})
        for (int w = from; w <= to; ++w) widths.push_back(w);
    std::mt19937 rng(160);
    for (const auto& [name, form] : forms)
        for (const int w : widths) {
            SCOPED_TRACE(std::string(name) + " width " + std::to_string(w));
            std::vector<uint8_t> s(size_t(3) * size_t(w));
            for (uint8_t& v : s) {
                const uint32_t x = rng();
                v = x % 5 == 0 ? 0 : x % 7 == 0 ? 255 : uint8_t(x >> 8);
            }
            const std::vector<uint8_t> want = Doubled(s, 3, w);
            std::vector<uint8_t> top(size_t(2) * size_t(w), 7), bottom(top.size(), 7);
            const int64_t done = form(s.data() + 1, s.data() + w + 1, s.data() + 2 * w + 1, top.data() + 2, bottom.data() + 2, w - 2);
            ASSERT_LE(done, w - 2);
            for (int64_t j = 2; j < 2 + 2 * done; ++j) {
                EXPECT_EQ(top[size_t(j)], want[size_t(2 * 2 * w + j)]) << "top column " << j;
                EXPECT_EQ(bottom[size_t(j)], want[size_t(3 * 2 * w + j)]) << "bottom column " << j;
            }
        }
}

}  // namespace
