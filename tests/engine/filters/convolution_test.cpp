// Convolution with a kernel image against a direct sum over reflected coordinates; even kernels
// against the sums re-centred by an independent cubic B-spline.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/convolution.h"
#include "engine/kernels/window.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;
using filtertest::Bounce;

namespace {

// Sum over the mask's cells (r, c) in row order of K(kh-1-r, kw-1-c) * P(y + r - kh/2, x + c - kw/2): an
// even side's sum y is centred half a pixel before y. (h + even kh) x (w + even kw) sums.
template <class T, class K>
std::vector<double> DirectSums(const std::vector<T>& p, int h, int w, const std::vector<K>& k, const std::vector<uint8_t>& mask,
                               int kh, int kw) {
    // An even side needs one more sum than the image has pixels, since its sums lie between
    // pixels. A 2 x 2 kernel on a 3 x 4 image gives 4 x 5 sums.
    const int er = kh % 2 == 0, ec = kw % 2 == 0;
    const int n = h + er, m = w + ec;
    std::vector<double> s(size_t(n) * m);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < m; ++x) {
            double sum = 0;
            for (int r = 0; r < kh; ++r)
                for (int c = 0; c < kw; ++c) {
                    // Cells outside the mask are skipped, not multiplied by zero: an infinite
                    // product there would otherwise turn the sum into NaN.
                    if (mask[size_t(r) * kw + c] != 1) continue;
                    // For kh = 3 the rows read are y - 1, y and y + 1; for kh = 2 they are y - 1
                    // and y, whose middle is y - 0.5.
                    const int64_t yy = y + r - kh / 2, xx = x + c - kw / 2;
                    // The kernel is read from its last cell back to its first, which makes this a
                    // convolution and not a correlation. The order of the additions is part of the
                    // expected result, because later tests compare bits.
                    sum += double(k[size_t(kh - 1 - r) * kw + (kw - 1 - c)]) * double(p[size_t(Bounce(yy, h) * w + Bounce(xx, w))]);
                }
            s[size_t(y) * m + x] = sum;
        }
    return s;
}

// Gives the cells that take part in the sum: all of them for a rectangle, those set by
// EllipticWindowMask for an ellipse. That function takes the width before the height, the reverse
// of this one.
std::vector<uint8_t> Mask(int kh, int kw, bool elliptic) {
    std::vector<uint8_t> mask(size_t(kh) * kw, 1);
    if (elliptic) EllipticWindowMask(mask.data(), kw, kh, 1, 0);
    return mask;
}

template <class T>
class Convolution : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(Convolution, Types);

TYPED_TEST(Convolution, OddKernelsEqualTheDirectSum) {
    using T = TypeParam;
    struct Case {
        int kh, kw;
        bool elliptic;
    };
    std::mt19937 rng(11);
    // Divided by 16 these give weights from -1.5 to 2.5, so sums with both signs reach the
    // conversion to integer types.
    std::uniform_int_distribution<int> sixteenths(-24, 40);
    std::uniform_real_distribution<double> real(-1.5, 1.5);
    const int h = 45, w = 17;  // more rows than one band of sums
    const auto p = filtertest::RandomPlane<T>(h, w, 5);
    for (const Case c : {Case{1, 3, false}, Case{3, 1, false}, Case{3, 3, false}, Case{5, 5, false}, Case{7, 3, false},
                         Case{3, 9, false}, Case{5, 5, true}, Case{7, 11, true}, Case{13, 17, false}}) {
        // Sixteenths keep integer sums exact; random weights test the float types' rounding.
        std::vector<double> k(size_t(c.kh) * c.kw);
        for (double& v : k) v = std::is_floating_point_v<T> ? real(rng) : sixteenths(rng) / 16.0;
        const auto mask = Mask(c.kh, c.kw, c.elliptic);
        const auto s = DirectSums(p, h, w, k, mask, c.kh, c.kw);
        std::vector<T> out(p.size());
        ASSERT_EQ(ConvolveWithDoubleKernel(p.data(), h, w, out.data(), k.data(), c.kh, c.kw, c.elliptic), 0);
        std::vector<T> expected(p.size());
        // With odd sides there is exactly one sum for each pixel, so the same index serves both
        // and no re-centring is needed.
        for (size_t i = 0; i < s.size(); ++i) expected[i] = filtertest::Store<T>(s[i]);
        EXPECT_EQ(out, expected) << c.kh << "x" << c.kw << (c.elliptic ? " elliptic" : "");
        // Float weights are widened: the same sums.
        const std::vector<float> kf(k.begin(), k.end());
        // The random weights lose digits when narrowed to float, so the sums are worked out again
        // from the narrowed values. Sixteenths survive the narrowing unchanged.
        const auto sf = DirectSums(p, h, w, kf, mask, c.kh, c.kw);
        ASSERT_EQ(ConvolveWithFloatKernel(p.data(), h, w, out.data(), kf.data(), c.kh, c.kw, c.elliptic), 0);
        for (size_t i = 0; i < sf.size(); ++i) expected[i] = filtertest::Store<T>(sf[i]);
        EXPECT_EQ(out, expected) << c.kh << "x" << c.kw << " float weights";
    }
}

