// Halving by 2 x 2 means against the block sums worked here: the 8-bit rows read byte pairs as words,
// so odd widths, rows shorter than a vector and the top level must give the plain quotient by 4.
#include <cstdint>
#include <random>
#include <string>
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

}  // namespace
