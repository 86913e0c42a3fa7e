// Binary dilation and erosion: the grey maximum and minimum of 0/1 bytes, their size tests in order,
// and the empty mask.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/morphology/binary_morphology.h"
#include "engine/morphology/grey_morphology.h"

using namespace OZOengine;

namespace {

// Image sides run from 3 to 12 and mask sides are 1 or 3, so the mask fits the image in each
// round.
TEST(BinaryKernels, EqualTheGreyExtremesOfBits) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const int h = 3 + int(rng() % 10), w = 3 + int(rng() % 10);
        const int kh = 1 + 2 * int(rng() % 2), kw = 1 + 2 * int(rng() % 2);
        if (kh == 1 && kw == 1) continue;
        std::vector<uint8_t> f(size_t(h * w)), m(size_t(kh * kw)), zeros(m.size(), 0);
        for (auto& x : f) x = uint8_t(rng() % 2);
        for (auto& c : m) c = uint8_t(rng() % 3 != 0);
        // Keeps the mask from coming out empty, a case ShapesAndEmptyMask tests on its own.
        m[0] = 1;
        std::vector<uint8_t> binary(f.size()), grey(f.size());
        ASSERT_EQ(BinaryDilateKernel(f.data(), h, w, binary.data(), m.data(), kh, kw), 0);
        ASSERT_EQ(GreyDilateKernel(f.data(), h, w, grey.data(), zeros.data(), m.data(), kh, kw), 0);
        EXPECT_EQ(binary, grey);
        ASSERT_EQ(BinaryErodeKernel(f.data(), h, w, binary.data(), m.data(), kh, kw), 0);
        ASSERT_EQ(GreyErodeKernel(f.data(), h, w, grey.data(), zeros.data(), m.data(), kh, kw), 0);
        EXPECT_EQ(binary, grey);
    }
}

TEST(BinaryKernels, SizeTestsInOrder) {
    const std::vector<uint8_t> f(4, 1), m(16, 1);
    struct Case {
        int h, w, kh, kw, status;
    };
    // The first three cases break two rules at once, so the status shows which test comes first: a
    // 2x2 mask is even both ways and reports its height, 3x2 is also too high for two rows yet
    // reports its even width, and 3x3 on 2x2 reports too wide before too high.
    const Case cases[] = {{2, 2, 2, 2, ST_KERNEL_HEIGHT_EVEN}, {2, 2, 3, 2, ST_KERNEL_WIDTH_EVEN},
                          {2, 2, 3, 3, ST_KERNEL_TOO_WIDE},   {1, 4, 3, 3, ST_KERNEL_TOO_HIGH},
                          {4, 1, 1, 1, 0}};
    for (const Case& c : cases) {
        // The 7s show that a refused call leaves the output untouched.
        std::vector<uint8_t> out(4, 7);
        EXPECT_EQ(BinaryDilateKernel(f.data(), c.h, c.w, out.data(), m.data(), c.kh, c.kw), c.status);
        EXPECT_EQ(out, std::vector<uint8_t>(4, c.status == 0 ? 1 : 7));
    }
}

TEST(BinaryKernels, ShapesAndEmptyMask) {
    std::vector<uint8_t> f(25, 0), out(25);
    f[12] = 1;
    ASSERT_EQ(BinaryDilate3x3(f.data(), 5, 5, out.data(), 1), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(BinaryDilate3x3(f.data(), 5, 5, out.data(), 8), 0);
    // Source and destination are the same buffer here, so the result must not depend on pixels
    // already overwritten.
    ASSERT_EQ(BinaryErode3x3(out.data(), 5, 5, out.data(), 8), 0);
    EXPECT_EQ(out, f);
    const std::vector<uint8_t> none(9, 0);
    // With no mask pixel set, the maximum over nothing is 0 even at foreground pixel 12, and the
    // minimum over nothing is 1 even over background.
    ASSERT_EQ(BinaryDilateKernel(f.data(), 5, 5, out.data(), none.data(), 3, 3), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(25, 0));
    ASSERT_EQ(BinaryErodeKernel(f.data(), 5, 5, out.data(), none.data(), 3, 3), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(25, 1));
}

}  // namespace
