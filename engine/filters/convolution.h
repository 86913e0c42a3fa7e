#pragma once
// Convolution of a plane with a kernel of float or double weights over a window mask (all ones or
// an inscribed ellipse). The source is framed by reflection; each output sum is added in double in
// the mask's row order. An even kernel side sums on a grid half a pixel off and is brought back onto
// the pixels by cubic B-spline interpolation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/simd_level.h"
#include "engine/core/status_codes.h"
#include "engine/filters/bspline.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/window.h"
#include "engine/kernels/window_sums.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace convolution_detail {
// A multiply and an add fused into one rounding would change the sums: where the instruction set
// has a fused form (AVX-512 does), the compiler must not contract.
#if defined(__clang__)
#define OZO_NO_CONTRACT
#define OZO_NO_CONTRACT_BODY _Pragma("clang fp contract(off)")
#elif defined(__GNUC__)
#define OZO_NO_CONTRACT __attribute__((optimize("fp-contract=off")))
#define OZO_NO_CONTRACT_BODY
#else
#define OZO_NO_CONTRACT
#define OZO_NO_CONTRACT_BODY
#endif

// sums[x] for x in [first, last): 0.0 plus cells[k][x] * weights[k] for k = 0 .. count - 1,
// added in that order. The loops that follow give every pixel a lane of its own with exactly these
// operations (a multiply, then an add; never fused), so all of them round alike.
OZO_NO_CONTRACT inline void RowSumsScalar(const double* const* cells, const double* weights, int count,
                                          int64_t first, int64_t last, double* sums) {
    OZO_NO_CONTRACT_BODY
    for (int64_t x = first; x < last; ++x) {
        double sum = 0.0;
        for (int k = 0; k < count; ++k) sum += cells[k][x] * weights[k];
        sums[x] = sum;
    }
}

#if defined(__GNUC__)
#define OZO_CONVOLUTION_VECTORS 1
typedef double Double2 __attribute__((vector_size(16), aligned(8)));
#if defined(__x86_64__) || defined(__i386__)
#define OZO_CONVOLUTION_X86 1
typedef double Double4 __attribute__((vector_size(32), aligned(8)));
typedef double Double8 __attribute__((vector_size(64), aligned(8)));
#endif

// RowSumsScalar on N vectors of V, that is N times the lanes of V neighbouring pixels from x on:
// the accumulators stay in registers over all the cells.
template <class V, int N>
__attribute__((always_inline)) inline void RowSumsBlock(const double* const* cells,
                                                        const double* weights, int count, int64_t x, double* sums) {
    OZO_NO_CONTRACT_BODY
    constexpr int kLanes = int(sizeof(V) / sizeof(double));
    V acc[N];
    for (int i = 0; i < N; ++i) acc[i] = V{};
    for (int k = 0; k < count; ++k) {
        const double* p = cells[k] + x;
        const double weight = weights[k];
        for (int i = 0; i < N; ++i) {
            V v;
            std::memcpy(&v, p + i * kLanes, sizeof v);
            acc[i] += v * weight;
        }
    }
    std::memcpy(sums + x, acc, sizeof acc);
}

// Whole blocks, then one block ending at the last pixel (recomputing some, to the same bits).
// Needs m >= N times the lanes of V.
template <class V, int N>
__attribute__((always_inline)) inline void RowSumsBlocks(const double* const* cells,
                                                         const double* weights, int count, int64_t m, double* sums) {
    constexpr int64_t kStep = int64_t(N) * int64_t(sizeof(V) / sizeof(double));
    int64_t x = 0;
    for (; x + kStep <= m; x += kStep) RowSumsBlock<V, N>(cells, weights, count, x, sums);
    if (x < m) RowSumsBlock<V, N>(cells, weights, count, m - kStep, sums);
}

#if defined(OZO_CONVOLUTION_X86)
// Eight accumulators hide the adds' latency; the 512-bit form halves the instructions again.
__attribute__((target("avx"))) OZO_NO_CONTRACT inline void RowSumsAvx(const double* const* cells,
                                                      const double* weights, int count, int64_t m, double* sums) {
    RowSumsBlocks<Double4, 8>(cells, weights, count, m, sums);
}
__attribute__((target("avx512f"))) OZO_NO_CONTRACT inline void RowSumsAvx512(const double* const* cells,
                                                             const double* weights, int count, int64_t m,
                                                             double* sums) {
    RowSumsBlocks<Double8, 8>(cells, weights, count, m, sums);
}

// 2 with AVX-512, 1 with AVX2 (whose level brings AVX), else 0.
inline int VectorLevel() { return int(SimdLevelNow()); }
#endif

OZO_NO_CONTRACT inline void RowSumsSse2(const double* const* cells, const double* weights, int count,
                                        int64_t m, double* sums) {
    RowSumsBlocks<Double2, 8>(cells, weights, count, m, sums);
}
#endif

