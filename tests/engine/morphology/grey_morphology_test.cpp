// Grey dilation and erosion kernels against a per-pixel oracle written from the definition: the
// maximum of f + v (minimum of f - v) over the listed cells at clamped coordinates, both middle
// origins along even sizes, saturated as the element type requires.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/morphology/grey_morphology.h"

using namespace OZOengine;

namespace {

// The exact result is formed in long double and, for integers, only held to 0 .. 4294967295, the
// range of the widest element type; narrowing to T is left to Clip. For uint8_t, 200 + 100
// therefore stays 300 here and becomes 255 there, while 10 - 20 is already 0 here.
template <class T>
long double Sum(T p, T v, bool dilate) {
    long double s = dilate ? (long double)p + (long double)v : (long double)p - (long double)v;
    if constexpr (!std::is_floating_point_v<T>) {
        if (s < 0) s = 0;
        if (s > 4294967295.0L) s = 4294967295.0L;
    }
    return s;
}

template <class T>
T Clip(long double a) {
    // A float or double takes the value as it is, without saturation. The integer branch needs an
    // upper bound only, because Sum has already raised negative differences to 0.
    if constexpr (std::is_same_v<T, float>) return float(double(a));
    else if constexpr (std::is_same_v<T, double>) return double(a);
    else return T(std::min<long double>(a, std::numeric_limits<T>::max()));
}

template <class T>
std::vector<T> Oracle(const std::vector<T>& f, int h, int w, const std::vector<T>& v, const std::vector<uint8_t>& m,
                      int kh, int kw, bool dilate) {
    std::vector<T> out(f.size());
    // An even side has two middle cells, and the extremum is taken over the windows around both. A
    // height of 4 gives the origins 2 and 1, so rows y - 2 .. y + 2 take part; a height of 3 gives
    // the single origin 1.
    std::vector<int> oys{kh / 2}, oxs{kw / 2};
    if (kh % 2 == 0) oys.push_back(kh / 2 - 1);
    if (kw % 2 == 0) oxs.push_back(kw / 2 - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool any = false;
            long double best = 0;
            for (int oy : oys)
                for (int ox : oxs)
                    for (int p = 0; p < kh; ++p)
                        for (int q = 0; q < kw; ++q) {
                            // Dilation reads the mask turned by 180 degrees, erosion reads it as
                            // given. The values are not turned: v is indexed by the window
                            // position p, q in both cases, so an asymmetric v must not be mirrored
                            // along with the mask.
                            const uint8_t cell = dilate ? m[(kh - 1 - p) * kw + (kw - 1 - q)] : m[p * kw + q];
                            // Only the mark 1 lists a cell. The random masks below also contain 2,
                            // which has to count as unlisted just like 0.
                            if (cell != 1) continue;
                            // Clamping repeats the border pixel outwards: with w = 5, the column
                            // -1 reads column 0 and the column 6 reads column 4.
                            const int yy = std::clamp(y + p - oy, 0, h - 1), xx = std::clamp(x + q - ox, 0, w - 1);
                            const long double s = Sum<T>(f[yy * w + xx], v[p * kw + q], dilate);
                            // Floating sums are formed in double precision.
                            const long double r = std::is_floating_point_v<T> ? (long double)(double)s : s;
                            // The first listed cell is taken unconditionally. Comparing it with
                            // the initial 0 would be wrong for an erosion whose differences are
                            // all positive, or a floating dilation whose sums are all negative.
                            if (!any || (dilate ? r > best : r < best)) best = r;
                            any = true;
                        }
            // Without a listed cell the result is the neutral element of the operation: the lowest
            // value for a maximum, the highest for a minimum.
            out[y * w + x] = any ? Clip<T>(best)
                                 : (dilate ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max());
        }
    return out;
}

// With small set, integers lie in 0 .. 40 and floating values in -20 .. 20, so sums rarely
// saturate. Otherwise integers span their whole type, which makes saturation common, and floating
// values stay within 1000 of zero.
template <class T>
T Random(std::mt19937& rng, bool small) {
    if constexpr (std::is_floating_point_v<T>) {
        std::uniform_real_distribution<double> d(small ? -20.0 : -1000.0, small ? 20.0 : 1000.0);
        return T(d(rng));
    } else {
        // The draw is made in uint64_t because std::uniform_int_distribution is not defined for
        // 8-bit types; the upper end is inclusive, so the type's maximum can occur.
        const uint64_t top = small ? 40 : uint64_t(std::numeric_limits<T>::max());
        std::uniform_int_distribution<uint64_t> d(0, top);
        return T(d(rng));
    }
}

template <class T>
class GreyKernels : public ::testing::Test {};
using ElementTypes = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(GreyKernels, ElementTypes);

TYPED_TEST(GreyKernels, RandomMasksAndValuesMatchTheOracle) {
    using T = TypeParam;
    std::mt19937 rng(17);
    // The kind of values repeats every 3 rounds and the full mask every 5, so the 60 rounds meet
    // each of the 15 combinations four times, less the rounds skipped for a 1 x 1 kernel.
    for (int round = 0; round < 60; ++round) {
        const int h = 1 + int(rng() % 13), w = 1 + int(rng() % 13);
        // Kernel sides are bounded by the image's sides as well as by 6, since a kernel larger
        // than the image is refused and would fail the status check below.
        const int kh = 1 + int(rng() % std::min(h, 6)), kw = 1 + int(rng() % std::min(w, 6));
        // A single cell is refused with ST_KERNEL_REFUSED_3005, as the size test below expects, so
        // it cannot be compared with the oracle.
        if (kh == 1 && kw == 1) continue;
        std::vector<T> f(size_t(h * w)), v(size_t(kh * kw));
        for (T& x : f) x = Random<T>(rng, false);
        const int kind = round % 3;  // flat, small values, values near the type's range
        for (T& x : v) x = kind == 0 ? T(0) : Random<T>(rng, kind == 1);
        std::vector<uint8_t> m(size_t(kh * kw));
        const bool full = round % 5 == 0;
        // About a third of the cells become 0, a tenth become 2 and the rest 1. Nothing forces a
        // listed cell, so small kernels can also reach the oracle's case without any.
        for (uint8_t& c : m) c = full ? 1 : uint8_t(rng() % 3 == 0 ? 0 : (rng() % 7 == 0 ? 2 : 1));
        for (const bool dilate : {true, false}) {
            std::vector<T> out(f.size(), T(7));
            const int status = dilate ? GreyDilateKernel(f.data(), h, w, out.data(), v.data(), m.data(), kh, kw)
                                      : GreyErodeKernel(f.data(), h, w, out.data(), v.data(), m.data(), kh, kw);
            ASSERT_EQ(status, 0);
            ASSERT_EQ(out, Oracle(f, h, w, v, m, kh, kw, dilate))
                << "round " << round << " " << kh << "x" << kw << " on " << h << "x" << w << " dilate " << dilate;
            // One buffer for source and destination gives the same.
            std::vector<T> inPlace = f;
            // Later neighbourhoods still need source pixels whose places have been written by
            // then, so this equality depends on the kernel keeping the old values until they are
            // no longer read.
            const int again = dilate
                ? GreyDilateKernel(inPlace.data(), h, w, inPlace.data(), v.data(), m.data(), kh, kw)
                : GreyErodeKernel(inPlace.data(), h, w, inPlace.data(), v.data(), m.data(), kh, kw);
            ASSERT_EQ(again, 0);
            ASSERT_EQ(inPlace, out);
            // The rectangle kernels take no mask, so they are comparable only in rounds where each
            // cell is listed.
            if (full) {
                std::vector<T> rect(f.size());
                ASSERT_EQ(dilate ? GreyDilateRectKernel(f.data(), h, w, rect.data(), v.data(), kh, kw)
                                 : GreyErodeRectKernel(f.data(), h, w, rect.data(), v.data(), kh, kw),
                          0);
                ASSERT_EQ(rect, out);
            }
        }
    }
}

TYPED_TEST(GreyKernels, SizeTestsComeFirstAndLeaveTheDestination) {
    using T = TypeParam;
    // Values and mask hold 64 cells, more than the 30 of the largest kernel tried, so one pair of
    // buffers serves every case.
    const std::vector<T> f(4 * 5, T(3)), v(64, T(0));
    const std::vector<uint8_t> m(64, 1);
    struct Case {
        int kh, kw, status;
    };
    // Pairs with two faults fix the order of the tests: 0 x 0 reports the width, and 5 x 6 on the
    // 4 x 5 image reports the width before the height. A kernel of exactly the image's size, 4 x
    // 5, is still accepted.
    const Case cases[] = {{-1, 3, ST_KERNEL_SIZE_NEGATIVE}, {3, -1, ST_KERNEL_SIZE_NEGATIVE},
                          {0, 0, ST_KERNEL_WIDTH_ZERO},     {3, 0, ST_KERNEL_WIDTH_ZERO},
                          {0, 3, ST_KERNEL_HEIGHT_ZERO},    {1, 1, ST_KERNEL_REFUSED_3005},
                          {5, 6, ST_KERNEL_TOO_WIDE},       {5, 5, ST_KERNEL_TOO_HIGH},
                          {4, 5, 0},                        {1, 5, 0},
                          {4, 1, 0}};
    for (const Case& c : cases) {
        for (const bool dilate : {true, false}) {
            std::vector<T> out(f.size(), T(9));
            const int status = dilate ? GreyDilateKernel(f.data(), 4, 5, out.data(), v.data(), m.data(), c.kh, c.kw)
                                      : GreyErodeKernel(f.data(), 4, 5, out.data(), v.data(), m.data(), c.kh, c.kw);
            EXPECT_EQ(status, c.status) << c.kh << "x" << c.kw;
            // The source is 3 throughout and the values are 0, so a successful call leaves 3
            // everywhere; after a refusal the 9 from before the call must still be there.
            EXPECT_EQ(out, std::vector<T>(f.size(), T(c.status == 0 ? 3 : 9))) << c.kh << "x" << c.kw;
            const int rect = dilate ? GreyDilateRectKernel(f.data(), 4, 5, out.data(), v.data(), c.kh, c.kw)
                                    : GreyErodeRectKernel(f.data(), 4, 5, out.data(), v.data(), c.kh, c.kw);
            EXPECT_EQ(rect, c.status);
        }
    }
}

TYPED_TEST(GreyKernels, MaskWithoutCellGivesTheEmptyExtremes) {
    using T = TypeParam;
    const std::vector<T> f{1, 2, 3, 4, 5, 6}, v(9, T(0));
    const std::vector<uint8_t> m(9, 0);
    std::vector<T> out(6);
    // Three kernel rows do not fit two image rows. The size test answers even though the mask
    // lists no cell.
    ASSERT_EQ(GreyDilateKernel(f.data(), 2, 3, out.data(), v.data(), m.data(), 3, 3), ST_KERNEL_TOO_HIGH);
    const std::vector<T> g(9, T(5));
    out.assign(9, T(0));
    ASSERT_EQ(GreyDilateKernel(g.data(), 3, 3, out.data(), v.data(), m.data(), 3, 3), 0);
    // For the unsigned types lowest() is 0; for float and double it is the most negative finite
    // value, not minus infinity.
    EXPECT_EQ(out, std::vector<T>(9, std::numeric_limits<T>::lowest()));
    ASSERT_EQ(GreyErodeKernel(g.data(), 3, 3, out.data(), v.data(), m.data(), 3, 3), 0);
    EXPECT_EQ(out, std::vector<T>(9, std::numeric_limits<T>::max()));
}

TYPED_TEST(GreyKernels, AsymmetricMaskReflectsOnlyForTheDilation) {
    using T = TypeParam;
    // 1 x 3 mask 1 1 0: dilation takes the pixel and its right neighbour, erosion the pixel and its left.
    const std::vector<T> f{5, 1, 9, 2, 7}, v(3, T(0));
    const std::vector<uint8_t> m{1, 1, 0};
    std::vector<T> out(5);
    ASSERT_EQ(GreyDilateKernel(f.data(), 1, 5, out.data(), v.data(), m.data(), 1, 3), 0);
    // The second pixel takes max(1, 9) = 9, the fourth max(2, 7) = 7; the last has no right
    // neighbour and meets its own 7 through clamping.
    EXPECT_EQ(out, (std::vector<T>{5, 9, 9, 7, 7}));
    ASSERT_EQ(GreyErodeKernel(f.data(), 1, 5, out.data(), v.data(), m.data(), 1, 3), 0);
    // The third pixel takes min(9, 1) = 1 and the last min(7, 2) = 2; the first meets its own 5
    // through clamping.
    EXPECT_EQ(out, (std::vector<T>{5, 1, 1, 2, 2}));
}

TEST(GreyKernelsSaturation, IntegerResultsClipFloatingDoNot) {
    {
        // The sum 300 must stop at 255; arithmetic wrapping in 8 bits would give 44.
        const std::vector<uint8_t> f(9, 200), v(9, 100);
        const std::vector<uint8_t> m(9, 1);
        std::vector<uint8_t> out(9);
        ASSERT_EQ(GreyDilateKernel(f.data(), 3, 3, out.data(), v.data(), m.data(), 3, 3), 0);
        EXPECT_EQ(out, std::vector<uint8_t>(9, 255));
    }
    {
        // The difference -10 must stop at 0 instead of wrapping to 65526.
        const std::vector<uint16_t> f(9, 10), v(9, 20);
        const std::vector<uint8_t> m(9, 1);
        std::vector<uint16_t> out(9);
        ASSERT_EQ(GreyErodeKernel(f.data(), 3, 3, out.data(), v.data(), m.data(), 3, 3), 0);
        EXPECT_EQ(out, std::vector<uint16_t>(9, 0));
    }
    {
        // The sum 5000000000 does not fit 32 bits, so the kernel cannot form it in the element
        // type without a test for overflow.
        const std::vector<uint32_t> f(9, 4000000000u), v(9, 1000000000u);
        const std::vector<uint8_t> m(9, 1);
        std::vector<uint32_t> out(9);
        ASSERT_EQ(GreyDilateKernel(f.data(), 3, 3, out.data(), v.data(), m.data(), 3, 3), 0);
        EXPECT_EQ(out, std::vector<uint32_t>(9, 4294967295u));
    }
    {
        const std::vector<float> f(9, 1.5f), v(9, 4.0f);
        const std::vector<uint8_t> m(9, 1);
        std::vector<float> out(9);
        ASSERT_EQ(GreyErodeKernel(f.data(), 3, 3, out.data(), v.data(), m.data(), 3, 3), 0);
        EXPECT_EQ(out, std::vector<float>(9, -2.5f));
    }
}

TEST(GreyKernelsOpening, AsymmetricMaskOpensBelowTheSource) {
    // The opening with 1 1 0 keeps the flat plateau and never rises above the source.
    const std::vector<uint8_t> f{0, 0, 5, 5, 0, 0}, m{1, 1, 0}, v(3, 0);
    std::vector<uint8_t> open(6), close(6);
    // The erosion takes the minimum with the left neighbour, 0 0 0 5 0 0, and the dilation the
    // maximum with the right one, which restores 0 0 5 5 0 0.
    ASSERT_EQ(GreyOpenKernel(f.data(), 1, 6, open.data(), v.data(), m.data(), 1, 3), 0);
    EXPECT_EQ(open, f);
    const std::vector<uint8_t> g{0, 5, 0, 5, 5, 0};
    // The erosion leaves only 0 0 0 0 5 0: the lone 5 disappears, and the pair comes back in the
    // dilation.
    ASSERT_EQ(GreyOpenKernel(g.data(), 1, 6, open.data(), v.data(), m.data(), 1, 3), 0);
    EXPECT_EQ(open, (std::vector<uint8_t>{0, 0, 0, 5, 5, 0}));
    // Closing dilates first, to 5 5 5 5 5 0, which closes the gap at index 2; the erosion then
    // changes nothing, as index 5 is already 0.
    ASSERT_EQ(GreyCloseKernel(g.data(), 1, 6, close.data(), v.data(), m.data(), 1, 3), 0);
    EXPECT_EQ(close, (std::vector<uint8_t>{5, 5, 5, 5, 5, 0}));
}

TEST(GreyKernelsOpening, OpeningIsErosionThenReflectedDilation) {
    std::mt19937 rng(5);
    for (int round = 0; round < 30; ++round) {
        // Kernels reach at most 4 x 5 on images of at least 12 x 12, and a width of at least 2
        // rules out the refused 1 x 1 kernel.
        const int h = 12 + int(rng() % 8), w = 12 + int(rng() % 8), kh = 1 + int(rng() % 4), kw = 2 + int(rng() % 4);
        std::vector<float> f(size_t(h * w)), v(size_t(kh * kw), 0.0f);
        for (float& x : f) x = float(int(rng() % 50)) - 10.0f;
        std::vector<uint8_t> m(size_t(kh * kw));
        for (uint8_t& c : m) c = uint8_t(rng() % 2);
        // One listed cell is forced, because an empty mask would turn both steps into constant
        // extremes.
        m[0] = 1;
        std::vector<float> open(f.size()), close(f.size()), step(f.size()), twice(f.size());
        ASSERT_EQ(GreyOpenKernel(f.data(), h, w, open.data(), v.data(), m.data(), kh, kw), 0);
        ASSERT_EQ(GreyErodeKernel(f.data(), h, w, step.data(), v.data(), m.data(), kh, kw), 0);
        ASSERT_EQ(GreyDilateKernel(step.data(), h, w, step.data(), v.data(), m.data(), kh, kw), 0);
        EXPECT_EQ(open, step);
        ASSERT_EQ(GreyCloseKernel(f.data(), h, w, close.data(), v.data(), m.data(), kh, kw), 0);
        // Below and above the source and idempotent away from the replicated border.
        ASSERT_EQ(GreyOpenKernel(open.data(), h, w, twice.data(), v.data(), m.data(), kh, kw), 0);
        // Opening twice runs four passes, each reaching at most half the kernel's side, so 2 * kh
        // rows and 2 * kw columns keep the border's influence out. With kh = 4 and h = 12 the loop
        // runs from 8 to below 4 and checks nothing.
        const int reachY = 2 * kh, reachX = 2 * kw;
        for (int y = reachY; y < h - reachY; ++y)
            for (int x = reachX; x < w - reachX; ++x) {
                EXPECT_LE(open[y * w + x], f[y * w + x]);
                EXPECT_GE(close[y * w + x], f[y * w + x]);
                EXPECT_EQ(twice[y * w + x], open[y * w + x]);
            }
    }
}

}  // namespace
