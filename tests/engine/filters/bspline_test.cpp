// Cubic B-spline prefilter and resampling: the coefficients solve the spline's interpolation
// system, whole positions give the samples back, shifts, mirrors, short lines.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/bspline.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;

namespace {

TEST(BSpline, LineCoefficientsSolveTheInterpolationSystem) {
    // Up to 28 samples the causal start is exact; from 29 it is truncated after 28 terms, which
    // leaves an error far below any sample.
    for (int n : {2, 3, 5, 28, 29, 64}) {
        std::vector<double> s = filtertest::RandomPlane<double>(1, n, unsigned(n));
        std::vector<double> c = s;
        const double pole = kBSplinePole;
        BSplineLineCoefficients(c.data(), n, &pole, 1, kBSplineTolerance);
        const auto expected = filtertest::SplineCoefficients(s);
        for (int k = 0; k < n; ++k) EXPECT_NEAR(c[size_t(k)], expected[size_t(k)], 1e-9) << n << " at " << k;
    }
    std::vector<double> one{4.5};
    const double pole = kBSplinePole;
    BSplineLineCoefficients(one.data(), 1, &pole, 1, kBSplineTolerance);
    EXPECT_EQ(one[0], 4.5);
    // The horizon: 28 terms of the pole reach the tolerance.
    EXPECT_EQ(int(std::ceil(std::log(kBSplineTolerance) / std::log(-kBSplinePole))), 28);
}

TEST(BSpline, WholePositionsGiveTheSamplesAndConstantsStay) {
    const int h = 7, w = 9;
    const auto s = filtertest::RandomPlane<double>(h, w, 2, -10, 10);
    std::vector<double> c = s;
    ASSERT_EQ(BSplinePrefilter(c.data(), h, w), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_NEAR(BSplineInterpolate(c.data(), h, w, x, y), s[size_t(y) * w + x], 1e-5);
    std::vector<double> flat(size_t(h) * w, 3.25), out(flat.size());
    ASSERT_EQ(RotatePlaneBSpline(flat.data(), h, w, 17.0, 2.0, 3.0, 0.3, -0.7, out.data()), 0);
    for (double v : out) EXPECT_NEAR(v, 3.25, 1e-6);
    EXPECT_NEAR(BSplineInterpolate(flat.data(), h, w, -5.5, 40.25), 3.25, 1e-6);
}

TEST(BSpline, ShiftOneColumnAndMirrors) {
    const int h = 4, w = 6;
    const auto s = filtertest::RandomPlane<double>(h, w, 3, -10, 10);
    std::vector<double> c = s, out(s.size());
    ASSERT_EQ(RotatePlaneBSpline(c.data(), h, w, 0.0, 0.0, 0.0, 1.0, 0.0, out.data()), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_NEAR(out[size_t(y) * w + x], s[size_t(y) * w + (x == 0 ? 1 : x - 1)], 1e-5) << y << "," << x;
    // A line of two: period 2, so -1 reads 1, 2 reads 0 and 3 reads 1.
    const double two[2] = {1.0, 10.0};
    EXPECT_EQ(BSplineInterpolate(two, 1, 2, -1.0, 0.0), BSplineInterpolate(two, 1, 2, 1.0, 0.0));
    EXPECT_EQ(BSplineInterpolate(two, 1, 2, 2.0, 0.0), BSplineInterpolate(two, 1, 2, 0.0, 0.0));
    EXPECT_EQ(BSplineInterpolate(two, 1, 2, 3.0, 0.0), BSplineInterpolate(two, 1, 2, 1.0, 0.0));
    EXPECT_DOUBLE_EQ(BSplineInterpolate(two, 1, 2, 0.0, 0.0), 1.0 / 6 * 10 + 2.0 / 3 * 1 + 1.0 / 6 * 10);
    // One row: every row index mirrors to 0; the columns of length 1 stay.
    std::vector<double> row{1, 2, 3, 4, 5}, coefficients = row;
    ASSERT_EQ(BSplinePrefilter(coefficients.data(), 1, 5), 0);
    EXPECT_EQ(BSplineInterpolate(coefficients.data(), 1, 5, 2.0, 0.0), BSplineInterpolate(coefficients.data(), 1, 5, 2.0, 7.0));
    // Infinite values are limited; a NaN passes.
    EXPECT_EQ(ClampToFinite(INFINITY), 1.7976931348623157e308);
    EXPECT_EQ(ClampToFinite(-INFINITY), -1.7976931348623157e308);
    EXPECT_TRUE(std::isnan(ClampToFinite(NAN)));
}

}  // namespace
