// Binomial smoothing against a direct two-pass sum, the hand cases and the checks.
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/binomial.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;
using filtertest::Bounce;

namespace {

// C(n, k) by the product formula, independent of Pascal's rows.
int64_t Choose(int n, int k) {
    int64_t c = 1;
    // Multiplying before dividing keeps each step whole, because after step i the value is C(n - k
    // + i, i). For C(4, 2) it goes 1 * 3 / 1 = 3, then 3 * 4 / 2 = 6.
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

// One pass in exact arithmetic: integers round down, floating types sum in double.
template <class T>
std::vector<T> Pass(const std::vector<T>& in, int h, int w, int s, bool rows) {
    std::vector<T> out(in.size());
    const int r = s / 2;
    // The weights of a window of s add up to 2^(s-1): for s = 3 they are 1, 2, 1 and d is 4.
    const int64_t d = int64_t(1) << (s - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 64 bits are enough for the largest case: a 32-bit value times the weight total 2^24
            // of a window of 25 stays below 2^56.
            int64_t exact = 0;
            double sum = 0;
            for (int i = 0; i < s; ++i) {
                const int k = s - 1 - i;
                // Only the coordinate along the pass moves and is reflected at the border; the
                // other stays on the pixel.
                const int64_t yy = rows ? y : Bounce(y + i - r, h), xx = rows ? Bounce(x + i - r, w) : x;
                const T v = in[size_t(yy * w + xx)];
                // The weight is divided by d before the product, and the terms are added in window
                // order. Double sums are compared exactly, so another order could differ in the
                // last bit.
                if constexpr (std::is_floating_point_v<T>) sum += double(v) * (double(Choose(s - 1, k)) / double(d));
                else exact += int64_t(v) * Choose(s - 1, k);
            }
            if constexpr (std::is_floating_point_v<T>) out[size_t(y) * w + x] = T(sum);
            else out[size_t(y) * w + x] = T(exact / d);
        }
    return out;
}

template <class T>
class Binomial : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(Binomial, Types);

TYPED_TEST(Binomial, EqualsTwoDirectPasses) {
    using T = TypeParam;
    struct Case {
        int h, w, s;
    };
    // The widths are at least twice the window, such as 50 for 25 and 46 for 23; the checks below
    // refuse 9 for 5. The height has no such limit: 4 rows and 1 row are smoothed with a window of
    // 5.
    for (const Case c : {Case{9, 12, 3}, Case{8, 10, 5}, Case{4, 10, 5}, Case{1, 12, 5}, Case{30, 50, 25}, Case{13, 46, 23}}) {
        const auto p = filtertest::RandomPlane<T>(c.h, c.w, 21);
        std::vector<T> out(p.size());
        ASSERT_EQ(BinomialKernel(p.data(), c.h, c.w, out.data(), c.s), 0) << c.s;
        // Rows go first, then columns. Each pass rounds its result to T before the next one reads
        // it, so swapping them could change integer results.
        EXPECT_EQ(out, Pass(Pass(p, c.h, c.w, c.s, true), c.h, c.w, c.s, false)) << c.h << "x" << c.w << " s " << c.s;
    }
}

TYPED_TEST(Binomial, WideRowsAndTopValuesEqualTwoDirectPasses) {
    using T = TypeParam;
    struct Case {
        int h, w, s;
    };
    // Widths about the 16- and 32-value blocks, every size the narrow sums serve, the largest values (the
    // largest sums) in runs, images lower than the window.
    for (const Case c : {Case{21, 16, 3}, Case{6, 17, 5}, Case{19, 33, 7}, Case{40, 67, 9}, Case{3, 100, 5},
                         Case{2, 40, 9}, Case{1, 31, 3}, Case{17, 130, 11}, Case{5, 32, 5}, Case{7, 95, 9}}) {
        auto p = filtertest::RandomPlane<T>(c.h, c.w, unsigned(c.w));
        for (size_t i = 0; i < p.size(); ++i)
            if (i % 7 < 3) p[i] = std::numeric_limits<T>::max();
        std::vector<T> out(p.size());
        ASSERT_EQ(BinomialKernel(p.data(), c.h, c.w, out.data(), c.s), 0) << c.s;
        EXPECT_EQ(out, Pass(Pass(p, c.h, c.w, c.s, true), c.h, c.w, c.s, false)) << c.h << "x" << c.w << " s " << c.s;
    }
}

TYPED_TEST(Binomial, ConstantsStayAndChecksComeInOrder) {
    using T = TypeParam;
    // For integers the largest value gives the largest possible sum, and the division returns it
    // exactly: 255 * 2^24 / 2^24 is 255 again.
    const T top = std::is_floating_point_v<T> ? T(12.5) : std::numeric_limits<T>::max();
    std::vector<T> flat(30 * 60, top), out(flat.size());
    ASSERT_EQ(BinomialKernel(flat.data(), 30, 60, out.data(), 25), 0);
    if constexpr (std::is_floating_point_v<T>) {
        for (T v : out) EXPECT_NEAR(v, top, 1e-5);
    } else {
        EXPECT_EQ(out, flat);
    }
    std::vector<T> untouched(flat.size(), T(3));
    // A window of 25 passes above with a divisor of 2^24, and 27, the next odd size, is already
    // refused.
    for (const auto& [s, status] : {std::pair{-3, ST_KERNEL_SIZE_NEGATIVE}, std::pair{0, ST_KERNEL_REFUSED_3014},
                                    std::pair{1, ST_KERNEL_REFUSED_3005}, std::pair{2, ST_MEDIAN_KERNEL_EVEN},
                                    std::pair{27, ST_KERNEL_DIVISOR_TOO_LARGE}, std::pair{31, ST_KERNEL_DIVISOR_TOO_LARGE}}) {
        EXPECT_EQ(BinomialKernel(flat.data(), 30, 60, untouched.data(), s), status) << s;
    }
    EXPECT_EQ(BinomialKernel(flat.data(), 30, 9, untouched.data(), 5), ST_SEPARABLE_KERNEL_TOO_WIDE);
    EXPECT_EQ(untouched, std::vector<T>(flat.size(), T(3)));
}

TEST(BinomialCases, ImpulseAndRowEnds) {
    std::vector<uint8_t> p(49, 0), out(49);
    p[24] = 255;
    ASSERT_EQ(BinomialKernel(p.data(), 7, 7, out.data(), 3), 0);
    // The row pass leaves 63, 127, 63 around the impulse (255 / 4 and 510 / 4, rounded down). The
    // column pass then gives 254 / 4 = 63 at the centre, 127 / 4 = 31 above, 126 / 4 = 31 to the
    // left and 63 / 4 = 15 at the corners.
    EXPECT_EQ(out[24], 63);
    EXPECT_EQ(out[17], 31);
    EXPECT_EQ(out[23], 31);
    EXPECT_EQ(out[16], 15);
    EXPECT_EQ(out[32], 15);
    const std::vector<uint8_t> row{10, 20, 30, 40, 50, 60};
    std::vector<uint8_t> r(6);
    const int c[3] = {1, 2, 1};
    ASSERT_EQ(BinomialRowsInt(row.data(), 1, 6, r.data(), c, 3, 1, 4), 0);
    // Reflection does not repeat the end value: the window at the front reads 20, 10, 20, so (20 +
    // 20 + 20) / 4 = 15. At the back (50 + 120 + 50) / 4 = 55.
    EXPECT_EQ(r.front(), 15);
    EXPECT_EQ(r.back(), 55);
    // Row n has n + 1 coefficients, so row 24 fills all 25 places.
    int pascal[25];
    BinomialCoefficients(24, pascal);
    EXPECT_EQ(pascal[12], 2704156);
    BinomialCoefficients(0, pascal);
    EXPECT_EQ(pascal[0], 1);
}

}  // namespace
