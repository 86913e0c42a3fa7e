#pragma once
// Separable 1-D convolution of float and double planes with double weights, along the rows or down
// the columns, the line reflected about its first and last value beyond its ends. Every pixel's sum
// is added in the same order whatever the thread count; the loops run across pixels, so they
// vectorise without reordering any one sum.
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace separable_detail {

// Index i of a line of n values reflected about its first and last value, which are not repeated,
// repeating with period 2n - 2; a line of one value reads it everywhere.
inline int64_t Reflect(int64_t i, int64_t n) {
    if (n <= 1) return 0;
    const int64_t p = 2 * n - 2;
    i %= p;
    if (i < 0) i += p;
    return i < n ? i : p - i;
}

// The checks both passes share, in this order.
inline int CheckSize(int s, int w) {
    if (s < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (s == 0) return ST_KERNEL_REFUSED_3014;
    if (s == 1) return ST_KERNEL_REFUSED_3005;
    if (s > w / 2) return ST_SEPARABLE_KERNEL_TOO_WIDE;
    if (s % 2 == 0) return ST_KERNEL_SIZE_NOT_ODD;
    return 0;
}

// Pixels summed together in one block: the block's sums stay in registers or L1.
constexpr int64_t kBlock = 256;

}  // namespace separable_detail

// Along each row of the h x w source: out(y, x) = the sum over i = 0 .. s - 1, in that order, of
// weights[s - 1 - i] * source(y, x + i - (s - 1 - origin)), the column reflected into the row, in
// double; a float result is rounded to float. Every caller passes origin = s / 2, which puts the
// centre weight on the pixel. Checks: s < 0 3012, s = 0 3014, s = 1 3005, s > w / 2 3001, s even
// 3004; 408 when a line buffer cannot be had. Destination and source must not overlap.
template <class T>
int ConvolveRows1d(const T* source, int h, int w, T* destination, const double* weights, int s, int origin) {
    static_assert(std::is_floating_point_v<T>);
    using namespace separable_detail;
    if (const int status = CheckSize(s, w)) return status;
    if (h <= 0) return 0;
    const int64_t W = w, lead = int64_t(s) - 1 - origin;
    try {
        ozo::ParallelRowsShared(h, 16, [&](int64_t first, int64_t last) {
            // The row widened to double with s - 1 reflected values around it.
            std::vector<double> line(size_t(W + s - 1));
            for (int64_t y = first; y < last; ++y) {
                const T* in = source + y * W;
                T* out = destination + y * W;
                for (int64_t j = 0; j < W + s - 1; ++j) {
                    const int64_t x = j - lead;
                    line[size_t(j)] = double(in[x >= 0 && x < W ? x : Reflect(x, W)]);
                }
                const double* l = line.data();
                for (int64_t x0 = 0; x0 < W; x0 += kBlock) {
                    const int64_t n = std::min(kBlock, W - x0);
                    double sum[kBlock];
                    for (int64_t x = 0; x < n; ++x) sum[x] = 0.0;
                    for (int i = 0; i < s; ++i) {
                        const double weight = weights[s - 1 - i];
                        const double* v = l + x0 + i;
                        for (int64_t x = 0; x < n; ++x) sum[x] += v[x] * weight;
                    }
                    for (int64_t x = 0; x < n; ++x) out[x0 + x] = T(sum[x]);
                }
            }
        });
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    return 0;
}

// Down each column, as ConvolveRows1d along the rows: out(y, x) = the sum over i of
// weights[s - 1 - i] * source(y + i - (s - 1 - origin), x), the row reflected into the column. The
// size is checked against half the width, as for the rows; a plane lower than the reflection needs
// continues it periodically (period 2h - 2, one row repeats itself).
template <class T>
int ConvolveColumns1d(const T* source, int h, int w, T* destination, const double* weights, int s, int origin) {
    static_assert(std::is_floating_point_v<T>);
    using namespace separable_detail;
    if (const int status = CheckSize(s, w)) return status;
    if (h <= 0) return 0;
    const int64_t W = w, H = h, lead = int64_t(s) - 1 - origin;
    try {
        ozo::ParallelRowsShared(h, 16, [&](int64_t first, int64_t last) {
            std::vector<const T*> rows(static_cast<size_t>(s));
            for (int64_t y = first; y < last; ++y) {
                for (int i = 0; i < s; ++i) rows[size_t(i)] = source + Reflect(y + i - lead, H) * W;
                T* out = destination + y * W;
                for (int64_t x0 = 0; x0 < W; x0 += kBlock) {
                    const int64_t n = std::min(kBlock, W - x0);
                    double sum[kBlock];
                    for (int64_t x = 0; x < n; ++x) sum[x] = 0.0;
                    for (int i = 0; i < s; ++i) {
                        const double weight = weights[s - 1 - i];
                        const T* v = rows[size_t(i)] + x0;
                        for (int64_t x = 0; x < n; ++x) sum[x] += double(v[x]) * weight;
                    }
                    for (int64_t x = 0; x < n; ++x) out[x0 + x] = T(sum[x]);
                }
            }
        });
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    return 0;
}

}  // namespace OZOengine
