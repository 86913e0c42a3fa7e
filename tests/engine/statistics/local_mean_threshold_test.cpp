// Local-mean thresholds: the kernel against a direct disc sum over mirrored coordinates, the
// interval rule, the window checks, and the slots of the binary destination per source type.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/isotropic.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/kernels/window.h"
#include "engine/statistics/local_mean_threshold.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// Checks the local-mean threshold in two layers, first the kernel LocalMeanCompare and then the
// image methods built on it. Oracle recomputes each expected byte the slow way, by summing the
// disc around a pixel with coordinates mirrored at the borders and testing the mean against an
// interval around the centre pixel. The kernel tests compare against it over random planes, window
// sizes, ranges and modes, and the image tests reuse it per source type. Destinations are filled
// beforehand with a value such as 7, 9 or 77, so a result that was never written can be told from
// a 0 or 1.
int64_t Mirror(int64_t i, int64_t n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; }

// Drops the fraction towards zero, so 0.6 and -0.6 both become 0. Values of 9.3e18 and beyond, in
// either direction, become the int64_t limit on that side.
int64_t Trunc64(long double v) {
    if (v >= 9.3e18L) return std::numeric_limits<int64_t>::max();
    if (v <= -9.3e18L) return std::numeric_limits<int64_t>::min();
    return int64_t(std::trunc(v));
}

// The expected bytes: every window summed cell by cell in long double (exact for the data used
// here), the mean integer for 8/16-bit, the interval from the centre by the range rule.
template <class T>
std::vector<uint8_t> Oracle(const std::vector<T>& src, int h, int w, int b, double x, int mode) {
    std::vector<uint8_t> mask(size_t(b) * size_t(b));
    EllipticWindowMask(mask.data(), b, b, 1, 0);
    // An even window has no middle cell, so it reaches one cell further right and down than left
    // and up: b = 4 gives c0 = 1 and offsets -1 to 2, while b = 5 gives -2 to 2.
    const int c0 = (b - 1) / 2;
    std::vector<uint8_t> out(size_t(h) * size_t(w));
    const bool integer = sizeof(T) <= 2 && std::is_integral_v<T>;
    for (int y = 0; y < h; ++y)
        for (int xx = 0; xx < w; ++xx) {
            long double sum = 0;
            int64_t k = 0;
            for (int r = 0; r < b; ++r)
                for (int c = 0; c < b; ++c)
                    if (mask[size_t(r * b + c)] == 1) {
                        // Mirroring does not repeat the border pixel: offset -2 at row 0 reads row
                        // 2, and one row past the end reads row h - 2. One reflection is enough
                        // because the callers keep b within both sides of the image.
                        sum += (long double)src[size_t(Mirror(y + r - c0, h) * w + Mirror(xx + c - c0, w))];
                        ++k;
                    }
            // The divisor is the number of disc cells, not b * b.
            long double m = sum / k;
            // 8 and 16-bit pixels are compared with a whole-number mean; 32-bit and real pixels
            // keep the fraction.
            if (integer) m = std::floor(m);
            uint8_t v;
            if (mode == 0) v = uint8_t(m);
            else {
                // The ends are formed in double, as the range and the centre are doubles.
                const double centre = double(src[size_t(y * w + xx)]);
                // A range of 1 or more is an absolute distance and a smaller one a fraction of the
                // centre. For centre 100, both x = 10 and x = 0.1 give the interval 90 to 110.
                const double lo = x >= 1 ? centre - x : (1 - x) * centre, hi = x >= 1 ? centre + x : (1 + x) * centre;
                const long double L = (long double)Trunc64(lo), H = (long double)Trunc64(hi);
                // Mode 1 selects a mean inside the interval with both ends included, mode 2 a mean
                // above it and mode 3 a mean below it.
                v = uint8_t(mode == 1 ? (L <= m && m <= H) : mode == 2 ? m > H : m < L);
            }
            out[size_t(y * w + xx)] = v;
        }
    return out;
}

// Draws whole numbers from lo to hi, both included, even for real pixel types, which keeps the
// sums in Oracle exact. The seed fixes the data, so a failing case can be run again.
template <class T>
std::vector<T> RandomPlane(int n, double lo, double hi, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_int_distribution<int64_t> d{int64_t(lo), int64_t(hi)};
    std::vector<T> v(static_cast<size_t>(n));
    for (auto& e : v) e = T(d(g));
    return v;
}