// Element bits, so that NaN sums (an infinite product less another) compare too.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    // The sizes are compared first so that memcmp stays inside both buffers. Comparing bytes also
    // tells 0.0 from -0.0, which the == operator would call equal.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Large, tiny, signed-zero and ordinary values: sums that overflow, cancel and round differently in
// every order, so a changed order or a fused multiply-add shows.
template <class T>
std::vector<T> HardPlane(int h, int w, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<T> v(size_t(h) * size_t(w));
    if constexpr (std::is_floating_point_v<T>) {
        const T top = std::numeric_limits<T>::max();
        // About one value in four comes from this list. Two neighbours at the top value with
        // weights of 1 overflow to infinity, and top with -top cancels to nothing.
        const T picks[] = {top, -top, top / 3, std::numeric_limits<T>::denorm_min(), T(-0.0), T(1e-30), T(0.1), T(-7.5)};
        std::uniform_real_distribution<double> d(-1000, 1000);
        for (T& x : v) x = rng() % 4 == 0 ? picks[rng() % 8] : T(d(rng));
    } else {
        for (T& x : v) x = rng() % 4 == 0 ? std::numeric_limits<T>::max() : T(rng() % 1000);
    }
    return v;
}

TEST(ConvolutionRowSums, EveryVectorFormEqualsThePixelByPixelSum) {
    using namespace convolution_detail;
    using Form = std::function<void(const double* const*, const double*, int, int64_t, double*)>;
    // The common shape of all forms: pointers to the rows of cells, one weight for each, their
    // count, the row width, and the output. Sum x adds cells[k][x] * weights[k] over k.
    struct Named {
        const char* name;
        int64_t narrowest;  // the form needs rows at least this wide
        bool available;
        Form run;
    };
    // The dispatching function has to cope with any width from 1 up, so it runs in every case; the
    // vector forms join only where the build has them.
    std::vector<Named> forms{{"dispatch", 1, true, RowSums}};
#if defined(OZO_CONVOLUTION_VECTORS)
    forms.push_back({"sse2", 16, true, RowSumsSse2});
#if defined(OZO_CONVOLUTION_X86)
    // Being compiled in is not enough here: the level found at run time decides whether the form
    // is called, since a processor without these instructions would stop the test.
    forms.push_back({"avx", 32, VectorLevel() >= 1, RowSumsAvx});
    forms.push_back({"avx512", 64, VectorLevel() >= 2, RowSumsAvx512});
#endif
#endif
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> real(-1.5, 1.5);
    const double odd[] = {1e300, -1e-300, 0.0, -0.0, 3.0, 1.0 / 3};
    for (const int count : {1, 2, 9, 25, 40})
        for (const int64_t m : {1, 5, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 129, 200}) {
            std::vector<std::vector<double>> rows(static_cast<size_t>(count));
            std::vector<const double*> cells(static_cast<size_t>(count));
            std::vector<double> weights(static_cast<size_t>(count));
            for (int k = 0; k < count; ++k) {
                // Three values more than the width leave room for the shifted start below, which
                // moves by up to two.
                const auto plane = HardPlane<double>(1, int(m) + 3, unsigned(k * 100 + m));
                rows[size_t(k)] = plane;
                // Starts shifted by 0, 1 or 2 doubles keep the rows from sharing one alignment, so
                // a form relying on aligned loads would show.
                cells[size_t(k)] = rows[size_t(k)].data() + k % 3;
                // Every fifth cell, from k = 4 on, gets an extreme or signed-zero weight. Counts
                // of 1 and 2 therefore have ordinary weights only.
                weights[size_t(k)] = k % 5 == 4 ? odd[rng() % 6] : real(rng);
            }
            std::vector<double> expected(static_cast<size_t>(m));
            // The scalar sum over the whole range 0 to m is the reference for every form,
            // including the dispatching one.
            RowSumsScalar(cells.data(), weights.data(), count, 0, m, expected.data());
            for (const Named& f : forms) {
                if (!f.available || m < f.narrowest) continue;
                // The output starts at 99 so that a sum left unwritten, for instance in the tail
                // after the last block, does not pass by chance.
                std::vector<double> sums(static_cast<size_t>(m), 99.0);
                f.run(cells.data(), weights.data(), count, m, sums.data());
                EXPECT_TRUE(SameBits(sums, expected)) << f.name << " cells " << count << " width " << m;
            }
        }
}

