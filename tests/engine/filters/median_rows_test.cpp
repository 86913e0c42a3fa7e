// Running medians along rows and columns against a sort of every clamped window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/median_rows.h"

using namespace OZOengine;

namespace {

// Median of the s pixels of a line around each pixel, indices clamped into the line; an even s takes
// the smaller of the windows starting at i - s/2 and i - s/2 + 1.
template <class T>
std::vector<T> LineOracle(const std::vector<T>& line, int s) {
    const int n = int(line.size());
    auto window = [&](int start) {
        std::vector<T> v;
        // Clamping repeats the end pixels: for {1, 5, 3} and a window of 3 starting at -1, the
        // values are 1, 1, 5.
        for (int t = 0; t < s; ++t) v.push_back(line[size_t(std::clamp(start + t, 0, n - 1))]);
        std::sort(v.begin(), v.end());
        return v[size_t(s / 2)];
    };
    std::vector<T> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const T a = window(i - s / 2);
        // An odd window is centred: s = 3 covers i - 1 to i + 1. An even one has no centre pixel,
        // so both placements are tried: s = 4 starts at i - 2 and at i - 1.
        out[size_t(i)] = s % 2 ? a : std::min(a, window(i - s / 2 + 1));
    }
    return out;
}

template <class T>
std::vector<T> RowsOracle(const std::vector<T>& src, int h, int w, int s) {
    std::vector<T> out;
    for (int r = 0; r < h; ++r) {
        // Each row is cut out as a line of its own, so clamping stops at its ends and never
        // reaches into the neighbouring row.
        const auto row = LineOracle(std::vector<T>(src.begin() + r * w, src.begin() + (r + 1) * w), s);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

template <class T>
std::vector<T> Transposed(const std::vector<T>& src, int h, int w) {
    // The result is w high and h wide, so pixel (r, c) moves to c * h + r. Transposing again with
    // the two sizes swapped restores the image.
    std::vector<T> out(src.size());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) out[size_t(c * h + r)] = src[size_t(r * w + c)];
    return out;
}

// Narrow: a few levels with many ties; wide: the full range of the type (floats with both zeros).
template <class T>
std::vector<T> Random(size_t n, std::mt19937& rng, bool narrow) {
    std::vector<T> v(n);
    for (T& x : v) {
        const uint32_t r = uint32_t(rng());
        if constexpr (std::is_floating_point_v<T>) {
            // Narrow values are -1, -0.5, 0, 0.5 and 1. Wide ones divide a signed 32-bit number by
            // 2^20 and so lie between -2048 and 2048.
            x = narrow ? T(int(r % 5) - 2) * T(0.5) : T(int32_t(r)) / T(1 << 20);
            // A bit of r picks the sign of the zero, so both kinds turn up among the ties.
            if (narrow && x == T(0) && (r & 64)) x = -T(0);
        } else {
            x = narrow ? T(100 + r % 4) : T(r);
        }
    }
    return v;
}

template <class T>
void CheckAgainstOracle(unsigned seed) {
    // One generator feeds all shapes in turn, so the data of a shape depends on the seed and on
    // the shapes before it.
    std::mt19937 rng(seed);
    // One row and one column; a window as long as the line; windows past the sorted copy's length.
    const int shapes[][2] = {{5, 17}, {1, 40}, {40, 1}, {3, 600}, {2, 1100}};
    const int windows[] = {2, 3, 4, 7, 16, 17, 40, 600, 1024, 1100};
    for (const auto& shape : shapes) {
        const int h = shape[0], w = shape[1];
        for (bool narrow : {true, false}) {
            const auto src = Random<T>(size_t(h) * size_t(w), rng, narrow);
            for (int s : windows) {
                SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(w) + " s " + std::to_string(s) +
                             (narrow ? " narrow" : " wide"));
                std::vector<T> dst(src.size());
                // A window may be as long as the line but no longer: on the 3x600 image rows
                // accept s = 600 and refuse 1024, while columns accept 3 and refuse 4.
                if (s <= w) {
                    ASSERT_EQ(MedianRowsKernel(src.data(), h, w, dst.data(), s), 0);
                    // Vector equality does not tell -0.0 from +0.0, and the plain sort in the
                    // oracle does not order them either. The signs of zeros are checked in a
                    // separate test.
                    ASSERT_EQ(dst, RowsOracle(src, h, w, s));
                } else {
                    EXPECT_EQ(MedianRowsKernel(src.data(), h, w, dst.data(), s), ST_KERNEL_TOO_WIDE);
                }
                if (s <= h) {
                    ASSERT_EQ(MedianColumnsKernel(src.data(), h, w, dst.data(), s), 0);
                    // Columns are checked through the row oracle: the transposed image is w high
                    // and h wide, its rows are the original columns, and the outer call turns the
                    // result back.
                    ASSERT_EQ(dst, Transposed(RowsOracle(Transposed(src, h, w), w, h, s), w, h));
                } else {
                    EXPECT_EQ(MedianColumnsKernel(src.data(), h, w, dst.data(), s), ST_KERNEL_TOO_WIDE);
                }
            }
        }
    }
}

}  // namespace

