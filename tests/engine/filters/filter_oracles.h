#pragma once
// Independent references for the filter kernels: direct sums over reflected coordinates, a dense
// solve for cubic B-spline coefficients, random planes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

namespace filtertest {

// Index reflected about the first and last element (not repeated), walked until inside.
inline int64_t Bounce(int64_t i, int64_t n) {
    if (n == 1) return 0;
    while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

template <class T>
std::vector<T> RandomPlane(int h, int w, unsigned seed, double lo = 0, double hi = 0) {
    std::mt19937 rng(seed);
    std::vector<T> v(size_t(h) * size_t(w));
    if constexpr (std::is_floating_point_v<T>) {
        std::uniform_real_distribution<double> d(lo == hi ? -1000 : lo, lo == hi ? 1000 : hi);
        for (T& x : v) x = T(d(rng));
    } else {
        const double top = lo == hi ? double(std::numeric_limits<T>::max()) : hi;
        std::uniform_real_distribution<double> d(lo, top + 1);
        for (T& x : v) x = T(std::min(d(rng), top));
    }
    return v;
}

// A double stored as T: integers truncated toward zero to 64 bits, low bits kept.
template <class T>
T Store(double v) {
    if constexpr (std::is_floating_point_v<T>) return T(v);
    else return T(uint64_t(int64_t(v)));
}

// Cubic B-spline coefficients c of samples s with mirrored ends, (c[k-1] + 4 c[k] + c[k+1]) / 6 = s[k],
// by Gaussian elimination on the dense system.
inline std::vector<double> SplineCoefficients(const std::vector<double>& s) {
    const size_t n = s.size();
    if (n == 1) return s;
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (size_t k = 0; k < n; ++k) {
        a[k][k] += 4.0 / 6;
        a[k][size_t(Bounce(int64_t(k) - 1, int64_t(n)))] += 1.0 / 6;
        a[k][size_t(Bounce(int64_t(k) + 1, int64_t(n)))] += 1.0 / 6;
        a[k][n] = s[k];
    }
    for (size_t i = 0; i < n; ++i) {
        size_t p = i;
        for (size_t r = i + 1; r < n; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[p][i])) p = r;
        std::swap(a[i], a[p]);
        for (size_t r = 0; r < n; ++r) {
            if (r == i) continue;
            const double f = a[r][i] / a[i][i];
            for (size_t c = i; c <= n; ++c) a[r][c] -= f * a[i][c];
        }
    }
    std::vector<double> c(n);
    for (size_t i = 0; i < n; ++i) c[i] = a[i][n] / a[i][i];
    return c;
}

inline double CubicBSpline(double t) {
    t = std::fabs(t);
    if (t < 1) return 2.0 / 3 - t * t + t * t * t / 2;
    if (t < 2) return (2 - t) * (2 - t) * (2 - t) / 6;
    return 0;
}

// The spline through the h x w samples (separable coefficients), evaluated at row y, column x.
class Spline {
public:
    Spline(const std::vector<double>& samples, int h, int w) : h_(h), w_(w), c_(samples) {
        for (int y = 0; y < h; ++y) {
            std::vector<double> row(c_.begin() + y * w, c_.begin() + (y + 1) * w);
            row = SplineCoefficients(row);
            std::copy(row.begin(), row.end(), c_.begin() + y * w);
        }
        for (int x = 0; x < w; ++x) {
            std::vector<double> col(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y) col[size_t(y)] = c_[size_t(y) * w + x];
            col = SplineCoefficients(col);
            for (int y = 0; y < h; ++y) c_[size_t(y) * w + x] = col[size_t(y)];
        }
    }
    double At(double y, double x) const {
        double v = 0;
        for (int64_t j = int64_t(std::floor(y)) - 1; j <= int64_t(std::floor(y)) + 2; ++j)
            for (int64_t i = int64_t(std::floor(x)) - 1; i <= int64_t(std::floor(x)) + 2; ++i)
                v += CubicBSpline(y - double(j)) * CubicBSpline(x - double(i)) *
                     c_[size_t(Bounce(j, h_) * w_ + Bounce(i, w_))];
        return v;
    }

private:
    int h_, w_;
    std::vector<double> c_;
};

}  // namespace filtertest
