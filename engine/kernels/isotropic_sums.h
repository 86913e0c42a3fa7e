#pragma once
// Sums and means over a circular window (running sums), shared by the isotropic filters and the
// local-mean threshold.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/working_memory.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/disc_sums.h"
#include "engine/kernels/window.h"
#include "engine/kernels/window_sums.h"
#include "platform/parallel.h"

namespace OZOengine {

// Sums over the circle of diameter b (the ellipse mask inscribed in b x b), the plane framed by
// reflection. The window sum runs from pixel to pixel: down the first column, then along each
// row, less the leaving edge and plus the entering one. Integer sums are exact (64-bit); 32-bit,
// float and double sums run in double. Checks: b < 0 3012, b = 0 3013, b = 1 3005, b > w 2770,
// b > h 2772; an even b is accepted and its window reaches half a pixel down and right.
// row(y, sums, K) gets the W sums of row y and the window's cell count; rows run in parallel and
// every sum is added in the same order on any thread count. The source is read while rows run, so
// row must not write over it.
template <class T, class RowSums>
int WindowSumRows(const T* source, int h, int w, int b, T weight, RowSums&& row) {
    if (b < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (b == 0) return ST_KERNEL_WIDTH_ZERO;
    if (b == 1) return ST_KERNEL_REFUSED_3005;
    if (b > w) return ST_KERNEL_TOO_WIDE;
    if (b > h) return ST_KERNEL_TOO_HIGH;
    using S = WindowSumType<T>;
    const int r = b / 2;
    const int64_t H = h, W = w, FH = H + 2 * r, FW = W + 2 * r;
    // The plane framed by r reflected rows and columns is never stored whole: framed(i, c) is
    // source(ReflectIndex(i - r, H), ReflectIndex(c - r, W)).
    auto frameRow = [&](int64_t i, int64_t columns, T* out) {
        const T* in = source + ReflectIndex(i - r, H) * W;
        const int64_t middle = std::min(columns, r + W);
        for (int64_t c = 0; c < std::min<int64_t>(columns, r); ++c) out[c] = in[ReflectIndex(c - r, W)];
        if (middle > r) std::copy(in, in + (middle - r), out + r);
        for (int64_t c = middle; c < columns; ++c) out[c] = in[ReflectIndex(c - r, W)];
    };
    const size_t cells = size_t(b) * size_t(b);
    // The window's masks and lists grow with its square, each thread's ring of framed rows with its
    // diameter: weighed before any is touched.
    const int64_t threads = std::max<int64_t>(1, std::min<int64_t>(ozo::ThreadLimit(), H / 16));
    if (!WorkingMemoryAvailable(uint64_t(cells) * 64 + uint64_t(FH * (b + 1) + threads * b * FW) * sizeof(T)))
        return ST_NO_MEMORY;
    std::vector<uint8_t> mask(cells), edges(4 * cells);
    EllipticWindowMask(mask.data(), b, b, 1, 0);
    WindowEdgeMasks(mask.data(), b, b, edges.data(), edges.data() + cells, edges.data() + 2 * cells,
                    edges.data() + 3 * cells);
    // The window's centre cell of pixel (y, x) is framed (y + r, x + r); an even b's centre lies at
    // r - 1 of the mask. Cells are listed in row order as offsets in a frame of the given stride.
    auto offsets = [&](const uint8_t* m, int64_t stride) {
        std::vector<int64_t> o(cells);
        o.resize(size_t(WindowOffsets(m, b, b, o.data(), stride)));
        return o;
    };
    const int top = (b - 1) / 2;
    // The first column's chain, serially, over a strip of the frame's first b + 1 columns (all the
    // chain reads); the rows then start from it independently.
    const int64_t SW = int64_t(b) + 1;
    std::vector<T> strip(static_cast<size_t>(FH * SW));
    for (int64_t i = 0; i < FH; ++i) frameRow(i, SW, strip.data() + i * SW);
    const std::vector<int64_t> window = offsets(mask.data(), SW), above = offsets(edges.data() + 2 * cells, SW),
                               below = offsets(edges.data() + 3 * cells, SW);
    const int64_t N = int64_t(window.size());
    auto at = [&](int64_t y) { return strip.data() + (y + r) * SW + r; };
    std::vector<S> column(static_cast<size_t>(H));
    column[0] = SumAtOffsets(at(0), window.data(), int(N), weight);
    for (int64_t y = 1; y < H; ++y)
        column[size_t(y)] = column[size_t(y - 1)] - SumAtOffsets(at(y - 1), above.data(), int(above.size()), weight) +
                            SumAtOffsets(at(y), below.data(), int(below.size()), weight);
    // The leaving and entering cells as (row of the frame relative to the centre, column offset).
    auto rowCells = [&](const uint8_t* m) {
        std::vector<std::pair<int, int>> list;
        for (int i = 0; i < b; ++i)
            for (int j = 0; j < b; ++j)
                if (m[size_t(i) * size_t(b) + size_t(j)] == 1) list.emplace_back(i - top, j - top);
        return list;
    };
    const auto left = rowCells(edges.data()), right = rowCells(edges.data() + cells);
    // Rows with edge sums carried in E, any type that holds them exactly.
    auto rows = [&](auto zero) {
        using E = decltype(zero);
        ozo::ParallelRows(H, 16, [&](int64_t first, int64_t last) {
            // Row y reads framed rows y + r - top .. y + r - top + b - 1: a ring of b framed rows.
            std::vector<T> ring(static_cast<size_t>(int64_t(b) * FW));
            auto framedRow = [&](int64_t i) { return ring.data() + (i % b) * FW; };
            std::vector<E> leaving(static_cast<size_t>(W)), entering(static_cast<size_t>(W));
            std::vector<S> sums(static_cast<size_t>(W));
            int64_t framed = first + r - top;
            for (int64_t y = first; y < last; ++y) {
                for (; framed < y + r - top + b; ++framed) frameRow(framed, FW, framedRow(framed));
                // Edge sums of the whole row, cell by cell across the pixels: every pixel's sum keeps
                // the list order.
                std::fill(leaving.begin(), leaving.end(), E(0));
                std::fill(entering.begin(), entering.end(), E(0));
                for (const auto& [dy, dx] : left) {
                    const T* p = framedRow(y + r + dy) + r + dx;
                    for (int64_t x = 0; x < W - 1; ++x) leaving[size_t(x)] += E(p[x]);
                }
                for (const auto& [dy, dx] : right) {
                    const T* p = framedRow(y + r + dy) + r + dx;
                    for (int64_t x = 1; x < W; ++x) entering[size_t(x)] += E(p[x]);
                }
                S sum = column[size_t(y)];
                sums[0] = sum;
                for (int64_t x = 1; x < W; ++x) {
                    sum = sum - S(weight) * S(leaving[size_t(x - 1)]) + S(weight) * S(entering[size_t(x)]);
                    sums[size_t(x)] = sum;
                }
                row(y, static_cast<const S*>(sums.data()), N);
            }
        });
    };
    // An edge has at most b cells: 8- and 16-bit edge sums fit 32 bits while b times the largest
    // value does, and then run in narrower lanes to the same values.
    if constexpr (std::is_same_v<S, int64_t>) {
        if (int64_t(b) * std::numeric_limits<T>::max() <= std::numeric_limits<int32_t>::max()) rows(int32_t(0));
        else rows(int64_t(0));
    } else {
        rows(S(0));
    }
    return 0;
}

// Mean over the circle of diameter b (WindowSumRows): integer means truncate, 32-bit means are
// rounded into the type's range. Nothing is written when a check fails; a failure to get memory
// part way may leave rows written.
template <class T>
int IsoLowPassKernel(const T* source, int h, int w, T* destination, int b, T weight = T(1)) {
    using S = WindowSumType<T>;
    const int64_t W = w;
    try {
        // The sums read the source while rows are written: a destination over the source gets the
        // means in a buffer first.
        const int64_t n = int64_t(h) * W;
        const bool overlap = n > 0 && destination < source + n && source < destination + n;
        std::vector<T> result;
        if (overlap && b > 1 && b <= w && b <= h) result.resize(static_cast<size_t>(n));
        T* target = overlap ? result.data() : destination;
        if constexpr (DiscSumsFit<T>(1)) {
            // 8/16-bit: 32-bit running sums, once the checks passed.
            if (weight == T(1) && b > 1 && b <= w && b <= h && DiscSumsFit<T>(b)) {
                DiscSumRows(source, h, w, b, [&](int64_t y, const uint32_t* sums, int64_t N) {
                    const SumDivider divide{uint64_t(N), uint64_t(N) * std::numeric_limits<T>::max()};
                    T* out = target + y * W;
                    if (divide.Fast())
                        for (int64_t x = 0; x < W; ++x) out[x] = T(divide.Quick(sums[x]));
                    else
                        for (int64_t x = 0; x < W; ++x) out[x] = T(divide.Exact(sums[x]));
                });
                if (overlap) std::copy(result.begin(), result.end(), destination);
                return 0;
            }
        }
        auto store = [](S sum, int64_t N, double inverse) -> T {
            if constexpr (std::is_same_v<S, int64_t>) {
                // The quotient through the reciprocal is off by at most one below 2^50 and is
                // corrected to the exact one; larger or negative sums divide plainly.
                if (sum < 0 || sum >= (int64_t(1) << 50)) return T(sum / N);
                int64_t q = int64_t(double(sum) * inverse);
                const int64_t rest = sum - q * N;
                if (rest < 0) --q;
                else if (rest >= N) ++q;
                return T(q);
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                return StoreSum<T>(sum / double(N));
            } else {
                return T(sum / S(N));
            }
        };
        const int status = WindowSumRows(source, h, w, b, weight, [&](int64_t y, const S* sums, int64_t N) {
            T* out = target + y * W;
            const double inverse = 1.0 / double(N);
            for (int64_t x = 0; x < W; ++x) out[x] = store(sums[x], N, inverse);
        });
        if (status) return status;
        if (overlap) std::copy(result.begin(), result.end(), destination);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