template <class T>
void CheckAgainstOracle(double lo, double hi, std::initializer_list<double> ranges) {
    // One shape is wider than high and the other higher than wide, so each side is the limit for
    // the largest window once.
    for (auto [h, w] : {std::pair{7, 9}, std::pair{9, 6}}) {
        const auto src = RandomPlane<T>(h * w, lo, hi, unsigned(h * 31 + w));
        // Windows start at 2, the smallest size the kernel accepts, and mode 0 runs only for 8-bit
        // pixels, the one type it writes for.
        for (int b = 2; b <= std::min(h, w); ++b)
            for (double x : ranges)
                for (int mode = std::is_same_v<T, uint8_t> ? 0 : 1; mode <= 3; ++mode) {
                    std::vector<uint8_t> out(size_t(h * w), 77);
                    ASSERT_EQ(LocalMeanCompare(src.data(), h, w, out.data(), b, x, mode), 0);
                    EXPECT_EQ(out, Oracle(src, h, w, b, x, mode)) << h << "x" << w << " b " << b << " x " << x << " mode " << mode;
                }
    }
}

TEST(LocalMeanCompareTest, EqualsDirectDiscSumForEveryTypeModeAndWindow) {
    // The value 1 is the smallest absolute range and 0.999 lies just under it, which tests both
    // sides of the switch between the two rules.
    CheckAgainstOracle<uint8_t>(0, 255, {1, 12, 0.2, 0.999});
    CheckAgainstOracle<uint16_t>(0, 65535, {1, 3000, 0.05});
    // 32-bit pixels above 2^31: ends beyond a 32-bit int.
    CheckAgainstOracle<uint32_t>(4000000000.0, 4000000200.0, {1, 60, 0.00000002});
    CheckAgainstOracle<float>(0, 1000, {1, 30, 0.1});
    CheckAgainstOracle<double>(-500, 500, {1, 30, 0.1});
}

TEST(LocalMeanCompareTest, ModeZeroIsTheIsotropicLowPass) {
    const int h = 11, w = 13;
    const auto src = RandomPlane<uint8_t>(h * w, 0, 255, 5);
    for (int b : {2, 3, 6, 11}) {
        std::vector<uint8_t> a(size_t(h * w)), c(size_t(h * w));
        // Mode 0 stores the mean itself, so the range passed here has no effect. The largest
        // window, 11, equals the height.
        ASSERT_EQ(LocalMeanCompare(src.data(), h, w, a.data(), b, 0.0, 0), 0);
        ASSERT_EQ(IsoLowPassKernel(src.data(), h, w, c.data(), b), 0);
        EXPECT_EQ(a, c) << b;
    }
    // Other types write nothing in mode 0.
    const std::vector<float> f(size_t(h * w), 3.0f);
    std::vector<uint8_t> out(size_t(h * w), 9);
    // The call still reports success, so the untouched 9s are the only sign that nothing was done.
    EXPECT_EQ(LocalMeanCompare(f.data(), h, w, out.data(), 3, 1.0, 0), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(size_t(h * w), 9));
}