TYPED_TEST(Convolution, WideRowsAndHardValuesGiveTheDirectSumsBits) {
    using T = TypeParam;
    struct Case {
        int h, w, kh, kw;
        bool elliptic;
    };
    std::mt19937 rng(19);
    std::uniform_int_distribution<int> sixteenths(-24, 40);
    std::uniform_real_distribution<double> real(-1.5, 1.5);
    // Widths about each vector block (16, 32, 64 sums), kernels as wide or high as the image.
    for (const Case c : {Case{37, 63, 5, 5, false}, Case{20, 64, 3, 3, false}, Case{19, 65, 15, 15, false},
                         Case{33, 130, 15, 15, true}, Case{15, 15, 15, 15, false}, Case{9, 131, 9, 131, false},
                         Case{70, 33, 1, 3, false}, Case{40, 97, 7, 1, false}, Case{3, 200, 3, 5, false},
                         Case{41, 67, 4, 4, false}, Case{12, 70, 2, 6, false}, Case{18, 64, 5, 2, false}}) {
        const auto p = HardPlane<T>(c.h, c.w, unsigned(c.h * 1000 + c.w));
        std::vector<double> k(size_t(c.kh) * c.kw);
        for (double& v : k) v = std::is_floating_point_v<T> ? real(rng) : sixteenths(rng) / 16.0;
        const auto mask = Mask(c.kh, c.kw, c.elliptic);
        std::vector<double> s = DirectSums(p, c.h, c.w, k, mask, c.kh, c.kw);
        std::vector<T> expected(p.size());
        const int er = c.kh % 2 == 0, ec = c.kw % 2 == 0;
        if (!er && !ec) {
            // The engine's own StoreSum converts here, so this test judges the bits of the sums
            // and not the conversion of infinite or NaN ones.
            for (size_t i = 0; i < s.size(); ++i) expected[i] = StoreSum<T>(s[i]);
        } else {
            // The same re-centring of the same sums.
            const int n = c.h + er, m = c.w + ec;
            // The prefilter works in place: from here on s holds spline coefficients and no longer
            // the sums.
            ASSERT_EQ(BSplinePrefilter(s.data(), n, m), 0);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    expected[size_t(y) * c.w + x] = StoreSum<T>(ClampToFinite(
                        BSplineInterpolate(s.data(), n, m, double(x + ec) - 0.5 * ec, double(y + er) - 0.5 * er)));
        }
        std::vector<T> out(p.size());
        ASSERT_EQ(ConvolveWithDoubleKernel(p.data(), c.h, c.w, out.data(), k.data(), c.kh, c.kw, c.elliptic), 0);
        EXPECT_TRUE(SameBits(out, expected)) << c.h << "x" << c.w << " kernel " << c.kh << "x" << c.kw;
    }
}