TEST(MedianRows, MatchesSortedWindows8Bit) { CheckAgainstOracle<uint8_t>(1); }
TEST(MedianRows, MatchesSortedWindows16Bit) { CheckAgainstOracle<uint16_t>(2); }
TEST(MedianRows, MatchesSortedWindows32Bit) { CheckAgainstOracle<uint32_t>(3); }
TEST(MedianRows, MatchesSortedWindowsFloat) { CheckAgainstOracle<float>(4); }
TEST(MedianRows, MatchesSortedWindowsDouble) { CheckAgainstOracle<double>(5); }

TEST(MedianRows, HandCases) {
    const std::vector<uint8_t> row = {1, 5, 3};
    std::vector<uint8_t> dst(3);
    ASSERT_EQ(MedianRowsKernel(row.data(), 1, 3, dst.data(), 3), 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{1, 3, 3}));  // {1,1,5}, {1,5,3}, {5,3,3}
    // With s = 2 the windows start at -1, 0, 1 and 2, and each pixel takes the smaller of two
    // adjacent medians: min(1, 5), min(5, 5), min(5, 3).
    ASSERT_EQ(MedianRowsKernel(row.data(), 1, 3, dst.data(), 2), 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{1, 5, 3}));  // positions 1, 5, 5, 3, smaller neighbours
    const std::vector<float> column = {1.0f, 5.0f, 3.0f};
    std::vector<float> out(3);
    // The column is 3 high and 1 wide and holds the same values as the row, so it must give the
    // same medians. Swapped sizes would make the window too long for the line.
    ASSERT_EQ(MedianColumnsKernel(column.data(), 3, 1, out.data(), 3), 0);
    EXPECT_EQ(out, (std::vector<float>{1.0f, 3.0f, 3.0f}));
}

// -0.0 orders just below +0.0, so which zero a median carries depends on the window alone; the
// extremes and both signs check the order of the keys.
template <class T>
void CheckZerosAndExtremes() {
    // The smallest denormal puts values right beside the zeros: -tiny sorts just below -0.0 and
    // tiny just above +0.0.
    const T z = T(0), nz = -T(0), big = std::numeric_limits<T>::max(), tiny = std::numeric_limits<T>::denorm_min();
    // Windows of 3: {-0,-0,+0} -> -0; {-0,+0,+0} -> +0.
    const std::vector<T> row = {nz, nz, z, z, nz, z};
    std::vector<T> dst(row.size());
    ASSERT_EQ(MedianRowsKernel(row.data(), 1, int(row.size()), dst.data(), 3), 0);
    // With the ends repeated, the first two windows hold at least two negative zeros and give
    // -0.0. The other four hold two positive ones and give +0.0.
    const bool negative[] = {true, true, false, false, false, false};
    for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(std::signbit(dst[i]), negative[i]) << i;
    const std::vector<T> wide = {-big, big, -tiny, tiny, nz, -T(1), T(1), -big};
    std::vector<T> out(wide.size());
    ASSERT_EQ(MedianRowsKernel(wide.data(), 1, int(wide.size()), out.data(), 5), 0);
    // Frames -big,-big | ... | -big,-big; each window's third smallest.
    const std::vector<T> expected = {-big, -tiny, nz, nz, nz, nz, -T(1), -big};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
        // The sign needs its own check, because -0.0 == +0.0 would pass the comparison above.
        EXPECT_EQ(std::signbit(out[i]), std::signbit(expected[i])) << i;
    }
}

