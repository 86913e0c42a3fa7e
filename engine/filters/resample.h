#pragma once
// Doubling and halving a plane in both directions with computed values. Buffers are height x width
// elements, row by row, with the width as the row stride.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/core/image_memory.h"
#include "engine/core/row_split.h"
#include "engine/core/status_codes.h"
#include "engine/filters/halve_bytes.h"
#include "engine/filters/halve_floats.h"
#include "engine/filters/upsample_bytes.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace resample_detail {

// The two values an upsampled pixel keeps whatever its neighbours, which are also the clamp range.
template <class T>
constexpr T Lowest() {
    if constexpr (std::is_floating_point_v<T>) return -std::numeric_limits<T>::max();
    else return 0;
}
template <class T>
constexpr T Highest() {
    return std::numeric_limits<T>::max();
}

// The sum of the four neighbours: exact for the integer types (no wrap-around), in single precision
// for float, widened to double.
template <class T>
inline double NeighbourSum(T u, T d, T l, T r) {
    if constexpr (std::is_same_v<T, float>) {
        const float s = ((u + d) + l) + r;
        return double(s);
    } else if constexpr (std::is_same_v<T, double>) {
        return ((u + d) + l) + r;
    } else {
        return double(uint64_t(u) + d + l + r);
    }
}

// Clamped to the type's range, then truncated toward zero (integers) or rounded (float).
template <class T>
inline T Store(double v) {
    constexpr double lo = double(Lowest<T>()), hi = double(Highest<T>());
    v = v < lo ? lo : v > hi ? hi : v;
    return T(v);
}

// The 2 x 2 block of the pixel c with its neighbours above, below, left and right.
template <class T>
inline void UpsampleBlock(T c, T u, T d, T l, T r, T* top, T* bottom) {
    const double S = NeighbourSum(u, d, l, r);
    const T mt = std::min(std::min(std::min(c, u), std::min(d, l)), r);
    const double m = double(mt);
    if (c == Lowest<T>() || c == Highest<T>() || m == S) {
        top[0] = top[1] = bottom[0] = bottom[1] = c;
        return;
    }
    const double C = c, U = u, D = d, L = l, R = r;
    if (m > 0) {
        const double k = 2.0 * C / S;
        top[0] = Store<T>((U + L) * k);
        top[1] = Store<T>((U + R) * k);
        bottom[0] = Store<T>((D + L) * k);
        bottom[1] = Store<T>((D + R) * k);
        return;
    }
    // Shift everything above zero so that the ratio stays positive and finite.
    const double s = m == 0 ? 2.0 : -2.0 * m;
    const double k = std::fabs(2.0 * (C + s) / (S + 4.0 * s));
    top[0] = Store<T>((U + L + 2.0 * s) * k - s);
    top[1] = Store<T>((U + R + 2.0 * s) * k - s);
    bottom[0] = Store<T>((D + L + 2.0 * s) * k - s);
    bottom[1] = Store<T>((D + R + 2.0 * s) * k - s);
}

}  // namespace resample_detail