TEST(ConvolutionEven, SumsRecentredByTheSpline) {
    struct Case {
        int h, w, kh, kw;
    };
    for (const Case c : {Case{9, 11, 2, 2}, Case{9, 11, 4, 3}, Case{9, 11, 3, 4}, Case{12, 10, 6, 2}, Case{2, 7, 2, 3},
                         Case{7, 2, 3, 2}, Case{40, 35, 4, 4}}) {
        const auto p = filtertest::RandomPlane<double>(c.h, c.w, 17);
        std::vector<double> k = filtertest::RandomPlane<double>(c.kh, c.kw, 23, -1, 1);
        const auto mask = Mask(c.kh, c.kw, false);
        const int er = c.kh % 2 == 0, ec = c.kw % 2 == 0;
        // In contrast to the test above, the spline is the oracle's own, so an error in the
        // engine's prefilter or interpolation cannot cancel out.
        const filtertest::Spline spline(DirectSums(p, c.h, c.w, k, mask, c.kh, c.kw), c.h + er, c.w + ec);
        std::vector<double> out(p.size());
        ASSERT_EQ(ConvolveWithDoubleKernel(p.data(), c.h, c.w, out.data(), k.data(), c.kh, c.kw, false), 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // At takes the row before the column, the reverse of BSplineInterpolate.
                const double expected = spline.At(y + 0.5 * er, x + 0.5 * ec);
                // The coefficients are rounded to float.
                EXPECT_NEAR(out[size_t(y) * c.w + x], expected, 2e-6 * 3000) << c.kh << "x" << c.kw << " at " << y << "," << x;
            }
    }
}

