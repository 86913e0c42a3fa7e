#pragma once
// Two-dimensional real discrete Fourier transform of an array of doubles whose sizes are powers of two.
//
// The array a has n1 rows of n2 doubles, one contiguous block (AllocDouble2D). The forward transform
// uses the positive exponent,
//     X(k1, k2) = sum over j1, j2 of x[j1][j2] * exp(+2 pi i (j1 k1 / n1 + j2 k2 / n2)),
// and leaves the half spectrum packed in place (R = Re X, I = Im X):
//     a[k1][2 k2], a[k1][2 k2 + 1]  R, I (k1, k2)           0 <= k1 < n1, 0 < k2 < n2/2
//     a[k1][0], a[k1][1]            R, I (k1, 0)            0 < k1 < n1/2
//     a[n1-k1][1], a[n1-k1][0]      R (k1, n2/2), -I (k1, n2/2)
//     a[0][0], a[0][1]              R (0, 0), R (0, n2/2)
//     a[n1/2][0], a[n1/2][1]        R (n1/2, 0), R (n1/2, n2/2)
// The rest of the spectrum follows from conjugate symmetry. The inverse of a packed spectrum leaves
// (n1 * n2 / 2) * x in a; the caller scales.
//
// Both passes run as batches of rows (or of column pairs) gathered into a small buffer that stays in
// cache; the batches are independent, so they run in parallel and any thread count gives the same
// numbers.
#include <cstdint>

namespace OZOengine {

// n1 row pointers into one block of n1 * n2 doubles (row k starts at k * n2), or null when either
// allocation fails. Released by FreeDouble2D.
double** AllocDouble2D(int n1, int n2);
void FreeDouble2D(double** a);

// isgn >= 0: forward transform, result packed; isgn < 0: inverse of a packed spectrum, unscaled.
// n1 and n2 are powers of two of at least 2 (not checked). Throws std::bad_alloc when its
// per-thread buffers cannot be had.
void RealDft2D(int n1, int n2, int isgn, double** a);

// The forward transform with its input and output streamed: FillRows writes rows [first, last) of
// the input (at most 2 RealDftLanes of them) where the first pass reads them, element y of row
// first + b into (y even ? re : im)[b / RealDftLanes][at[y / 2] + b % RealDftLanes]; TakeColumns receives the finished packed
// transform of column pairs [first, last) instead of a: element k1 of pair first + b is
// re[k1 * RealDftLanes + b], im[k1 * RealDftLanes + b] (pair 0 holds a[k1][0], a[k1][1]). Both are
// called from several threads at once, for disjoint ranges. The numbers are those of RealDft2D; a
// (from AllocDouble2D) is only the passes' work space, its block in a layout of their own.
constexpr int RealDftLanes = 8;
class RealDftForwardStreams {
public:
    virtual ~RealDftForwardStreams() = default;
    virtual void FillRows(int first, int last, double* const* re, double* const* im, const int64_t* at) const = 0;
    virtual void TakeColumns(int first, int last, const double* re, const double* im) const = 0;
};
void RealDft2DForward(int n1, int n2, double** a, const RealDftForwardStreams& streams);

// True for 2, 4, 8, ... up to 2^30.
constexpr bool IsDftSize(int n) { return n >= 2 && (n & (n - 1)) == 0; }

}  // namespace OZOengine
