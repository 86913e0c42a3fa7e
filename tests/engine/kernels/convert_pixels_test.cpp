// Floats to bytes against the rule worked here: NaN, infinities, signed zeros, values just below and
// above the bounds and the truncation of fractions, at every position of arrays of every length
// around the vector step.
#include <cstdint>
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

}  // namespace
