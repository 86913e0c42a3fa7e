#pragma once
// An independent reference for the FFT tests: the two-dimensional DFT with the positive exponent,
// summed directly in long double, and the coefficients of a packed transform read through its packing.
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace dftref {

using Complex = std::complex<long double>;

// X(k1, k2) = sum x[j1][j2] exp(+2 pi i (j1 k1 / n1 + j2 k2 / n2)), x and X indexed [k1 * n2 + k2].
// Computed as two direct one-dimensional sums per axis (O(n^2) each, no fast algorithm).
inline std::vector<Complex> NaiveDft(const std::vector<long double>& x, int n1, int n2) {
    auto root = [](int n, int64_t p) {
        const long double angle = 2.0L * std::numbers::pi_v<long double> * (long double)(p % n) / n;
        return Complex(std::cos(angle), std::sin(angle));
    };
    std::vector<Complex> rows(size_t(n1) * n2);
    for (int j1 = 0; j1 < n1; ++j1)
        for (int k2 = 0; k2 < n2; ++k2) {
            Complex sum = 0;
            for (int j2 = 0; j2 < n2; ++j2) sum += x[size_t(j1) * n2 + j2] * root(n2, int64_t(j2) * k2);
            rows[size_t(j1) * n2 + k2] = sum;
        }
    std::vector<Complex> out(size_t(n1) * n2);
    for (int k1 = 0; k1 < n1; ++k1)
        for (int k2 = 0; k2 < n2; ++k2) {
            Complex sum = 0;
            for (int j1 = 0; j1 < n1; ++j1) sum += rows[size_t(j1) * n2 + k2] * root(n1, int64_t(j1) * k1);
            out[size_t(k1) * n2 + k2] = sum;
        }
    return out;
}

// Coefficient (k1, k2), any k1 < n1 and k2 < n2, of a transform packed as RealDft2D leaves it.
inline std::complex<double> Unpacked(double* const* a, int n1, int n2, int k1, int k2) {
    if (k2 > n2 / 2) return std::conj(Unpacked(a, n1, n2, (n1 - k1) % n1, n2 - k2));
    if (k2 > 0 && k2 < n2 / 2) return {a[k1][2 * k2], a[k1][2 * k2 + 1]};
    const int h = n1 / 2;
    if (k1 == 0) return {k2 == 0 ? a[0][0] : a[0][1], 0.0};
    if (k1 == h) return {k2 == 0 ? a[h][0] : a[h][1], 0.0};
    if (k1 > h) return std::conj(Unpacked(a, n1, n2, n1 - k1, k2));  // the columns k2 = 0 and n2/2 are real sequences
    if (k2 == 0) return {a[k1][0], a[k1][1]};
    return {a[n1 - k1][1], -a[n1 - k1][0]};
}

}  // namespace dftref
