// The framed work array of the forward FFT: where the image, the bands and the zero margins lie.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/forward_fft.h"

using namespace OZOengine;

namespace {

TEST(FftCopyCentred, ThirtyByTwentyInSixtyFourByThirtyTwoLeavesTheOuterMarginsZero) {
    const int w = 30, h = 20, W = 64, H = 32;
    std::vector<uint8_t> source(size_t(w) * h);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(1 + i % 200);  // never 0
    double** a = AllocDouble2D(W, H);
    ASSERT_NE(a, nullptr);
    std::fill(a[0], a[0] + W * H, 0.0);
    ASSERT_EQ(FftCopyCentred(source.data(), h, w, H, W, a), 0);
    // tx = 17, ty = 6; bands 8 left, 9 right, 3 top, 3 bottom.
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const bool zero = x <= 8 || x >= 56 || y <= 2 || y >= 29;
            EXPECT_EQ(a[x][y] == 0.0, zero) << x << "," << y;
        }
    EXPECT_EQ(a[17][6], 1.0);                                   // source (0, 0)
    EXPECT_EQ(a[17 + 29][6 + 19], double(source[19 * w + 29]));  // source (29, 19)
    // Next to the image the weight is tanh(e'), outermost tanh(e'/N), with e' = 2.71828183.
    EXPECT_EQ(a[16][6], double(source[1]) * std::tanh(8.0 * 2.71828183 / 8.0));
    EXPECT_EQ(a[9][6], double(source[8]) * std::tanh(1.0 * 2.71828183 / 8.0));
    EXPECT_EQ(a[17][3], double(source[3 * w]) * std::tanh(1.0 * 2.71828183 / 3.0));
    // A corner: column weight times (row weight times value).
    const double corner = std::tanh(8.0 * 2.71828183 / 8.0) * (std::tanh(3.0 * 2.71828183 / 3.0) * double(source[1 * w + 1]));
    EXPECT_EQ(a[16][5], corner);
    FreeDouble2D(a);
}

TEST(MirrorTaperMargins, ANegativeBandIsRefusedAndNothingIsWritten) {
    std::vector<uint8_t> source(16, 5);
    double** a = AllocDouble2D(4, 4);
    std::fill(a[0], a[0] + 16, 0.0);
    EXPECT_EQ(MirrorTaperMargins(source.data(), 4, 4, a, 4, 4, 0, 1), ST_MIRROR_BORDER_TOO_WIDE);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[0][i], 0.0);
    FreeDouble2D(a);
}

}  // namespace
