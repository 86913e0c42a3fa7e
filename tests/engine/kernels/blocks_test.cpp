// Block copies and mirrored margins against hand-worked tables and a brute-force reflection.
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/kernels/blocks.h"

using namespace OZOengine;

namespace {

std::vector<int> Iota(int n, int first = 1) {
    std::vector<int> v(size_t(n), 0);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(PadMirrored, ThreeByThreeIntoFiveByFive) {
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint8_t> padded(25, 0);
    ASSERT_EQ(PadMirrored(source.data(), 3, 3, 5, 5, padded.data()), 0);
    const std::vector<uint8_t> expected = {5, 4, 5, 6, 5, 2, 1, 2, 3, 2, 5, 4, 5, 6, 5,
                                           8, 7, 8, 9, 8, 5, 4, 5, 6, 5};
    EXPECT_EQ(padded, expected);
}

TEST(PadMirrored, OddPaddingGoesToTheBottomAndRight) {
    std::vector<uint16_t> source(16);
    for (int i = 0; i < 16; ++i) source[size_t(i)] = uint16_t(i);  // row r, column c holds 4r + c
    std::vector<uint16_t> padded(49, 0xffff);
    ASSERT_EQ(PadMirrored(source.data(), 4, 4, 7, 7, padded.data()), 0);
    auto at = [&](int r, int c) { return padded[size_t(r * 7 + c)]; };
    // The image sits at row 1, column 1.
    EXPECT_EQ(at(1, 1), 0);
    EXPECT_EQ(at(4, 4), 15);
    EXPECT_EQ(at(0, 1), 4);       // top margin: one row, source row 1
    EXPECT_EQ(at(5, 1), 2 * 4);   // right below the image: source row 2
    EXPECT_EQ(at(6, 1), 1 * 4);   // then source row 1
    EXPECT_EQ(at(1, 0), 1);       // left margin: one column, source column 1
    EXPECT_EQ(at(1, 5), 2);       // right margin: source columns 2, then 1
    EXPECT_EQ(at(1, 6), 1);
    EXPECT_EQ(at(6, 6), 1 * 4 + 1);  // corner: both reflections
}

// Every element of the padded buffer against the reflected index computed directly, over sizes
// with even and odd paddings on both sides, for three element types.
template <class T>
void CheckAgainstBruteForce() {
    for (int H : {2, 3, 5, 8})
        for (int W : {2, 3, 4, 7})
            for (int padY = 0; padY <= 2 * (H - 1); ++padY)
                for (int padX = 0; padX <= 2 * (W - 1); ++padX) {
                    const int dh = H + padY, dw = W + padX;
                    const int t = padY / 2, l = padX / 2;
                    std::vector<T> source(size_t(H * W));
                    for (int i = 0; i < H * W; ++i) source[size_t(i)] = T(i * 3 + 1);
                    std::vector<T> padded(size_t(dh * dw), T(0));
                    ASSERT_EQ(PadMirrored(source.data(), H, W, dh, dw, padded.data()), 0) << H << "x" << W;
                    for (int y = 0; y < dh; ++y)
                        for (int x = 0; x < dw; ++x) {
                            int sy = y - t, sx = x - l;
                            if (sy < 0) sy = -sy;
                            if (sy > H - 1) sy = 2 * (H - 1) - sy;
                            if (sx < 0) sx = -sx;
                            if (sx > W - 1) sx = 2 * (W - 1) - sx;
                            ASSERT_EQ(padded[size_t(y * dw + x)], source[size_t(sy * W + sx)])
                                << H << "x" << W << " into " << dh << "x" << dw << " at " << x << "," << y;
                        }
                }
}

TEST(PadMirrored, EveryElementIsTheReflectedSourceElement) {
    CheckAgainstBruteForce<uint8_t>();
    CheckAgainstBruteForce<uint32_t>();
    CheckAgainstBruteForce<double>();
}

TEST(MirrorBorder, MarginsBeyondTheSourceAreRefusedBeforeAnyWrite) {
    const std::vector<int> source = Iota(12);  // 3 high, 4 wide
    struct Case {
        int dh, dw, status;
    };
    const Case cases[] = {
        {1, 4, ST_MIRROR_BORDER_TOO_WIDE},  // two rows smaller: negative top margin
        {3, 2, ST_MIRROR_BORDER_TOO_WIDE},  // two columns narrower
        {8, 4, ST_MIRROR_BORDER_TOO_WIDE},  // top 2, bottom 3: would read source row 3
        {3, 11, ST_MIRROR_BORDER_TOO_WIDE}, // left 3, right 4
        {7, 10, 0},                         // margins 2, 2 and 3, 3: the widest that fit
        {2, 4, 0},                          // one row smaller: t = 0, no rows written
    };
    for (const Case& c : cases) {
        std::vector<int> destination(size_t(c.dh * c.dw), -7);
        EXPECT_EQ(MirrorBorder(source.data(), 3, 4, destination.data(), c.dh, c.dw), c.status) << c.dh << "x" << c.dw;
        if (c.status) {
            EXPECT_EQ(destination, std::vector<int>(size_t(c.dh * c.dw), -7));
        }
    }
    std::vector<int> one(8, -7);
    ASSERT_EQ(MirrorBorder(source.data(), 3, 4, one.data(), 2, 4), 0);
    EXPECT_EQ(one, std::vector<int>(8, -7));  // no margin at all: the image area is not written
}

TEST(CopyBlock, ChecksInOrderAndCopiesTheBlock) {
    const std::vector<int> source = Iota(50);  // 5 high, 10 wide
    struct Case {
        int sc, sr, bh, bw, dr, dc, status;
    };
    const Case cases[] = {
        {8, 0, 3, 3, 0, 0, ST_SUBIMAGE_TOO_WIDE},
        {0, 3, 3, 3, 0, 0, ST_SUBIMAGE_TOO_HIGH},
        {0, 0, 3, 5, 0, 0, ST_PLACED_SUBIMAGE_TOO_WIDE},   // destination is 4 x 4
        {0, 0, 3, 3, 2, 0, ST_PLACED_SUBIMAGE_TOO_HIGH},
        {-1, 0, 2, 2, 0, 0, ST_SUBIMAGE_TOO_WIDE},         // negative origins
        {0, -1, 2, 2, 0, 0, ST_SUBIMAGE_TOO_HIGH},
        {0, 0, 2, 2, 0, -1, ST_PLACED_SUBIMAGE_TOO_WIDE},
        {0, 0, 2, 2, -1, 0, ST_PLACED_SUBIMAGE_TOO_HIGH},
        {8, 9, 3, 3, 0, 9, ST_SUBIMAGE_TOO_WIDE},          // the source's width is checked first
    };
    for (const Case& c : cases) {
        std::vector<int> destination(16, -1);
        EXPECT_EQ(CopyBlock(source.data(), 5, 10, c.sc, c.sr, c.bh, c.bw, destination.data(), 4, 4, c.dr, c.dc),
                  c.status);
        EXPECT_EQ(destination, std::vector<int>(16, -1));
    }
    std::vector<int> destination(16, 0);
    ASSERT_EQ(CopyBlock(source.data(), 5, 10, 7, 3, 2, 3, destination.data(), 4, 4, 1, 1), 0);
    const std::vector<int> expected = {0, 0, 0, 0, 0, 38, 39, 40, 0, 48, 49, 50, 0, 0, 0, 0};
    EXPECT_EQ(destination, expected);
}

TEST(ExtractSubImage, ChecksAndCopiesIntoACompactBuffer) {
    const std::vector<double> source = [] {
        std::vector<double> v(30);
        for (int i = 0; i < 30; ++i) v[size_t(i)] = i;
        return v;
    }();  // 3 high, 10 wide
    std::vector<double> destination(6, -1);
    EXPECT_EQ(ExtractSubImage(source.data(), 3, 10, 7, 0, destination.data(), 1, 4), ST_SUBIMAGE_TOO_WIDE);
    EXPECT_EQ(ExtractSubImage(source.data(), 3, 10, 0, 2, destination.data(), 2, 3), ST_SUBIMAGE_TOO_HIGH);
    EXPECT_EQ(ExtractSubImage(source.data(), 3, 10, -1, 0, destination.data(), 2, 3), ST_SUBIMAGE_TOO_WIDE);
    EXPECT_EQ(ExtractSubImage(source.data(), 3, 10, 0, -1, destination.data(), 2, 3), ST_SUBIMAGE_TOO_HIGH);
    EXPECT_EQ(destination, std::vector<double>(6, -1));
    ASSERT_EQ(ExtractSubImage(source.data(), 3, 10, 7, 1, destination.data(), 2, 3), 0);
    EXPECT_EQ(destination, (std::vector<double>{17, 18, 19, 27, 28, 29}));
}

}  // namespace
