// Local variance and NSSD: the disc windows, exact results for 8- and 16-bit data from exact disc
// sums at mirrored coordinates, floating data within rounding, the stored low bits, the checks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/transforms/disc_windows.h"
#include "engine/transforms/local_variance.h"
#include "platform/parallel.h"
#include "tests/engine/transforms/texture_oracles.h"

using namespace OZOengine;
using texturetest::DiscCells;

namespace {

TEST(DiscWindows, CellCountsAndEdges) {
    const uint64_t counts[] = {5, 13, 29, 49, 73, 113, 149, 197, 253, 309};
    for (int r = 1; r <= 10; ++r) {
        const DiscWindow w = MakeDiscWindow(r, 100);
        EXPECT_EQ(w.cells, counts[r - 1]) << r;
        EXPECT_EQ(w.cells, DiscCells(r).size()) << r;
        // A disc is convex along rows and columns: one leaving and one entering cell per line.
        EXPECT_EQ(w.leaveRight.size(), size_t(2 * r + 1)) << r;
        EXPECT_EQ(w.enterDown.size(), size_t(2 * r + 1)) << r;
    }
    // r = 3: rows of 1, 5, 5, 7, 5, 5, 1 cells.
    const DiscWindow w = MakeDiscWindow(3, 100);
    std::vector<int> rows(7, 0);
    for (int64_t o : w.disc) ++rows[size_t((o + 350) / 100)];
    EXPECT_EQ(rows, (std::vector<int>{1, 5, 5, 7, 5, 5, 1}));
}

// Integer images: the kernel's values equal the formula on exact disc sums.
template <class T>
void ExpectExact(const std::vector<T>& p, int h, int w, int r) {
    const uint64_t t = DiscCells(r).size();
    for (int mode = 0; mode <= 1; ++mode) {
        std::vector<T> out(p.size());
        ASSERT_EQ(LocalVarianceKernel(p.data(), h, w, r, out.data(), mode), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int64_t s1, s2;
                texturetest::ExactDiscSums(p, h, w, x, y, r, s1, s2);
                const T c = p[size_t(y) * w + x];
                double v;
                if (mode == 0) {
                    v = double(s2) * (1.0 / double(t)) - (double(s1) * double(s1)) * (1.0 / double(t * t));
                } else {
                    const double d = double(s1) - double(int64_t(t) * int64_t(c));
                    v = (d * d) * (1.0 / double(t * t));
                }
                const T expected = v <= 0 ? T(0) : T(uint64_t(std::fmod(std::trunc(v), 4294967296.0)));
                ASSERT_EQ(out[size_t(y) * w + x], expected) << "mode " << mode << " r " << r << " at " << x << "," << y;
            }
    }
}

TEST(LocalVariance, IntegerImagesEqualTheFormulaOnExactSums) {
    struct Case {
        int h, w, r;
    };
    for (const Case c : {Case{9, 11, 1}, Case{12, 7, 3}, Case{6, 9, 5}, Case{21, 17, 4}}) {
        ExpectExact(texturetest::RandomPlane<uint8_t>(c.h, c.w, 3, 0, 256), c.h, c.w, c.r);
        ExpectExact(texturetest::RandomPlane<uint16_t>(c.h, c.w, 4, 0, 65536), c.h, c.w, c.r);
        // Small 32-bit values keep the double sums exact; variances above 2^32 wrap to their low bits.
        ExpectExact(texturetest::RandomPlane<uint32_t>(c.h, c.w, 5, 0, 1 << 20), c.h, c.w, c.r);
    }
}

TEST(LocalVariance, StoredValues) {
    // Integers: low bits of the truncated value, and 0 for anything not above 0.
    EXPECT_EQ(StoreTransformValue<uint8_t>(300.9), 44);
    EXPECT_EQ(StoreTransformValue<uint16_t>(65536.0 * 3 + 7.5), 7);
    EXPECT_EQ(StoreTransformValue<uint32_t>(1.8e19), uint32_t(uint64_t(std::fmod(1.8e19, 4294967296.0))));
    EXPECT_EQ(StoreTransformValue<uint32_t>(-5.0), 0u);
    EXPECT_EQ(StoreTransformValue<uint8_t>(-1e-12), 0);
    EXPECT_EQ(StoreTransformValue<uint32_t>(INFINITY), 0u);
    EXPECT_EQ(StoreTransformValue<float>(0.1), 0.1f);
    EXPECT_EQ(StoreTransformValue<double>(-0.25), -0.25);

    // The NSSD of one 32-bit maximum on 0 reaches about 1.6e19 at its own place.
    const int h = 9, w = 9, r = 2;
    std::vector<uint32_t> p(size_t(h * w), 0), out(p.size());
    p[4 * 9 + 4] = 4294967295u;
    ASSERT_EQ(LocalVarianceKernel(p.data(), h, w, r, out.data(), 1), 0);
    const double d = 4294967295.0 - 13 * 4294967295.0;
    EXPECT_EQ(out[4 * 9 + 4], uint32_t(uint64_t(std::fmod(std::trunc((d * d) * (1.0 / 169)), 4294967296.0))));
}

TEST(LocalVariance, FloatingImagesWithinRounding) {
    const int h = 13, w = 10;
    const auto pd = texturetest::RandomPlane<double>(h, w, 8, -100, 100);
    const auto pf = texturetest::RandomPlane<float>(h, w, 9, -100, 100);
    for (int r : {1, 2, 4, 9}) {
        const long double t = (long double)DiscCells(r).size();
        for (int mode = 0; mode <= 1; ++mode) {
            std::vector<double> od(pd.size());
            std::vector<float> of(pf.size());
            ASSERT_EQ(LocalVarianceKernel(pd.data(), h, w, r, od.data(), mode), 0);
            ASSERT_EQ(LocalVarianceKernel(pf.data(), h, w, r, of.data(), mode), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * w + x;
                    long double s1, s2;
                    texturetest::DiscSums(pd, h, w, x, y, r, s1, s2);
                    long double e = mode == 0 ? s2 / t - (s1 / t) * (s1 / t) : (s1 / t - pd[i]) * (s1 / t - pd[i]);
                    EXPECT_NEAR(od[i], double(e), 1e-9 * (s2 / t + 1)) << mode << " " << r;
                    texturetest::DiscSums(pf, h, w, x, y, r, s1, s2);
                    e = mode == 0 ? s2 / t - (s1 / t) * (s1 / t) : (s1 / t - pf[i]) * (s1 / t - pf[i]);
                    EXPECT_NEAR(of[i], double(e), 1e-5 * (s2 / t + 1)) << mode << " " << r;
                }
        }
    }
}

TEST(LocalVariance, IsolatedPixelAndFlatImages) {
    // NSSD of v on 0: (v - v/t)^2 at its place, (v/t)^2 wherever its window holds it, 0 elsewhere.
    const int h = 15, w = 15, r = 3;
    const double v = 29.0 * 7, t = 29;
    std::vector<double> p(size_t(h * w), 0.0), out(p.size());
    p[7 * 15 + 7] = v;
    ASSERT_EQ(LocalVarianceKernel(p.data(), h, w, r, out.data(), 1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - 7, dy = y - 7;
            const bool held = dx * dx + dy * dy < 9 || (dy == 0 && (dx == 3 || dx == -3)) || (dx == 0 && (dy == 3 || dy == -3));
            const double expected = dx == 0 && dy == 0 ? (v - v / t) * (v - v / t) : held ? (v / t) * (v / t) : 0.0;
            EXPECT_NEAR(out[size_t(y) * w + x], expected, 1e-9) << x << "," << y;
        }

    // Constant 8- and 16-bit images and binary images give 0 in both modes.
    std::vector<uint8_t> binary = texturetest::RandomPlane<uint8_t>(10, 12, 2, 0, 2), flat(120, 200), out8(120);
    std::vector<uint16_t> flat16(120, 60000), out16(120);
    for (int mode = 0; mode <= 1; ++mode) {
        for (const auto* in : {&binary, &flat}) {
            ASSERT_EQ(LocalVarianceKernel(in->data(), 10, 12, 4, out8.data(), mode), 0);
            EXPECT_EQ(out8, std::vector<uint8_t>(120, 0)) << mode;
        }
        ASSERT_EQ(LocalVarianceKernel(flat16.data(), 10, 12, 4, out16.data(), mode), 0);
        EXPECT_EQ(out16, std::vector<uint16_t>(120, 0)) << mode;
    }
}

TEST(LocalVariance, RadiusChecksWriteNothing) {
    const int h = 6, w = 8;
    std::vector<uint8_t> p(48, 3), out(48, 77);
    struct Case {
        int r, status;
    };
    for (const Case c : {Case{-1, ST_KERNEL_SIZE_NEGATIVE}, Case{0, ST_KERNEL_WIDTH_ZERO}, Case{9, ST_KERNEL_TOO_WIDE},
                         Case{8, ST_KERNEL_TOO_WIDE}, Case{6, ST_KERNEL_TOO_HIGH}}) {
        for (int mode = 0; mode <= 1; ++mode) EXPECT_EQ(LocalVarianceKernel(p.data(), h, w, c.r, out.data(), mode), c.status) << c.r;
    }
    EXPECT_EQ(out, std::vector<uint8_t>(48, 77));
    // The largest radius the margin can serve.
    EXPECT_EQ(LocalVarianceKernel(p.data(), h, w, 5, out.data(), 0), 0);
}

}  // namespace

namespace {

// A NaN or an infinity spoils only the windows that hold it: a running sum would carry it down its
// column for good. Every other window keeps its value, on one thread as on all.
TEST(LocalVariance, NonFiniteValuesStayInTheirWindows) {
    const int h = 13, w = 10, r = 2;
    auto p = texturetest::RandomPlane<double>(h, w, 11, -100, 100);
    p[size_t(2) * w + 3] = std::nan("");
    p[size_t(9) * w + 7] = HUGE_VAL;
    const long double t = (long double)DiscCells(r).size();
    for (int mode = 0; mode <= 1; ++mode) {
        std::vector<double> out(p.size()), one(p.size());
        ASSERT_EQ(LocalVarianceKernel(p.data(), h, w, r, out.data(), mode), 0);
        {
            ozo::ScopedThreadLimit single(1);
            ASSERT_EQ(LocalVarianceKernel(p.data(), h, w, r, one.data(), mode), 0);
        }
        int finite = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                long double s1, s2;
                texturetest::DiscSums(p, h, w, x, y, r, s1, s2);
                EXPECT_EQ(std::memcmp(&out[i], &one[i], sizeof(double)), 0) << x << "," << y;
                if (!std::isfinite(double(s1)) || !std::isfinite(double(s2))) {
                    EXPECT_FALSE(std::isfinite(out[i])) << mode << " at " << x << "," << y;
                    continue;
                }
                ++finite;
                const long double e = mode == 0 ? s2 / t - (s1 / t) * (s1 / t) : (s1 / t - p[i]) * (s1 / t - p[i]);
                EXPECT_NEAR(out[i], double(e), 1e-9 * (s2 / t + 1)) << mode << " at " << x << "," << y;
            }
        EXPECT_GT(finite, h * w / 2);
    }
}

}  // namespace