TEST(LocalMeanCompareTest, WindowChecksWriteNothing) {
    const std::vector<uint16_t> src(6 * 8, 5);
    struct Case {
        int h, w, b, status;
    } cases[] = {{8, 6, -1, 3012}, {8, 6, 0, 3013}, {8, 6, 1, 3005}, {8, 6, 7, 2770}, {6, 8, 7, 2772}, {8, 6, 6, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> out(48, 9);
        EXPECT_EQ(LocalMeanCompare(src.data(), c.h, c.w, out.data(), c.b, 2.0, 1), c.status) << c.b;
        EXPECT_EQ(out, std::vector<uint8_t>(48, uint8_t(c.status ? 9 : 1))) << c.b;
    }
}

TEST(LocalMeanCompareTest, SixteenBitSumsOfAWholeLargeWindowDoNotOverflow) {
    // 300 x 300 cells of 65535 leave a 32-bit sum; the mean stays 65535, inside its interval.
    const int n = 300;
    const std::vector<uint16_t> src(size_t(n * n), 65535);
    for (int mode = 1; mode <= 3; ++mode) {
        std::vector<uint8_t> out(size_t(n * n), 9);
        // The interval is 65525 to 65545, so its upper end does not fit in 16 bits either and must
        // be formed in a wider type.
        ASSERT_EQ(LocalMeanCompare(src.data(), n, n, out.data(), n, 10.0, mode), 0);
        EXPECT_EQ(out, std::vector<uint8_t>(size_t(n * n), uint8_t(mode == 1))) << mode;
    }
}

TEST(LocalMeanCompareTest, IntervalRule) {
    struct Case {
        double c, x, m;
        int mode;
        uint8_t selected;
    } cases[] = {
        {100, 10, 110, 1, 1},  {100, 10, 111, 2, 1}, {100, 10, 110, 2, 0}, {100, 10, 89, 3, 1},
        {100, 0.1, 90, 1, 1},  {100, 0.1, 89, 3, 1}, {100, 1, 101, 1, 1},  {100, 1, 102, 2, 1},
        {100, 0.999, 199, 1, 1}, {100, 0.999, 0.5, 1, 1},
        // Real ends truncate: data in [0, 0.5] with a relative range has the interval [0, 0].
        {0.4, 0.5, 0.3, 2, 1}, {0.4, 0.5, 0.0, 1, 1}, {0.4, 0.5, 0.1, 1, 0},
        // Ends far beyond 32 bits are clamped, not wrapped.
        {1e30, 5, 1e30, 2, 1}, {1e30, 5, 1e30, 1, 0}, {-1e30, 5, -1e30, 3, 1}, {5e9, 2, 5e9 + 1, 1, 1},
    };
    // With centre 100, the range 0.999 gives ends 0.1 and 199.9, which truncate to 0 and 199, so
    // means of 0.5 and 199 are both inside. With centre 1e30 both ends clamp to the int64_t
    // maximum, so the mean 1e30 lies above the interval.
    for (const Case& c : cases) EXPECT_EQ(InRangeOfCentre(c.c, c.x, c.m, c.mode), c.selected) << c.c << " " << c.x << " " << c.m;
}

std::unique_ptr<OZO_Image> Binary(int w, int h, uint8_t fill = 7) {
    std::unique_ptr<OZO_Image> b(CreateImageOfType(w, h, IMG_BINARY));
    // The pointer is used only between Pin and Unpin, and each Pin needs its Unpin.
    uint8_t* p = b->store->Pin();
    std::memset(p, fill, size_t(b->PixelCount()));
    b->store->Unpin();
    return b;
}

// The three operations by mode: 1 in range, 3 above the local mean, 2 below it.
int RunLocalMean(int mode, OZO_Image& d, const OZO_Image* s, int b, double x) {
    if (mode == 1) return d.ThresholdLocalMeanInRange(s, b, x);
    // A pixel brighter than its surroundings has the mean below its interval, hence mode 3 for
    // "above".
    if (mode == 3) return d.ThresholdAboveLocalMean(s, b, x);
    return d.ThresholdBelowLocalMean(s, b, x);
}

TEST(LocalMeanThresholdSlotsTest, ConstantAndSingleBrightPixel) {
    const int w = 12, h = 10;
    auto flat = MakeImage<uint8_t>(IMG_GREY8, w, h, std::vector<uint8_t>(size_t(w * h), 100));
    for (double x : {10.0, 0.1})
        for (int mode = 1; mode <= 3; ++mode) {
            auto d = Binary(w, h);
            ASSERT_EQ(RunLocalMean(mode, *d, flat.get(), 5, x), 0);
            EXPECT_EQ(ElementsOf<uint8_t>(*d), std::vector<uint8_t>(size_t(w * h), uint8_t(mode == 1))) << x << mode;
        }
    std::vector<uint8_t> dot(size_t(w * h), 10);
    dot[size_t(5 * w + 6)] = 200;
    auto image = MakeImage<uint8_t>(IMG_GREY8, w, h, dot);
    auto above = Binary(w, h), inside = Binary(w, h), below = Binary(w, h);
    ASSERT_EQ(above->ThresholdAboveLocalMean(image.get(), 5, 20), 0);
    ASSERT_EQ(inside->ThresholdLocalMeanInRange(image.get(), 5, 20), 0);
    ASSERT_EQ(below->ThresholdBelowLocalMean(image.get(), 5, 20), 0);
    const auto a = ElementsOf<uint8_t>(*above), i = ElementsOf<uint8_t>(*inside), u = ElementsOf<uint8_t>(*below);
    // The bright pixel's interval is 180 to 220, while the mean over k disc cells is 10 + 190 / k,
    // far below 180.
    EXPECT_EQ(a[size_t(5 * w + 6)], 1);
    EXPECT_EQ(i[size_t(5 * w + 6)], 0);
    // The corner's window does not reach the bright pixel: its mean is 10 and its interval -10 to
    // 30.
    EXPECT_EQ(i[0], 1);
    EXPECT_EQ(a[0] + u[0], 0);
    EXPECT_EQ(a, Oracle(dot, h, w, 5, 20, 3));
    EXPECT_EQ(i, Oracle(dot, h, w, 5, 20, 1));
    EXPECT_EQ(u, Oracle(dot, h, w, 5, 20, 2));
}

TEST(LocalMeanThresholdSlotsTest, ChecksLeaveTheDestination) {
    auto src = MakeImage<uint8_t>(IMG_GREY8, 6, 8, std::vector<uint8_t>(48, 4));
    auto wide = MakeImage<uint8_t>(IMG_GREY8, 7, 8, std::vector<uint8_t>(56, 4));
    auto high = MakeImage<uint8_t>(IMG_GREY8, 6, 9, std::vector<uint8_t>(54, 4));
    struct Case {
        const OZO_Image* source;
        // The size cases use a valid window and the window cases a source of matching size, so
        // each status has a single cause.
        int b, status;
    } cases[] = {{nullptr, 3, 700}, {wide.get(), 3, 702}, {high.get(), 3, 712}, {src.get(), -1, 3012},
                 {src.get(), 0, 3013}, {src.get(), 1, 3005}, {src.get(), 7, 2770}};
    for (const Case& c : cases)
        for (int mode = 1; mode <= 3; ++mode) {
            auto d = Binary(6, 8);
            EXPECT_EQ(RunLocalMean(mode, *d, c.source, c.b, 2.0), c.status);
            EXPECT_EQ(ElementsOf<uint8_t>(*d), std::vector<uint8_t>(48, 7));
        }
    // This image is 8 wide and 6 high, so a window of 7 fits the width and fails on the height
    // alone.
    auto tall = MakeImage<uint8_t>(IMG_GREY8, 8, 6, std::vector<uint8_t>(48, 4));
    auto d = Binary(8, 6);
    EXPECT_EQ(d->ThresholdLocalMeanInRange(tall.get(), 7, 2.0), 2772);
}

TEST(LocalMeanThresholdSlotsTest, EverySourceType) {
    const int w = 9, h = 7, n = w * h;
    // Each run gets a new destination. EXPECT is used because an ASSERT cannot return from a
    // lambda that returns a value.
    auto run = [&](const OZO_Image* s, int mode) {
        auto d = Binary(w, h);
        EXPECT_EQ(RunLocalMean(mode, *d, s, 4, 0.2), 0);
        return ElementsOf<uint8_t>(*d);
    };
    const auto p8 = RandomPlane<uint8_t>(n, 0, 255, 1), g8 = RandomPlane<uint8_t>(n, 0, 255, 2),
               b8 = RandomPlane<uint8_t>(n, 0, 255, 3);
    const auto p16 = RandomPlane<uint16_t>(n, 0, 65535, 4);
    const auto p32 = RandomPlane<uint32_t>(n, 3000000000.0, 3000000900.0, 5);
    const auto pf = RandomPlane<float>(n, 0, 900, 6);
    const auto pd = RandomPlane<double>(n, -900, 900, 7);
    // Colour planes are stored one after the other: all of the first, then the second, then the
    // third.
    std::vector<uint8_t> rgb(p8);
    rgb.insert(rgb.end(), g8.begin(), g8.end());
    rgb.insert(rgb.end(), b8.begin(), b8.end());
    // Complex on the magnitude: 3-4-5 triangles give exact magnitudes.
    std::vector<double> cpx(size_t(2 * n)), magnitude(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The first n values are one part of the complex pixels and the next n the other. With i %
        // 11 = 2 they are 6 and 8, which gives magnitude 10.
        cpx[size_t(i)] = 3.0 * (i % 11);
        cpx[size_t(n + i)] = 4.0 * (i % 11);
        magnitude[size_t(i)] = 5.0 * (i % 11);
    }
    auto i8 = MakeImage<uint8_t>(IMG_GREY8, w, h, p8);
    auto i16 = MakeImage<uint16_t>(IMG_GREY16, w, h, p16);
    auto i32 = MakeImage<uint32_t>(IMG_UINT32, w, h, p32);
    auto iflt = MakeImage<float>(IMG_FLOAT, w, h, pf);
    auto idbl = MakeImage<double>(IMG_DOUBLE, w, h, pd);
    auto irgb = MakeImage<uint8_t>(IMG_RGB24, w, h, rgb);
    auto icpx = MakeImage<double>(IMG_COMPLEX, w, h, cpx);
    for (int mode = 1; mode <= 3; ++mode) {
        EXPECT_EQ(run(i8.get(), mode), Oracle(p8, h, w, 4, 0.2, mode));
        EXPECT_EQ(run(i16.get(), mode), Oracle(p16, h, w, 4, 0.2, mode));
        EXPECT_EQ(run(i32.get(), mode), Oracle(p32, h, w, 4, 0.2, mode));
        EXPECT_EQ(run(iflt.get(), mode), Oracle(pf, h, w, 4, 0.2, mode));
        EXPECT_EQ(run(idbl.get(), mode), Oracle(pd, h, w, 4, 0.2, mode));
        EXPECT_EQ(run(icpx.get(), mode), Oracle(magnitude, h, w, 4, 0.2, mode));
        auto expected = Oracle(p8, h, w, 4, 0.2, mode);
        const auto g = Oracle(g8, h, w, 4, 0.2, mode), b = Oracle(b8, h, w, 4, 0.2, mode);
        // A colour pixel is selected only if each of its three planes, thresholded on its own,
        // selects it.
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint8_t(expected[i] & g[i] & b[i]);
        EXPECT_EQ(run(irgb.get(), mode), expected);
    }
}

}  // namespace
