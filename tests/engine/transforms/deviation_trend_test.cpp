// Deviation trend: the slope of the squared centre-to-mean distances of discs 1 .. n against their
// cell counts, against a least-squares fit of values from exact disc sums at mirrored coordinates;
// the two-radius and isolated-pixel cases, the fit itself and the checks.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/transforms/deviation_trend.h"
#include "tests/engine/transforms/texture_oracles.h"

using namespace OZOengine;

namespace {

// The slope at (x, y) from long double disc means, and a bound on what the kernel's precision
// (eps per value) may move it.
template <class T>
long double OracleSlope(const std::vector<T>& p, int h, int w, int x, int y, int n, double eps, double& tolerance) {
    std::vector<long double> t, v;
    long double vmax = 0;
    for (int k = 1; k <= n; ++k) {
        long double s1, s2;
        texturetest::DiscSums(p, h, w, x, y, k, s1, s2);
        const long double tk = (long double)texturetest::DiscCells(k).size();
        const long double d = s1 / tk - (long double)p[size_t(y) * w + x];
        t.push_back(tk);
        v.push_back(d * d);
        vmax = std::max(vmax, d * d);
    }
    long double mt = 0, mv = 0;
    for (int k = 0; k < n; ++k) {
        mt += t[size_t(k)] / n;
        mv += v[size_t(k)] / n;
    }
    long double sxy = 0, sxx = 0;
    for (int k = 0; k < n; ++k) {
        sxy += (v[size_t(k)] - mv) * (t[size_t(k)] - mt);
        sxx += (t[size_t(k)] - mt) * (t[size_t(k)] - mt);
    }
    tolerance = double(2 * n * eps * (vmax + 1) / (t.back() - t.front()));
    return sxy / sxx;
}

template <class T>
void ExpectLikeOracle(const std::vector<T>& p, int h, int w, int n, double eps) {
    std::vector<TrendPrecision<T>> out(p.size());
    ASSERT_EQ(DeviationTrendKernel(p.data(), h, w, n, out.data()), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double tolerance;
            const long double e = OracleSlope(p, h, w, x, y, n, eps, tolerance);
            ASSERT_NEAR(double(out[size_t(y) * w + x]), double(e), tolerance) << "n " << n << " at " << x << "," << y;
        }
}

TEST(DeviationTrend, EveryTypeAgainstTheFit) {
    for (int n : {2, 3, 5}) {
        const int h = 11, w = 9;
        // 8- and 16-bit run in single precision, the others in double.
        ExpectLikeOracle(texturetest::RandomPlane<uint8_t>(h, w, 1, 0, 256), h, w, n, 1e-5);
        ExpectLikeOracle(texturetest::RandomPlane<uint16_t>(h, w, 2, 0, 65536), h, w, n, 1e-5);
        ExpectLikeOracle(texturetest::RandomPlane<uint32_t>(h, w, 3, 0, 4e9), h, w, n, 1e-12);
        ExpectLikeOracle(texturetest::RandomPlane<float>(h, w, 4, -50, 50), h, w, n, 1e-12);
        ExpectLikeOracle(texturetest::RandomPlane<double>(h, w, 5, -1e3, 1e3), h, w, n, 1e-12);
    }
}

TEST(DeviationTrend, TwoRadiiAndAnIsolatedPixel) {
    // n = 2: the points (5, value_1) and (13, value_2), so the slope is (value_2 - value_1) / 8.
    const int h = 7, w = 8;
    const auto p = texturetest::RandomPlane<double>(h, w, 6, 0, 100);
    std::vector<double> out(p.size());
    ASSERT_EQ(DeviationTrendKernel(p.data(), h, w, 2, out.data()), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long double a, b, s2;
            texturetest::DiscSums(p, h, w, x, y, 1, a, s2);
            texturetest::DiscSums(p, h, w, x, y, 2, b, s2);
            const long double c = p[size_t(y) * w + x];
            const long double v1 = (a / 5 - c) * (a / 5 - c), v2 = (b / 13 - c) * (b / 13 - c);
            EXPECT_NEAR(out[size_t(y) * w + x], double((v2 - v1) / 8), 1e-10 * double(v1 + v2 + 1));
        }

    // v on 0, n + 1 away from every border: value_k = v^2 (1 - 1/t_k)^2.
    std::vector<double> single(81, 0.0), trend(81);
    const double v = 10;
    single[4 * 9 + 4] = v;
    ASSERT_EQ(DeviationTrendKernel(single.data(), 9, 9, 2, trend.data()), 0);
    EXPECT_NEAR(trend[4 * 9 + 4], ((12.0 / 13) * (12.0 / 13) - (4.0 / 5) * (4.0 / 5)) * v * v / 8, 1e-12);
}

TEST(DeviationTrend, FlatImagesGiveZero) {
    std::vector<uint8_t> p8(30 * 25, 251);
    std::vector<float> out8(p8.size());
    ASSERT_EQ(DeviationTrendKernel(p8.data(), 25, 30, 20, out8.data()), 0);
    EXPECT_EQ(out8, std::vector<float>(p8.size(), 0.0f));
    std::vector<uint32_t> p32(30 * 25, 4000000000u);
    std::vector<double> out32(p32.size());
    ASSERT_EQ(DeviationTrendKernel(p32.data(), 25, 30, 6, out32.data()), 0);
    EXPECT_EQ(out32, std::vector<double>(p32.size(), 0.0));
}

TEST(DeviationTrend, SlopeFit) {
    const uint64_t counts[] = {5, 13, 29};
    const double values[] = {1.0, 9.0, 25.0};
    EXPECT_DOUBLE_EQ(TrendSlopeFit(counts, values, 3), 1.0);
    const float two[] = {3.0f, 7.0f};
    EXPECT_DOUBLE_EQ(TrendSlopeFit(counts, two, 2), 0.5);
    // Counts that do not vary: the largest float.
    const uint64_t same[] = {13, 13};
    EXPECT_EQ(TrendSlopeFit(same, two, 2), double(FLT_MAX));
}

TEST(DeviationTrend, ChecksWriteNothing) {
    const int h = 6, w = 8;
    std::vector<uint8_t> p(48, 3);
    std::vector<float> out(48, 77.0f);
    struct Case {
        int n, status;
    };
    for (const Case c : {Case{0, ST_KERNEL_WIDTH_ZERO}, Case{1, ST_KERNEL_RADIUS_BELOW_2}, Case{-3, ST_KERNEL_TOO_WIDE},
                         Case{-1, ST_KERNEL_TOO_WIDE}, Case{9, ST_KERNEL_TOO_WIDE}, Case{8, ST_KERNEL_TOO_WIDE},
                         Case{6, ST_KERNEL_TOO_HIGH}})
        EXPECT_EQ(DeviationTrendKernel(p.data(), h, w, c.n, out.data()), c.status) << c.n;
    EXPECT_EQ(out, std::vector<float>(48, 77.0f));
    EXPECT_EQ(DeviationTrendKernel(p.data(), h, w, 5, out.data()), 0);
}

}  // namespace

namespace {

// A NaN or an infinity spoils only the slopes whose discs hold it; the others keep the fit's value.
TEST(DeviationTrend, NonFiniteValuesStayInTheirDiscs) {
    const int h = 14, w = 11, n = 3;
    auto p = texturetest::RandomPlane<float>(h, w, 12, -50, 50);
    p[size_t(2) * w + 3] = std::nanf("");
    p[size_t(10) * w + 8] = -HUGE_VALF;
    std::vector<TrendPrecision<float>> out(p.size());
    ASSERT_EQ(DeviationTrendKernel(p.data(), h, w, n, out.data()), 0);
    int finite = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long double s1, s2;
            texturetest::DiscSums(p, h, w, x, y, n, s1, s2);
            const double got = double(out[size_t(y) * w + x]);
            if (!std::isfinite(double(s1)) || !std::isfinite(double(s2))) {
                EXPECT_FALSE(std::isfinite(got)) << x << "," << y;
                continue;
            }
            ++finite;
            double tolerance;
            const long double e = OracleSlope(p, h, w, x, y, n, 1e-12, tolerance);
            EXPECT_NEAR(got, double(e), tolerance) << x << "," << y;
        }
    EXPECT_GT(finite, h * w / 3);
}

}  // namespace