TEST(ConvolutionHandCases, ShiftTruncationWrapAndConstants) {
    // 1 at the bottom right moves the image down and right, reflected at the top and left.
    const std::vector<double> corner{0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> p{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> out(12);
    ASSERT_EQ(ConvolveWithDoubleKernel(p.data(), 3, 4, out.data(), corner.data(), 3, 3, false), 0);
    // Flipped, the kernel reads the pixel one up and one left. The first output therefore reads
    // (-1, -1), reflected to (1, 1), which is 6; the next reads (-1, 0), reflected to (1, 0),
    // which is 5.
    EXPECT_EQ(out, (std::vector<uint8_t>{6, 5, 6, 7, 2, 1, 2, 3, 6, 5, 6, 7}));
    // Truncated, not rounded.
    const std::vector<double> binomial{0.25, 0.5, 0.25};
    const std::vector<uint8_t> row{0, 0, 3, 0, 0};
    std::vector<uint8_t> r(5);
    ASSERT_EQ(ConvolveWithDoubleKernel(row.data(), 1, 5, r.data(), binomial.data(), 1, 3, false), 0);
    // The centre sum is 1.5 and is stored as 1; its neighbours get 0.75 and are stored as 0.
    EXPECT_EQ(r, (std::vector<uint8_t>{0, 0, 1, 0, 0}));
    // A sum of -1 wraps to the type's largest value; 256.7 to 0.
    const std::vector<double> minusOne{0, -1, 0};
    const std::vector<uint8_t> ones{1, 1, 1};
    // The buffer r still has five elements from the case before; a row of three uses only the
    // first three.
    ASSERT_EQ(ConvolveWithDoubleKernel(ones.data(), 1, 3, r.data(), minusOne.data(), 1, 3, false), 0);
    EXPECT_EQ(r[1], 255);
    const std::vector<uint16_t> ones16{1, 1, 1};
    std::vector<uint16_t> r16(3);
    ASSERT_EQ(ConvolveWithDoubleKernel(ones16.data(), 1, 3, r16.data(), minusOne.data(), 1, 3, false), 0);
    EXPECT_EQ(r16, (std::vector<uint16_t>{65535, 65535, 65535}));
    const std::vector<double> scale{0, 256.7, 0};
    ASSERT_EQ(ConvolveWithDoubleKernel(ones.data(), 1, 3, r.data(), scale.data(), 1, 3, false), 0);
    // 256.7 is first cut to 256, and 256 modulo 256 is 0.
    EXPECT_EQ(r[1], 0);
    // A 2 x 2 mean keeps a constant everywhere, borders included.
    const std::vector<double> quarter(4, 0.25);
    const std::vector<double> constant(30, 7.25);
    std::vector<double> c(30);
    ASSERT_EQ(ConvolveWithDoubleKernel(constant.data(), 5, 6, c.data(), quarter.data(), 2, 2, false), 0);
    // The tolerance is needed because even kernels pass through the spline, whose coefficients are
    // rounded to float.
    for (double v : c) EXPECT_NEAR(v, 7.25, 1e-5);
    // In place, odd and even: the same as into another buffer.
    for (const int kw : {3, 4}) {
        auto same = filtertest::RandomPlane<uint16_t>(40, 9, 4);
        std::vector<uint16_t> apart(same.size());
        const std::vector<double> k3(size_t(3) * kw, 0.125);
        // The separate buffer is filled first, because the second call overwrites the source it
        // reads.
        ASSERT_EQ(ConvolveWithDoubleKernel(same.data(), 40, 9, apart.data(), k3.data(), 3, kw, false), 0);
        ASSERT_EQ(ConvolveWithDoubleKernel(same.data(), 40, 9, same.data(), k3.data(), 3, kw, false), 0);
        EXPECT_EQ(same, apart) << kw;
    }
    // An even kernel as wide and high as a 2 x 2 image works.
    const std::vector<double> tiny{1, 2, 3, 4};
    std::vector<double> t(4);
    EXPECT_EQ(ConvolveWithDoubleKernel(tiny.data(), 2, 2, t.data(), quarter.data(), 2, 2, false), 0);
}

TEST(ConvolutionHandCases, EllipticKernelIgnoresTheCorners) {
    const auto p = filtertest::RandomPlane<float>(9, 9, 3);
    std::vector<double> k(25, 0.04), kc = k;
    // Indices 0, 4, 20 and 24 are the four corners of the 5 x 5 kernel; a weight of 1000 there
    // would swamp the others at 0.04.
    for (int i : {0, 4, 20, 24}) kc[size_t(i)] = 1000;
    std::vector<float> a(81), b(81);
    ASSERT_EQ(ConvolveWithDoubleKernel(p.data(), 9, 9, a.data(), k.data(), 5, 5, true), 0);
    ASSERT_EQ(ConvolveWithDoubleKernel(p.data(), 9, 9, b.data(), kc.data(), 5, 5, true), 0);
    EXPECT_EQ(a, b);
    ASSERT_EQ(ConvolveWithDoubleKernel(p.data(), 9, 9, b.data(), kc.data(), 5, 5, false), 0);
    // The rectangular call proves that the large corners do matter when they are read, so the
    // equality above comes from the ellipse.
    EXPECT_NE(a, b);
}

TEST(ConvolutionChecks, InOrderAndNothingWritten) {
    const std::vector<double> p(12, 1.0), k(40, 0.5);
    std::vector<double> out(12, -3.0);
    struct Case {
        int kh, kw;
        bool elliptic;
        int status;
    };
    // The image is 3 high and 4 wide, so a width of 5 and a height of 4 each go one too far. With
    // both sides zero the width is reported, which fixes the order of those two checks. An
    // elliptic kernel reports a zero side with statuses of its own.
    for (const Case c : {Case{-1, 3, false, ST_KERNEL_SIZE_NEGATIVE}, Case{3, -1, false, ST_KERNEL_SIZE_NEGATIVE},
                         Case{3, 0, false, ST_KERNEL_WIDTH_ZERO}, Case{0, 3, false, ST_KERNEL_HEIGHT_ZERO},
                         Case{0, 0, false, ST_KERNEL_WIDTH_ZERO}, Case{1, 1, false, ST_KERNEL_REFUSED_3005},
                         Case{1, 5, false, ST_KERNEL_TOO_WIDE}, Case{4, 3, false, ST_KERNEL_TOO_HIGH},
                         Case{3, 0, true, ST_ELLIPSE_ZERO_X_AXIS}, Case{0, 3, true, ST_ELLIPSE_ZERO_Y_AXIS}}) {
        EXPECT_EQ(ConvolveWithDoubleKernel(p.data(), 3, 4, out.data(), k.data(), c.kh, c.kw, c.elliptic), c.status)
            << c.kh << "x" << c.kw;
    }
    // This has to be checked before the last call, which succeeds and writes to out.
    EXPECT_EQ(out, std::vector<double>(12, -3.0));
    // As wide and as high as the image is accepted.
    EXPECT_EQ(ConvolveWithDoubleKernel(p.data(), 3, 4, out.data(), k.data(), 3, 4, false), 0);
}

}  // namespace
