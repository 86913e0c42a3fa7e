// Floats to bytes on one thread and on all give the same bytes, those of the rule.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernels/convert_pixels.h"
#include "platform/parallel.h"
#include "tests/engine/kernels/float_bytes.h"

using namespace OZOengine;
using kerneltest::Awkward;
using kerneltest::Byte;

namespace {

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
