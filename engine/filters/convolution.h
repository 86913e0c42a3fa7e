#pragma once
// Convolution of a plane with a kernel of float or double weights over a window mask (all ones or
// an inscribed ellipse). The source is framed by reflection; each output sum is added in double in
// the mask's row order. An even kernel side sums on a grid half a pixel off and is brought back onto
// the pixels by cubic B-spline interpolation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/filters/bspline.h"
#include "engine/filters/window_sums.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

namespace OZOengine {

// A double sum stored in pixel type T: integers truncated toward zero to 64 bits and kept in their
// low bits (-1 gives the largest value), float rounded, double unchanged. A sum beyond the 64-bit
// range saturates there first and a NaN gives 0, rather than leaving the conversion undefined.
template <class T>
inline T StoreSum(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return T(v);
    } else {
        int64_t i;
        if (v >= 9223372036854775808.0) i = std::numeric_limits<int64_t>::max();
        else if (v < -9223372036854775808.0) i = std::numeric_limits<int64_t>::min();
        else if (v == v) i = int64_t(v);
        else i = 0;
        return T(uint64_t(i));
    }
}

// The core: out = the source convolved with kernel (kh x kw weights of type K, row-major) over the
// cells of mask (kh x kw bytes, 1 = in). Checks: kh or kw < 0 3012, kw = 0 3013, kh = 0 3015,
// 1 x 1 3005, kw > w 2770, kh > h 2772. 433 when the spline step cannot have its buffers, 408 for
// the others. Nothing is written before the sums are complete. Source and destination may be
// the same buffer; otherwise a failure to get memory may leave rows written.
template <class T, class K>
int ConvolveMasked(const T* source, int h, int w, T* destination, const K* kernel, const uint8_t* mask, int kh,
                   int kw) {
    if (kh < 0 || kw < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (kw == 0) return ST_KERNEL_WIDTH_ZERO;
    if (kh == 0) return ST_KERNEL_HEIGHT_ZERO;
    if (kw == 1 && kh == 1) return ST_KERNEL_REFUSED_3005;
    if (kw > w) return ST_KERNEL_TOO_WIDE;
    if (kh > h) return ST_KERNEL_TOO_HIGH;
    const int er = kh % 2 == 0, ec = kw % 2 == 0, hh = kh / 2, hw = kw / 2;
    const int64_t H = h, W = w;
    const int64_t QH = H + 2 * hh + er, QW = W + 2 * hw + ec;
    const int64_t n = H + er, m = W + ec;
    try {
        std::vector<int64_t> offsets(size_t(kh) * size_t(kw)), reflected(offsets.size());
        const int count = WindowOffsets(mask, kh, kw, offsets.data(), QW);
        ReflectedWindowOffsets(mask, kh, kw, reflected.data(), kw);
        std::vector<double> weights(static_cast<size_t>(count));
        const K* reference = kernel + int64_t(hh - er) * kw + (hw - ec);
        for (int k = 0; k < count; ++k) weights[size_t(k)] = double(reference[reflected[size_t(k)]]);
        // Cells in mask order relative to the sum's first framed cell, the window's top left.
        const int64_t corner = int64_t(hh - er) * QW + (hw - ec);
        for (int k = 0; k < count; ++k) offsets[size_t(k)] += corner;

        // Sum rows [first, last) in bands: each band frames the source rows it reads (reflected,
        // widened to double) in a buffer of its thread, so no framed copy of the whole image is
        // made. The extra row and column of an even kernel are never read; they stay zero (a
        // 2-pixel image has no row or column to mirror there). emit(j, sums) takes sum row j.
        constexpr int64_t kBand = 32, kBlock = 256;
        auto sumRows = [&](int64_t first, int64_t last, auto&& emit) {
            std::vector<double> band(static_cast<size_t>((kBand + kh) * QW), 0.0);
            std::vector<double> sums(static_cast<size_t>(m));
            for (int64_t j0 = first; j0 < last; j0 += kBand) {
                const int64_t j1 = std::min(last, j0 + kBand);
                const int64_t rowsNeeded = std::min(j1 + kh - 1, QH) - j0;
                for (int64_t i = 0; i < rowsNeeded; ++i) {
                    const int64_t qi = j0 + i;
                    double* row = band.data() + i * QW;
                    if (qi >= H + 2 * hh) {
                        std::fill(row, row + QW, 0.0);
                        continue;
                    }
                    const T* in = source + ReflectIndex(qi - hh, H) * W;
                    for (int64_t x = 0; x < hw; ++x) row[x] = double(in[ReflectIndex(x - hw, W)]);
                    for (int64_t x = 0; x < W; ++x) row[hw + x] = double(in[x]);
                    for (int64_t x = W + hw; x < W + 2 * hw; ++x) row[x] = double(in[ReflectIndex(x - hw, W)]);
                }
                for (int64_t j = j0; j < j1; ++j) {
                    const double* base = band.data() + (j - j0) * QW;
                    for (int64_t x0 = 0; x0 < m; x0 += kBlock) {
                        const int64_t len = std::min(kBlock, m - x0);
                        double* sum = sums.data() + x0;
                        for (int64_t x = 0; x < len; ++x) sum[x] = 0.0;
                        for (int k = 0; k < count; ++k) {
                            const double weight = weights[size_t(k)];
                            const double* v = base + x0 + offsets[size_t(k)];
                            for (int64_t x = 0; x < len; ++x) sum[x] += v[x] * weight;
                        }
                    }
                    emit(j, sums.data());
                }
            }
        };
        // Results go straight to the destination unless it overlaps the source.
        const bool overlap = destination < source + H * W && source < destination + H * W;

        if (!er && !ec) {
            std::vector<T> result(overlap ? static_cast<size_t>(H * W) : 0);
            T* target = overlap ? result.data() : destination;
            ozo::ParallelRows(H, 16, [&](int64_t first, int64_t last) {
                sumRows(first, last, [&](int64_t y, const double* sums) {
                    T* out = target + y * W;
                    for (int64_t x = 0; x < W; ++x) out[x] = StoreSum<T>(sums[x]);
                });
            });
            if (overlap) std::copy(result.begin(), result.end(), destination);
            return 0;
        }

        std::vector<double> plane(size_t(n * m));
        ozo::ParallelRows(n, 16, [&](int64_t first, int64_t last) {
            sumRows(first, last, [&](int64_t j, const double* sums) { std::copy(sums, sums + m, plane.data() + j * m); });
        });
        // Re-centring: the spline of the sums at row y + er / 2, column x + ec / 2, which is where
        // a rotation by 0 with shifts (ec / 2, er / 2) samples output (y + er, x + ec).
        if (BSplinePrefilter(plane.data(), int(n), int(m)) != 0) return ST_NO_MEMORY_DOUBLES;
        std::vector<T> result(overlap ? static_cast<size_t>(H * W) : 0);
        T* target = overlap ? result.data() : destination;
        const double dy = 0.5 * er, dx = 0.5 * ec;
        ozo::ParallelRows(H, 16, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) {
                T* out = target + y * W;
                for (int64_t x = 0; x < W; ++x)
                    out[x] = StoreSum<T>(ClampToFinite(
                        BSplineInterpolate(plane.data(), int(n), int(m), double(x + ec) - dx, double(y + er) - dy)));
            }
        });
        if (overlap) std::copy(result.begin(), result.end(), destination);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// Builds the window mask (all ones, or the ellipse inscribed in kw x kh, whose 750 / 752 is
// returned at once) and runs ConvolveMasked with double weights.
template <class T, class K>
int ConvolveWithKernel(const T* source, int h, int w, T* destination, const K* kernel, int kh, int kw, bool elliptic) {
    if (elliptic && kw == 0) return ST_ELLIPSE_ZERO_X_AXIS;
    if (elliptic && kh == 0) return ST_ELLIPSE_ZERO_Y_AXIS;
    std::vector<uint8_t> mask;
    if (kh > 0 && kw > 0) {
        mask.assign(size_t(kh) * size_t(kw), 1);
        if (elliptic) {
            if (const int status = EllipticWindowMask(mask.data(), kw, kh, 1, 0)) return status;
        }
    }
    return ConvolveMasked(source, h, w, destination, kernel, mask.data(), kh, kw);
}

template <class T>
int ConvolveWithDoubleKernel(const T* source, int h, int w, T* destination, const double* kernel, int kh, int kw,
                             bool elliptic) {
    return ConvolveWithKernel(source, h, w, destination, kernel, kh, kw, elliptic);
}

template <class T>
int ConvolveWithFloatKernel(const T* source, int h, int w, T* destination, const float* kernel, int kh, int kw,
                            bool elliptic) {
    return ConvolveWithKernel(source, h, w, destination, kernel, kh, kw, elliptic);
}

}  // namespace OZOengine
