/*
 * Diagonalises a symmetric matrix with plane rotations and, as a separate step, orders the result.
 * JacobiEigen works on the upper triangle and keeps the current diagonal in `values`, so the
 * diagonal of `a` itself is read once and never updated. Each rotation zeroes one off-diagonal
 * element, disturbs others in the same rows and columns, and is accumulated into `vectors`; sweeps
 * repeat until the triangle sums to exactly zero. The eigenvalues come out in no particular order,
 * so a caller needing them ranked runs SortEigen afterwards on the same arrays.
 */
#include "engine/kernels/jacobi_eigen.h"

#include <cmath>
#include <utility>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"

namespace OZOengine {

namespace {

// Applies the rotation (s, tau) to the element pair (x, y).
inline void Rotate(float& x, float& y, float s, float tau) {
    // Both old values are copied first because x is overwritten before y is computed.
    const float g = x;
    const float h = y;
    // With tau = s / (1 + c) this equals c * g - s * h, written as a small correction to g to
    // limit rounding.
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

}  // namespace

void JacobiEigen(float* const* a, int n, float* values, float* const* vectors, int& rotations, float* work1,
                 float* work2) {
    float* const base = work1;  // diagonal at the start of the sweep
    float* const moved = work2;  // what the sweep's rotations have moved onto the diagonal
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) vectors[i][j] = i == j ? 1.0f : 0.0f;
        base[i] = values[i] = a[i][i];
        moved[i] = 0.0f;
    }
    rotations = 0;
    for (int sweep = 1; sweep <= 50; ++sweep) {
        double offDiagonal = 0.0;
        for (int p = 1; p < n; ++p)
            for (int q = p + 1; q <= n; ++q) offDiagonal += std::fabs(a[p][q]);
        if (offDiagonal == 0.0) return;
        // The first sweeps rotate only the larger elements.
        const float threshold = sweep < 4 ? float(0.2 * offDiagonal / (double(n) * n)) : 0.0f;
        for (int p = 1; p < n; ++p) {
            for (int q = p + 1; q <= n; ++q) {
                const float apq = a[p][q];
                const float g = 100.0f * std::fabs(apq);
                // After some sweeps an element too small to change either diagonal entry is dropped.
                if (sweep > 4 && std::fabs(values[p]) + g == std::fabs(values[p]) &&
                    std::fabs(values[q]) + g == std::fabs(values[q])) {
                    a[p][q] = 0.0f;
                    continue;
                }
                // From the fourth sweep the threshold is 0, so this skips exact zeros and keeps
                // apq a valid divisor below.
                if (std::fabs(apq) <= threshold) continue;
                float diff = values[q] - values[p];
                float t;
                // When g vanishes beside diff, theta would be huge and its square could overflow;
                // apq / diff is the limit of the formula below.
                if (std::fabs(diff) + g == std::fabs(diff)) {
                    t = apq / diff;
                } else {
                    const float theta = 0.5f * diff / apq;
                    // The smaller root of t * t + 2 * theta * t = 1, so the angle stays within 45
                    // degrees. Diagonal entries 2 and 2 with apq = 1 give theta 0, t 1, and new
                    // entries 1 and 3.
                    t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
                    if (theta < 0.0f) t = -t;
                }
                const float c = 1.0f / std::sqrt(1.0f + t * t);
                const float s = t * c;
                const float tau = s / (1.0f + c);
                const float shift = t * apq;
                moved[p] -= shift;
                moved[q] += shift;
                values[p] -= shift;
                values[q] += shift;
                a[p][q] = 0.0f;
                // Three ranges keep every access above the diagonal: j before p, between p and q,
                // and after q.
                for (int j = 1; j < p; ++j) Rotate(a[j][p], a[j][q], s, tau);
                for (int j = p + 1; j < q; ++j) Rotate(a[p][j], a[j][q], s, tau);
                for (int j = q + 1; j <= n; ++j) Rotate(a[p][j], a[q][j], s, tau);
                for (int j = 1; j <= n; ++j) Rotate(vectors[j][p], vectors[j][q], s, tau);
                ++rotations;
            }
        }
        // Restart the diagonal from the sweep's sums, which lose less to rounding.
        for (int p = 1; p <= n; ++p) {
            base[p] += moved[p];
            values[p] = base[p];
            moved[p] = 0.0f;
        }
    }
    // The sum is tested only when a sweep starts, so a triangle cleared during the 50th sweep
    // still ends here.
    RaiseStatus(ST_EIGENVECTORS_FAILED);
}

// Selection sort, so each position costs at most one column swap: 1, 3, 3 becomes 3, 3, 1 with
// columns 3, 2, 1.
void SortEigen(float* values, float* const* vectors, int n) {
    for (int i = 1; i < n; ++i) {
        int k = i;
        float largest = values[i];
        for (int j = i + 1; j <= n; ++j) {
            if (values[j] >= largest) {
                k = j;
                largest = values[j];
            }
        }
        if (k == i) continue;
        values[k] = values[i];
        values[i] = largest;
        for (int j = 1; j <= n; ++j) std::swap(vectors[j][i], vectors[j][k]);
    }
}

}  // namespace OZOengine
