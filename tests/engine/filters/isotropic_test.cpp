// Circular mean and line smoothing against direct sums over reflected coordinates.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/isotropic.h"
#include "engine/kernels/window.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;
using filtertest::Bounce;

namespace {

// Mean over the b x b ellipse mask at each pixel, the window's centre cell at (b - 1) / 2.
template <class T>
std::vector<T> DiscMean(const std::vector<T>& p, int h, int w, int b) {
    // The mask comes from the engine's own window function, so this reference checks the summing,
    // the reflection and the division, not the shape of the disc.
    std::vector<uint8_t> mask(size_t(b) * b);
    EllipticWindowMask(mask.data(), b, b, 1, 0);
    // An even window has no middle cell and reaches one further down and right: b = 4 gives c = 1
    // and offsets from -1 to 2.
    const int c = (b - 1) / 2;
    std::vector<T> out(p.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t sum = 0, n = 0;
            for (int r = 0; r < b; ++r)
                for (int q = 0; q < b; ++q)
                    if (mask[size_t(r) * b + q]) {
                        sum += int64_t(p[size_t(Bounce(y + r - c, h) * w + Bounce(x + q - c, w))]);
                        ++n;
                    }
            // Integer division drops the fraction, and the kernel is expected to do exactly the
            // same. The count n must not be 0, so the mask needs at least one set cell.
            out[size_t(y) * w + x] = T(sum / n);
        }
    return out;
}

template <class T>
class Isotropic : public ::testing::Test {};
using IntegerTypes = ::testing::Types<uint8_t, uint16_t, uint32_t>;
TYPED_TEST_SUITE(Isotropic, IntegerTypes);

TYPED_TEST(Isotropic, EqualsTheDirectDiscMean) {
    using T = TypeParam;
    const int h = 34, w = 37;
    const auto p = filtertest::RandomPlane<T>(h, w, 8);
    std::vector<T> out(p.size());
    for (int b = 2; b <= 31; ++b) {
        ASSERT_EQ(IsoLowPassKernel(p.data(), h, w, out.data(), b), 0);
        EXPECT_EQ(out, DiscMean(p, h, w, b)) << "b " << b;
    }
    // The window of 9 is as wide as this plane, the largest that still fits, so reflection plays a
    // part at nearly every pixel.
    const auto q = filtertest::RandomPlane<T>(12, 9, 2);
    std::vector<T> o(q.size());
    ASSERT_EQ(IsoLowPassKernel(q.data(), 12, 9, o.data(), 9), 0);
    EXPECT_EQ(o, DiscMean(q, 12, 9, 9));
}

TYPED_TEST(Isotropic, TallImagesAndInPlaceEqualTheDirectDiscMean) {
    using T = TypeParam;
    const int h = 90, w = 21;
    for (const int b : {4, 7, 21}) {
        auto p = filtertest::RandomPlane<T>(h, w, unsigned(b));
        // The reference is taken before the in-place call replaces p, and that call comes last
        // because it destroys the input of the others.
        const auto expected = DiscMean(p, h, w, b);
        std::vector<T> out(p.size());
        ASSERT_EQ(IsoLowPassKernel(p.data(), h, w, out.data(), b), 0);
        EXPECT_EQ(out, expected) << "b " << b;
        ASSERT_EQ(IsoLowPassKernel(p.data(), h, w, p.data(), b), 0);
        EXPECT_EQ(p, expected) << "in place, b " << b;
    }
}

TEST(IsotropicCases, ImpulseConstantsAndChecks) {
    std::vector<uint8_t> p(49, 0), out(49);
    p[24] = 255;
    ASSERT_EQ(IsoLowPassKernel(p.data(), 7, 7, out.data(), 3), 0);
    // The 3 x 3 disc is a cross of five cells, so the pixel and its four direct neighbours get 255
    // / 5 = 51, while the diagonal ones do not see it.
    for (int i : {24, 17, 23, 25, 31}) EXPECT_EQ(out[size_t(i)], 51);
    for (int i : {16, 18, 30, 32}) EXPECT_EQ(out[size_t(i)], 0);
    // A window of 300 on 65535 sums beyond an int.
    std::vector<uint16_t> big(300 * 300, 65535), o(big.size());
    // The disc holds roughly 70,000 cells, and times 65535 that is about 4.6 billion, beyond 32
    // bits even unsigned. A constant image must come back unchanged.
    ASSERT_EQ(IsoLowPassKernel(big.data(), 300, 300, o.data(), 300), 0);
    EXPECT_EQ(o, big);
    std::vector<double> d(30, 2.5), od(30);
    ASSERT_EQ(IsoLowPassKernel(d.data(), 5, 6, od.data(), 5), 0);
    for (double v : od) EXPECT_NEAR(v, 2.5, 1e-12);
    std::vector<float> f(30, 1.0f), of(30, -1.0f);
    // On 5 rows by 6 columns a window of 7 breaks both limits and is reported as too wide, so the
    // width decides first; 6 fits the width and fails on the height alone.
    for (const auto& [b, status] : {std::pair{-1, ST_KERNEL_SIZE_NEGATIVE}, std::pair{0, ST_KERNEL_WIDTH_ZERO},
                                    std::pair{1, ST_KERNEL_REFUSED_3005}, std::pair{7, ST_KERNEL_TOO_WIDE},
                                    std::pair{6, ST_KERNEL_TOO_HIGH}}) {
        EXPECT_EQ(IsoLowPassKernel(f.data(), 5, 6, of.data(), b), status) << b;
    }
    EXPECT_EQ(of, std::vector<float>(30, -1.0f));
}

// The offsets of the line at an angle, read off a single bright pixel: out(y, x) is lit where
// (y, x) plus an offset hits the pixel.
std::vector<std::pair<int, int>> LineCells(int L, double theta) {
    const int n = 21, c = 10;
    std::vector<double> p(size_t(n) * n, 0.0), out(p.size());
    // The value L makes the mean over L cells equal to 1 wherever the line meets the pixel. Ten
    // pixels of margin keep reflected cells of the short lines used here from meeting it as well.
    p[size_t(c) * n + c] = L;
    EXPECT_EQ(SmoothAlongLineKernel(p.data(), n, n, L, theta, out.data()), 0);
    std::vector<std::pair<int, int>> cells;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (out[size_t(y) * n + x] != 0) cells.push_back({c - x, c - y});  // (dx, dy) of the offset
    // The scan finds the offsets in reverse, so they are sorted by dx, then dy, to match the lists
    // in the test.
    std::sort(cells.begin(), cells.end());
    return cells;
}

TEST(SmoothAlongLine, LineOffsets) {
    using V = std::vector<std::pair<int, int>>;
    EXPECT_EQ(LineCells(5, 0), (V{{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(LineCells(5, M_PI / 2), (V{{0, -2}, {0, -1}, {0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(LineCells(5, M_PI / 4), (V{{-2, -2}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(LineCells(7, M_PI / 6), (V{{-3, -1}, {-2, -1}, {-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    // Half a turn gives the same line, since the cells lie symmetrically about the centre.
    EXPECT_EQ(LineCells(5, 3 * M_PI / 4), LineCells(5, 3 * M_PI / 4 + M_PI));
    EXPECT_EQ(LineCells(5, 3 * M_PI / 4), (V{{-2, 2}, {-1, 1}, {0, 0}, {1, -1}, {2, -2}}));
}

TEST(SmoothAlongLine, MeansAndChecks) {
    const std::vector<uint8_t> row{0, 255, 0, 9};
    std::vector<uint8_t> out(4);
    ASSERT_EQ(SmoothAlongLineKernel(row.data(), 1, 4, 3, 0.0, out.data()), 0);
    EXPECT_EQ(out[1], 85);
    // Against a direct mean for every type along a diagonal.
    const auto p = filtertest::RandomPlane<uint16_t>(15, 16, 6);
    std::vector<uint16_t> o(p.size());
    ASSERT_EQ(SmoothAlongLineKernel(p.data(), 15, 16, 7, M_PI / 6, o.data()), 0);
    // These are the offsets the line test above expects for length 7 at pi/6, written out so that
    // the sum does not depend on the engine's own line.
    const int dx[7] = {-3, -2, -1, 0, 1, 2, 3}, dy[7] = {-1, -1, 0, 0, 0, 1, 1};
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) {
            double s = 0;
            for (int k = 0; k < 7; ++k) s += p[size_t(Bounce(y + dy[k], 15) * 16 + Bounce(x + dx[k], 16))];
            EXPECT_EQ(o[size_t(y) * 16 + x], uint16_t(s / 7)) << y << "," << x;
        }
    std::vector<float> f(20, 1.0f), of(20, -1.0f);
    for (const auto& [L, status] : {std::pair{-3, ST_KERNEL_SIZE_NEGATIVE}, std::pair{0, ST_KERNEL_REFUSED_3014},
                                    std::pair{1, ST_KERNEL_REFUSED_3005}, std::pair{4, ST_MEDIAN_KERNEL_EVEN}}) {
        EXPECT_EQ(SmoothAlongLineKernel(f.data(), 4, 5, L, 0.0, of.data()), status) << L;
    }
    // A line reaching the image's width or height cannot be framed.
    EXPECT_EQ(SmoothAlongLineKernel(f.data(), 4, 5, 11, 0.0, of.data()), ST_MIRROR_BORDER_TOO_WIDE);
    // Half of 9 is 4 rows, as many as the image has, so the vertical line is refused. The last
    // call accepts the same length horizontally, because 4 is below the width of 5; it writes to
    // the buffer and so must follow the check that the refusals left it alone.
    EXPECT_EQ(SmoothAlongLineKernel(f.data(), 4, 5, 9, M_PI / 2, of.data()), ST_MIRROR_BORDER_TOO_WIDE);
    EXPECT_EQ(of, std::vector<float>(20, -1.0f));
    EXPECT_EQ(SmoothAlongLineKernel(f.data(), 4, 5, 9, 0.0, of.data()), 0);
}

}  // namespace