// RowSumsScalar over [0, m), on the widest vectors the processor has and the row fills.
inline void RowSums(const double* const* cells, const double* weights, int count, int64_t m,
                    double* sums) {
#if defined(OZO_CONVOLUTION_X86)
    const int level = VectorLevel();
    if (level >= 2 && m >= 64) return RowSumsAvx512(cells, weights, count, m, sums);
    if (level >= 1 && m >= 32) return RowSumsAvx(cells, weights, count, m, sums);
#endif
#if defined(OZO_CONVOLUTION_VECTORS)
    if (m >= 16) return RowSumsSse2(cells, weights, count, m, sums);
#endif
    RowSumsScalar(cells, weights, count, 0, m, sums);
}
}  // namespace convolution_detail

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
        std::vector<int64_t> reflected(size_t(kh) * size_t(kw));
        const int count = ReflectedWindowOffsets(mask, kh, kw, reflected.data(), kw);
        std::vector<double> weights(static_cast<size_t>(count));
        const K* reference = kernel + int64_t(hh - er) * kw + (hw - ec);
        for (int k = 0; k < count; ++k) weights[size_t(k)] = double(reference[reflected[size_t(k)]]);
        // The mask's cells in row order: sum j reads framed row j + r from column c on.
        std::vector<int> cellRow, cellColumn;
        for (int r = 0; r < kh; ++r)
            for (int c = 0; c < kw; ++c)
                if (mask[int64_t(r) * kw + c] == 1) cellRow.push_back(r), cellColumn.push_back(c);

        // Sum rows [first, last): each thread frames the source rows it reads (reflected, widened to
        // double) in a ring of kh rows, one new row per sum row, so no framed copy of the whole
        // image is made. The extra row and column of an even kernel are never read; they stay zero
        // (a 2-pixel image has no row or column to mirror there). emit(j, sums) takes sum row j.
        // Each thread's ring and sums serve all its blocks (made per block, they cost about as much as
        // the framing): slot is the thread's place in the team.
        struct Scratch {
            std::vector<double> ring, sums;
            std::vector<const double*> cells;
        };
        std::vector<Scratch> scratch;
        auto prepare = [&](int64_t team) { scratch.resize(size_t(team)); };
        auto sumRows = [&](int64_t first, int64_t last, int64_t slot, auto&& emit) {
            Scratch& mine = scratch[size_t(slot)];
            if (mine.ring.empty()) {
                mine.ring.assign(static_cast<size_t>(int64_t(kh) * QW), 0.0);
                mine.sums.resize(static_cast<size_t>(m));
                mine.cells.resize(static_cast<size_t>(count));
            }
            std::vector<double>& ring = mine.ring;
            std::vector<double>& sums = mine.sums;
            std::vector<const double*>& cells = mine.cells;
            int64_t framed = first;
            for (int64_t j = first; j < last; ++j) {
                for (; framed < std::min(j + kh, QH); ++framed) {
                    double* row = ring.data() + (framed % kh) * QW;
                    if (framed >= H + 2 * hh) {
                        std::fill(row, row + QW, 0.0);
                        continue;
                    }
                    const T* in = source + ReflectIndex(framed - hh, H) * W;
                    for (int64_t x = 0; x < hw; ++x) row[x] = double(in[ReflectIndex(x - hw, W)]);
                    for (int64_t x = 0; x < W; ++x) row[hw + x] = double(in[x]);
                    for (int64_t x = W + hw; x < W + 2 * hw; ++x) row[x] = double(in[ReflectIndex(x - hw, W)]);
                }
                for (int k = 0; k < count; ++k)
                    cells[size_t(k)] = ring.data() + ((j + cellRow[size_t(k)]) % kh) * QW + cellColumn[size_t(k)];
                convolution_detail::RowSums(cells.data(), weights.data(), count, m, sums.data());
                emit(j, sums.data());
            }
        };
        // Results go straight to the destination unless it overlaps the source.
        const bool overlap = destination < source + H * W && source < destination + H * W;

        if (!er && !ec) {
            std::vector<T> result(overlap ? static_cast<size_t>(H * W) : 0);
            T* target = overlap ? result.data() : destination;
            // Shared blocks: a block frames kh - 1 rows beside its own, little beside the sums.
            ozo::ParallelRowsSlotted(H, 16, prepare, [&](int64_t first, int64_t last, int64_t slot) {
                sumRows(first, last, slot, [&](int64_t y, const double* sums) {
                    T* out = target + y * W;
                    for (int64_t x = 0; x < W; ++x) out[x] = StoreSum<T>(sums[x]);
                });
            }, 2 * int64_t(kh));
            if (overlap) std::copy(result.begin(), result.end(), destination);
            return 0;
        }

        std::vector<double> plane(size_t(n * m));
        ozo::ParallelRowsSlotted(n, 16, prepare, [&](int64_t first, int64_t last, int64_t slot) {
            sumRows(first, last, slot, [&](int64_t j, const double* sums) { std::copy(sums, sums + m, plane.data() + j * m); });
        }, 2 * int64_t(kh));
        // Re-centring: the spline of the sums at row y + er / 2, column x + ec / 2, which is where
        // a rotation by 0 with shifts (ec / 2, er / 2) samples output (y + er, x + ec).
        if (BSplinePrefilter(plane.data(), int(n), int(m)) != 0) return ST_NO_MEMORY_DOUBLES;
        std::vector<T> result(overlap ? static_cast<size_t>(H * W) : 0);
        T* target = overlap ? result.data() : destination;
        const double dy = 0.5 * er, dx = 0.5 * ec;
        ozo::ParallelRowsShared(H, 16, [&](int64_t first, int64_t last) {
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