// Doubles a plane in both directions: source pixel (i, j) becomes the block at rows 2i, 2i + 1 and
// columns 2j, 2j + 1, whose four values lean toward the neighbours on their side and average the
// pixel (before clamping). Neighbours beyond the edge reflect the source about its edge rows and
// columns without repeating them; a source one pixel wide or high has no second column or row to
// reflect, and there the missing neighbour is the pixel itself. Rows of blocks are shared among
// threads, read straight from the source (no framed copy, which one thread would make while the
// others wait); each block is computed alike on any thread count. The destination is 2H x 2W.
// Always 0.
template <class T>
int UpsampleKernel(const T* source, int height, int width, T* destination) {
    if (height <= 0 || width <= 0) return 0;
    const int64_t H = height, W = width, DW = 2 * W;
    const int64_t left = W > 1 ? 1 : 0, right = W > 1 ? W - 2 : 0;
    // The blocks cost a division each: their rows are shared among threads.
    ozo::ParallelRowsShared(H, MinRowsPerThread(4 * W), [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const T* mid = source + i * W;
            const T* up = source + (i > 0 ? i - 1 : H > 1 ? 1 : 0) * W;
            const T* down = source + (i + 1 < H ? i + 1 : H > 1 ? H - 2 : 0) * W;
            T* top = destination + 2 * i * DW;
            T* bottom = top + DW;
            auto block = [&](int64_t j) {
                const T l = mid[j > 0 ? j - 1 : left], r = mid[j + 1 < W ? j + 1 : right];
                resample_detail::UpsampleBlock(mid[j], up[j], down[j], l, r, top + 2 * j, bottom + 2 * j);
            };
            block(0);
            // Columns 1 .. W - 2 have both neighbours in the row: the vector forms take them.
            int64_t j = 1;
            if constexpr (std::is_same_v<T, uint8_t>) {
                if (W > 2) j += upsample_bytes::Row(up + 1, mid + 1, down + 1, top + 2, bottom + 2, W - 2);
            }
            for (; j < W; ++j) block(j);
        }
    });
    return 0;
}

namespace resample_detail {

// Output rows [first, last) of the halving; a function of its own, so that the byte stores cannot
// alias the sizes and the loops run on vectors.
template <class T>
void HalveRows(const T* source, int64_t W, T* destination, int64_t w, int64_t first, int64_t last, bool stream) {
    for (int64_t i = first; i < last; ++i) {
        const T* a = source + 2 * i * W;
        const T* b = a + W;
        T* out = destination + i * w;
        if constexpr (std::is_same_v<T, uint8_t>) {
            halve_bytes::Row(a, b, out, w);
        } else if constexpr (std::is_integral_v<T>) {
            // The sum of four integers is exact in double and the scaled sum is never negative, so
            // truncating it is the integer quotient by 4.
            using Sum = std::conditional_t<(sizeof(T) < 4), uint32_t, uint64_t>;
            for (int64_t j = 0; j < w; ++j) out[j] = T((Sum(a[2 * j]) + a[2 * j + 1] + b[2 * j] + b[2 * j + 1]) >> 2);
        } else {
            int64_t j = 0;
            if constexpr (std::is_same_v<T, float>) j = halve_floats::Row(a, b, out, w, stream);
            for (; j < w; ++j)
                out[j] = T((((double(a[2 * j]) + double(a[2 * j + 1])) + double(b[2 * j])) + double(b[2 * j + 1])) * 0.25);
        }
    }
}

}  // namespace resample_detail

// The least source a thread of the halving takes. Halving reads about 40 GB/s from cache on one
// thread, so a block is some 25 us: enough to pay for waking the thread that takes it.
constexpr int64_t kHalveBlockBytes = int64_t(1) << 20;

// Halves a plane in both directions: output (i, j) is the mean of the source block at rows 2i, 2i + 1
// and columns 2j, 2j + 1, summed and scaled by 0.25 in double and then truncated toward zero
// (integers), rounded (float) or kept (double). An odd last row or column is not used. The
// destination is H/2 x W/2. Always 0.
template <class T>
int HalveKernel(const T* source, int height, int width, T* destination) {
    const int64_t h = height / 2, w = width / 2, W = width;
    if (h <= 0 || w <= 0) return 0;
    // Waking a pooled thread costs its waker about 10 us: less source than kHalveBlockBytes a block
    // would save less than that.
    const int64_t sourceRowPair = 2 * W * int64_t(sizeof(T));
    // A destination of 16 MB and more is written around the caches.
    const bool stream = h * w * int64_t(sizeof(T)) >= (int64_t(16) << 20);
    ozo::ParallelRowsShared(h, std::max<int64_t>(1, kHalveBlockBytes / sourceRowPair), [&](int64_t first, int64_t last) {
        resample_detail::HalveRows(source, W, destination, w, first, last, stream);
    });
    return 0;
}

}  // namespace OZOengine
