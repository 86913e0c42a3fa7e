// Sums, minima and maxima of arrays, and the exact integer sum.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernels/exact_sum.h"
#include "engine/kernels/sums.h"

using namespace OZOengine;

namespace {

TEST(SumPixels, WidensAndGuardsTheDoubleSum) {
    const std::vector<uint32_t> big = {4294967295u, 4294967295u, 2u};
    // The true sum is 8589934592, twice 2^32, so a 32-bit sum would wrap round to 0.
    EXPECT_EQ(SumPixels(big.data(), 3), 2.0 * 4294967295.0 + 2.0);
    const std::vector<uint8_t> bytes = {200, 100, 7};
    EXPECT_EQ(SumPixels(bytes.data(), 3), 307.0);
    EXPECT_EQ(SumPixels(bytes.data(), 0), 200.0);  // a count below 1 gives the first element
    const double largest = std::numeric_limits<double>::max();
    const std::vector<double> huge = {largest, largest};
    // The plain sum would be infinity; the result stays at the largest finite double.
    EXPECT_EQ(SumPixels(huge.data(), 2), largest);
    const std::vector<double> nan = {1.0, std::nan("")};
    // A NaN sum ends at the same largest double and is not passed on.
    EXPECT_EQ(SumPixels(nan.data(), 2), largest);
    const std::vector<uint16_t> words = {65535, 1};
    EXPECT_EQ(SumPixels(words.data(), 2), 65536.0);
}

// Every comparison with NaN is false, so a NaN met later in the array cannot take the place of the
// value held so far.
TEST(MinMaxOfArray, NaNNeverReplacesTheRunningValue) {
    const double nan = std::nan("");
    const std::vector<double> values = {3.0, nan, -2.0, 8.0, nan};
    EXPECT_EQ(MinOfArray(values.data(), 5), -2.0);
    EXPECT_EQ(MaxOfArray(values.data(), 5), 8.0);
    // As with SumPixels, a count of 0 still reads and returns the first element, so the array must
    // not be empty.
    EXPECT_EQ(MinOfArray(values.data(), 0), 3.0);
    const std::vector<float> floats = {1.5f, -0.5f, 0.25f};
    EXPECT_EQ(MinOfArray(floats.data(), 3), -0.5f);
    const std::vector<double> firstNan = {nan, 1.0};
    EXPECT_TRUE(std::isnan(MaxOfArray(firstNan.data(), 2)));  // the first element stays, even a NaN
}

TEST(ExactSum, StaysExactPast32Bits) {
    // Here a count of 0 gives 0 and the pointer may be null, unlike the functions above.
    EXPECT_EQ(ExactSum(static_cast<const uint8_t*>(nullptr), 0), 0.0);
    std::vector<uint32_t> values(1000, 4294967295u);
    values[500] = 12345;
    // The sum is about 4.29e12, far below 2^53, so the expected double is itself exact.
    EXPECT_EQ(ExactSum(values.data(), 1000), 999.0 * 4294967295.0 + 12345.0);
    std::vector<uint16_t> words(100000, 65535);
    // The sum 6553500000 is above 2^32, though each element has only 16 bits.
    EXPECT_EQ(ExactSum(words.data(), 100000), 100000.0 * 65535.0);
    const std::vector<uint8_t> bytes = {1, 2, 255};
    EXPECT_EQ(ExactSum(bytes.data(), 3), 258.0);
}

}  // namespace
