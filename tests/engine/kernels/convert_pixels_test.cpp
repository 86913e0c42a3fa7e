// Floats to bytes against the rule worked here: NaN, infinities, signed zeros, values just below and
// above the bounds and the truncation of fractions, at every position of arrays of every length
// around the vector step, and one thread against all on a long array.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernels/convert_pixels.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

uint8_t Byte(float v) {
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(std::floor(v));
}

std::vector<float> Awkward(size_t n, unsigned seed) {
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {std::nanf(""), -std::nanf(""), inf, -inf, -0.0f, 0.0f, 0.999999f, 1.0f, 254.99998f,
                             255.0f, 255.00002f, 256.0f, -0.5f, 3e9f, -3e9f, 127.5f, 1e-40f};
    std::mt19937 rng(seed);
    std::vector<float> v(n);
    for (float& x : v)
        x = rng() % 3 == 0 ? special[rng() % (sizeof special / sizeof special[0])] : float(rng() % 70000) / 256.0f - 10.0f;
    return v;
}

TEST(ConvertFloatsToBytes, EveryElementFollowsTheRule) {
    for (size_t n = 0; n <= 70; ++n) {
        const std::vector<float> in = Awkward(n, unsigned(n));
        std::vector<uint8_t> out(n, 7);
        ConvertArray(in.data(), out.data(), int64_t(n));
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], Byte(in[i])) << "length " << n << " at " << i << ": " << in[i];
    }
}

TEST(ConvertFloatsToBytes, OneThreadGivesWhatAllGive) {
    const size_t n = (size_t(1) << 20) + 13;
    const std::vector<float> in = Awkward(n, 67);
    std::vector<uint8_t> all(n), one(n);
    ConvertArray(in.data(), all.data(), int64_t(n));
    {
        ozo::ScopedThreadLimit limit(1);
        ConvertArray(in.data(), one.data(), int64_t(n));
    }
    EXPECT_EQ(all, one);
    for (size_t i = 0; i < n; i += 997) ASSERT_EQ(all[i], Byte(in[i]));
}

}  // namespace
