#pragma once
// Cubic B-spline resampling of a plane of doubles: a recursive prefilter turns the samples into
// spline coefficients (causal and anti-causal first-order recursions per line, mirror-symmetric
// ends), then each value is the weighted sum of 4 x 4 coefficients. Pure functions: no state.
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "platform/parallel.h"

namespace OZOengine {

// The single pole of the cubic B-spline, sqrt(3) - 2, and the accuracy of the truncated causal start.
inline constexpr double kBSplinePole = -0.2679491924311228;
inline constexpr double kBSplineTolerance = 2.220446049250313e-16;

// The first causal coefficient of line c[0 .. n - 1] for pole z: a sum truncated where z^k drops
// below the tolerance, or the exact sum of the mirror-symmetric extension for short lines.
inline double BSplineInitialCausal(const double* c, int n, double z, double tolerance) {
    int horizon = n;
    if (tolerance > 0.0) horizon = int(std::ceil(std::log(tolerance) / std::log(std::fabs(z))));
    if (tolerance > 0.0 && horizon < n) {
        double zn = z, sum = c[0];
        for (int k = 1; k < horizon; ++k) {
            sum += zn * c[k];
            zn *= z;
        }
        return sum;
    }
    double zn = z;
    const double iz = 1.0 / z;
    double z2n = std::pow(z, double(n - 1));
    double sum = c[0] + z2n * c[n - 1];
    z2n = z2n * z2n * iz;
    for (int k = 1; k <= n - 2; ++k) {
        sum += (zn + z2n) * c[k];
        zn *= z;
        z2n *= iz;
    }
    return sum / (1.0 - zn * zn);
}

// Turns one line of samples into spline coefficients in place.
inline void BSplineLineCoefficients(double* c, int n, const double* poles, int poleCount, double tolerance) {
    if (n == 1) return;
    double lambda = 1.0;
    for (int k = 0; k < poleCount; ++k) lambda = lambda * (1.0 - poles[k]) * (1.0 - 1.0 / poles[k]);
    for (int i = 0; i < n; ++i) c[i] *= lambda;
    for (int k = 0; k < poleCount; ++k) {
        const double z = poles[k];
        c[0] = BSplineInitialCausal(c, n, z, tolerance);
        for (int i = 1; i < n; ++i) c[i] += z * c[i - 1];
        c[n - 1] = (z / (z * z - 1.0)) * (z * c[n - 2] + c[n - 1]);
        for (int i = n - 2; i >= 0; --i) c[i] = z * (c[i + 1] - c[i]);
    }
}

// Converts the plane in place, rows then columns, each coefficient rounded to single precision.
// 433 when a line buffer cannot be had. Lines are independent: they run in parallel.
inline int BSplinePrefilter(double* plane, int rows, int columns) {
    const double pole = kBSplinePole;
    const int64_t R = rows, C = columns;
    try {
        ozo::ParallelRowsShared(R, 64, [&](int64_t first, int64_t last) {
            std::vector<double> line(static_cast<size_t>(C));
            for (int64_t y = first; y < last; ++y) {
                double* row = plane + y * C;
                for (int64_t x = 0; x < C; ++x) line[size_t(x)] = row[x];
                BSplineLineCoefficients(line.data(), columns, &pole, 1, kBSplineTolerance);
                for (int64_t x = 0; x < C; ++x) row[x] = double(float(line[size_t(x)]));
            }
        });
        ozo::ParallelRows(C, 64, [&](int64_t first, int64_t last) {
            std::vector<double> line(static_cast<size_t>(R));
            for (int64_t x = first; x < last; ++x) {
                for (int64_t y = 0; y < R; ++y) line[size_t(y)] = plane[y * C + x];
                BSplineLineCoefficients(line.data(), rows, &pole, 1, kBSplineTolerance);
                for (int64_t y = 0; y < R; ++y) plane[y * C + x] = double(float(line[size_t(y)]));
            }
        });
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_DOUBLES;
    }
    return 0;
}

namespace bspline_detail {
// Index k mirrored into a line of n: period 2n - 2, so -1 reads 1 and n reads n - 2.
inline int64_t Mirror(int64_t k, int64_t n) {
    if (n == 1) return 0;
    const int64_t p = 2 * n - 2;
    k = k < 0 ? (-k) % p : k % p;
    return k >= n ? p - k : k;
}
inline void Weights(double t, double w[4]) {
    w[3] = t * t * t / 6.0;
    w[0] = 1.0 / 6.0 + t * (t - 1.0) / 2.0 - w[3];
    w[2] = t + w[0] - 2.0 * w[3];
    w[1] = 1.0 - w[0] - w[2] - w[3];
}
}  // namespace bspline_detail

// The spline of the coefficients at column x, row y; positions outside mirror.
inline double BSplineInterpolate(const double* c, int rows, int columns, double x, double y) {
    using namespace bspline_detail;
    const double fx = std::floor(x), fy = std::floor(y);
    double wx[4], wy[4];
    Weights(x - fx, wx);
    Weights(y - fy, wy);
    // Positions beyond any int still mirror into the plane; NaN lands on 0.
    const int64_t i0 = std::isfinite(fx) && std::fabs(fx) < 1e15 ? int64_t(fx) - 1 : 0;
    const int64_t j0 = std::isfinite(fy) && std::fabs(fy) < 1e15 ? int64_t(fy) - 1 : 0;
    int64_t xi[4];
    for (int k = 0; k < 4; ++k) xi[k] = Mirror(i0 + k, columns);
    double value = 0.0;
    for (int r = 0; r < 4; ++r) {
        const double* row = c + Mirror(j0 + r, rows) * int64_t(columns);
        double s = 0.0;
        for (int k = 0; k < 4; ++k) s += wx[k] * row[xi[k]];
        value += wy[r] * s;
    }
    return value;
}

// The spline value limited to the finite doubles; a NaN passes.
inline double ClampToFinite(double v) {
    constexpr double kMax = 1.7976931348623157e308;
    return v > kMax ? kMax : v < -kMax ? -kMax : v;
}

// Resamples the plane rotated by angle degrees about (xOrigin, yOrigin) and shifted by (xShift,
// yShift) into output (same size). The plane is overwritten with its coefficients. 433 (output not
// written) when the prefilter cannot have its line buffer.
inline int RotatePlaneBSpline(double* plane, int rows, int columns, double angle, double xOrigin, double yOrigin,
                              double xShift, double yShift, double* output) {
    if (const int status = BSplinePrefilter(plane, rows, columns)) return status;
    const double theta = angle * 0.017453292519943295;
    const double a11 = std::cos(theta), a12 = -std::sin(theta), a21 = std::sin(theta), a22 = std::cos(theta);
    const double x0 = a11 * (xShift + xOrigin) + a12 * (yShift + yOrigin);
    const double y0 = a21 * (xShift + xOrigin) + a22 * (yShift + yOrigin);
    const double X = xOrigin - x0, Y = yOrigin - y0;
    ozo::ParallelRowsShared(rows, 16, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i)
            for (int64_t j = 0; j < columns; ++j) {
                const double x = X + a12 * double(i) + a11 * double(j);
                const double y = Y + a22 * double(i) + a21 * double(j);
                output[i * columns + j] = ClampToFinite(BSplineInterpolate(plane, rows, columns, x, y));
            }
    });
    return 0;
}

}  // namespace OZOengine