TEST(MedianRows, ZerosCarryTheirSignAndExtremesOrder) {
    CheckZerosAndExtremes<float>();
    CheckZerosAndExtremes<double>();
}

TEST(MedianRows, Statuses) {
    struct Case {
        int s;
        int rows, columns;  // statuses of the row and the column kernel on a 4-high, 6-wide image
    };
    // The limits are exact: s = 4 fits the height of 4 and s = 6 the width of 6, while one more is
    // too wide. Sizes -3, -2, 0 and 1 get the same status from both kernels, whatever the image
    // size.
    const Case cases[] = {
        {-3, ST_KERNEL_SIZE_NEGATIVE, ST_KERNEL_SIZE_NEGATIVE},
        {-2, ST_KERNEL_SIZE_NEGATIVE, ST_KERNEL_SIZE_NEGATIVE},
        {0, ST_KERNEL_WIDTH_ZERO, ST_KERNEL_WIDTH_ZERO},
        {1, ST_KERNEL_REFUSED_3005, ST_KERNEL_REFUSED_3005},
        {4, 0, 0},
        {5, 0, ST_KERNEL_TOO_WIDE},
        {6, 0, ST_KERNEL_TOO_WIDE},
        {7, ST_KERNEL_TOO_WIDE, ST_KERNEL_TOO_WIDE},
    };
    // The image is constant because only the statuses are compared here.
    const std::vector<uint16_t> src(24, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE("s " + std::to_string(c.s));
        std::vector<uint16_t> dst(24, 0);
        EXPECT_EQ(MedianRowsKernel(src.data(), 4, 6, dst.data(), c.s), c.rows);
        EXPECT_EQ(MedianColumnsKernel(src.data(), 4, 6, dst.data(), c.s), c.columns);
    }
}

TEST(MedianRows, NaNIsRefusedWhereverItLies) {
    // The last column is one that no row window ever leaves.
    for (int at : {0, 5, 11, 23}) {
        std::vector<double> src(24, 2.0);
        src[size_t(at)] = std::numeric_limits<double>::quiet_NaN();
        // No median of this data can be -1.0, so a single written pixel would show.
        std::vector<double> dst(24, -1.0);
        EXPECT_EQ(MedianRowsKernel(src.data(), 4, 6, dst.data(), 3), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED) << at;
        EXPECT_EQ(dst, std::vector<double>(24, -1.0)) << "nothing is written before the refusal";
        EXPECT_EQ(MedianColumnsKernel(src.data(), 4, 6, dst.data(), 3), ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED) << at;
    }
}

TEST(MedianRows, InPlaceEqualsSeparateBuffers) {
    std::mt19937 rng(11);
    // One even and one odd size, since the even case combines two window placements for each
    // pixel.
    for (int s : {4, 9}) {
        // Height and width differ, so a kernel that mixed them up could not pass unnoticed.
        auto src = Random<uint16_t>(23 * 37, rng, false);
        std::vector<uint16_t> rows(src.size()), columns(src.size());
        ASSERT_EQ(MedianRowsKernel(src.data(), 23, 37, rows.data(), s), 0);
        ASSERT_EQ(MedianColumnsKernel(src.data(), 23, 37, columns.data(), s), 0);
        auto inPlace = src;
        // Source and destination are the same buffer. A window that read medians already written,
        // instead of the original pixels, would give a different result.
        ASSERT_EQ(MedianRowsKernel(inPlace.data(), 23, 37, inPlace.data(), s), 0);
        EXPECT_EQ(inPlace, rows);
        // The row pass has replaced the pixels, so the source is restored before the column pass.
        inPlace = src;
        ASSERT_EQ(MedianColumnsKernel(inPlace.data(), 23, 37, inPlace.data(), s), 0);
        EXPECT_EQ(inPlace, columns);
    }
}
