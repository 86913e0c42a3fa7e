// Floats to bytes against the rule worked here: NaN, infinities, signed zeros, values just below and
// above the bounds and the truncation of fractions, at every position of arrays of every length
// around the vector step.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernels/convert_pixels.h"
#include "tests/engine/kernels/float_bytes.h"

using namespace OZOengine;
using kerneltest::Awkward;
using kerneltest::Byte;

namespace {

TEST(ConvertFloatsToBytes, EveryElementFollowsTheRule) {
    for (size_t n = 0; n <= 70; ++n) {
        const std::vector<float> in = Awkward(n, unsigned(n));
        std::vector<uint8_t> out(n, 7);
        ConvertArray(in.data(), out.data(), int64_t(n));
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], Byte(in[i])) << "length " << n << " at " << i << ": " << in[i];
    }
}

// The vector form alone, written through the caches and around them, at every alignment of the
// output: the elements it says it did follow the rule, and it writes no further.
TEST(ConvertFloatsToBytes, VectorFormAtEveryAlignment) {
    const std::vector<float> in = Awkward(300, 5);
    for (const bool stream : {false, true})
        for (const int64_t n : {int64_t(31), int64_t(32), int64_t(63), int64_t(64), int64_t(65), int64_t(96),
                                int64_t(127), int64_t(250)})
            for (size_t offset = 0; offset < 32; ++offset) {
                SCOPED_TRACE(std::string(stream ? "around the caches" : "through the caches") + ", " +
                             std::to_string(n) + " elements at offset " + std::to_string(offset));
                alignas(32) uint8_t out[320];
                std::fill(std::begin(out), std::end(out), uint8_t(7));
                const int64_t done = float_to_bytes::Run(in.data(), out + offset, n, stream);
                ASSERT_LE(done, n);
                if (SimdAtLeast(SimdLevel::Avx2)) {
                    ASSERT_GT(done, n - 32);
                }
                for (int64_t i = 0; i < done; ++i) ASSERT_EQ(out[offset + size_t(i)], Byte(in[size_t(i)])) << "at " << i;
                for (size_t i = offset + size_t(done); i < sizeof out; ++i) ASSERT_EQ(out[i], 7) << "beyond, at " << i;
                for (size_t i = 0; i < offset; ++i) ASSERT_EQ(out[i], 7) << "before, at " << i;
            }
}

}  // namespace
