// Halving by 2 x 2 means against the block sums worked here: the 8-bit rows read byte pairs as words,
// so odd widths, rows shorter than a vector and the top level must give the plain quotient by 4.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/resample.h"
#include "platform/parallel.h"
#include "tests/support/block_means.h"

using namespace OZOengine;
using ozotest::BlockMeans;

namespace {

TEST(HalveKernel, IntegerMeansTruncateOnOddSizesAndExtremes) {
    std::mt19937 rng(43);
    const int sizes[][2] = {{2, 2}, {3, 5}, {2, 33}, {7, 63}, {9, 65}, {5, 129}, {301, 515}};
    for (const auto& s : sizes) {
        const int h = s[0], w = s[1];
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(w) + " kind " + std::to_string(kind));
            std::vector<uint8_t> bytes(size_t(h * w));
            for (uint8_t& v : bytes) v = kind == 0 ? uint8_t(rng()) : kind == 1 ? 255 : uint8_t(rng() % 2 ? 255 : 254);
            std::vector<uint8_t> out(size_t(h / 2) * size_t(w / 2), 7);
            ASSERT_EQ(HalveKernel(bytes.data(), h, w, out.data()), 0);
            EXPECT_EQ(out, BlockMeans(bytes, h, w));
            const std::vector<uint16_t> words(bytes.begin(), bytes.end());
            std::vector<uint16_t> wide(out.size());
            ASSERT_EQ(HalveKernel(words.data(), h, w, wide.data()), 0);
            EXPECT_EQ(wide, BlockMeans(words, h, w));
            {
                ozo::ScopedThreadLimit one(1);
                std::vector<uint8_t> serial(out.size());
                ASSERT_EQ(HalveKernel(bytes.data(), h, w, serial.data()), 0);
                EXPECT_EQ(serial, out);
            }
        }
    }
}

// Float means are summed in double: widths around the vector step, values of every exponent (where a
// float sum would round), and the largest floats, whose sum only double holds.
TEST(HalveKernel, FloatMeansSumInDoubleOnRowsOfEveryLength) {
    std::mt19937 rng(67);
    for (int w = 2; w <= 41; ++w) {
        const int h = 2 + int(rng() % 5);
        SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(w));
        std::vector<float> v(size_t(h) * size_t(w));
        for (float& x : v) {
            const uint32_t bits = rng();
            std::memcpy(&x, &bits, 4);
            if (!std::isfinite(x)) x = rng() % 2 ? FLT_MAX : -FLT_MAX;
        }
        std::vector<float> out(size_t(h / 2) * size_t(w / 2));
        ASSERT_EQ(HalveKernel(v.data(), h, w, out.data()), 0);
        const std::vector<float> want = BlockMeans(v, h, w);
        EXPECT_EQ(std::memcmp(out.data(), want.data(), out.size() * sizeof(float)), 0);
    }
    const std::vector<float> big(4 * 16, FLT_MAX);
    std::vector<float> out(2 * 8);
    ASSERT_EQ(HalveKernel(big.data(), 4, 16, out.data()), 0);
    EXPECT_EQ(out, std::vector<float>(16, FLT_MAX));
}

// Each vector form the processor has, written through the caches and around them (aligned rows),
// against the block means: random bits, so every exponent and sign meets every other.
TEST(HalveKernel, EveryFloatVectorFormGivesTheMeansInDouble) {
    using Form = int64_t (*)(const float*, const float*, float*, int64_t, bool);
    std::vector<std::pair<const char*, Form>> forms;
#ifdef OZO_HALVE_FLOATS_AVX2
    if (halve_floats::HasAvx2()) forms.emplace_back("avx2", halve_floats::Avx2);
#endif
#ifdef OZO_HALVE_FLOATS_AVX512
    if (halve_floats::HasAvx512()) forms.emplace_back("avx512", halve_floats::Avx512);
#endif
    std::mt19937 rng(160);
    const int h = 2, w = 2 * 203;
    std::vector<float> v(size_t(h) * size_t(w));
    for (float& x : v) {
        const uint32_t bits = rng();
        std::memcpy(&x, &bits, 4);
        if (!std::isfinite(x)) x = rng() % 2 ? FLT_MAX : -FLT_MAX;
    }
    const std::vector<float> want = BlockMeans(v, h, w);
    for (const auto& [name, form] : forms)
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(std::string(name) + (stream ? " streamed" : ""));
            alignas(64) float out[w / 2];
            const int64_t done = form(v.data(), v.data() + w, out, w / 2, stream);
            EXPECT_EQ(done, (w / 2) / 8 * 8);
            EXPECT_EQ(std::memcmp(out, want.data(), size_t(done) * sizeof(float)), 0);
        }
}

}  // namespace
