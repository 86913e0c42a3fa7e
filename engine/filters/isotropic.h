#pragma once
// Mean filters over a circular window (running sums) and along a digital straight line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/filters/convolution.h"
#include "engine/filters/disc_sums.h"
#include "engine/filters/window_sums.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/bline.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

namespace OZOengine {

// Sums over the circle of diameter b (the ellipse mask inscribed in b x b), the plane framed by
// reflection. The window sum runs from pixel to pixel: down the first column, then along each
// row, less the leaving edge and plus the entering one. Integer sums are exact (64-bit); 32-bit,
// float and double sums run in double. Checks: b < 0 3012, b = 0 3013, b = 1 3005, b > w 2770,
// b > h 2772; an even b is accepted and its window reaches half a pixel down and right.
// row(y, sums, K) gets the W sums of row y and the window's cell count; rows run in parallel and
// every sum is added in the same order on any thread count.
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
    std::vector<T> f(size_t(FH * FW), T(0));
    int status = CopyBlock(source, h, w, 0, 0, h, w, f.data(), int(FH), int(FW), r, r);
    if (!status) status = MirrorBorder(source, h, w, f.data(), int(FH), int(FW));
    if (status) return status;
    const size_t cells = size_t(b) * size_t(b);
    std::vector<uint8_t> mask(cells), edges(4 * cells);
    EllipticWindowMask(mask.data(), b, b, 1, 0);
    WindowEdgeMasks(mask.data(), b, b, edges.data(), edges.data() + cells, edges.data() + 2 * cells,
                    edges.data() + 3 * cells);
    auto offsets = [&](const uint8_t* m) {
        std::vector<int64_t> o(cells);
        o.resize(size_t(WindowOffsets(m, b, b, o.data(), FW)));
        return o;
    };
    const std::vector<int64_t> window = offsets(mask.data()), left = offsets(edges.data()),
                               right = offsets(edges.data() + cells), top = offsets(edges.data() + 2 * cells),
                               bottom = offsets(edges.data() + 3 * cells);
    const int64_t N = int64_t(window.size());
    // The window's centre cell of pixel (y, x) in the frame; an even b's centre lies at r - 1.
    const int64_t centre = int64_t(r) * FW + r;
    auto at = [&](int64_t y, int64_t x) { return f.data() + centre + y * FW + x; };
    auto edgeSum = [&](const std::vector<int64_t>& o, const T* p) {
        return SumAtOffsets(p, o.data(), int(o.size()), weight);
    };
    // The first column's chain, serially; the rows then start from it independently.
    std::vector<S> column(static_cast<size_t>(H));
    column[0] = SumAtOffsets(at(0, 0), window.data(), int(N), weight);
    for (int64_t y = 1; y < H; ++y)
        column[size_t(y)] = column[size_t(y - 1)] - edgeSum(top, at(y - 1, 0)) + edgeSum(bottom, at(y, 0));
    ozo::ParallelRows(H, 16, [&](int64_t first, int64_t last) {
        std::vector<S> leaving(static_cast<size_t>(W)), entering(static_cast<size_t>(W)), sums(static_cast<size_t>(W));
        for (int64_t y = first; y < last; ++y) {
            // Edge sums of the whole row, cell by cell across the pixels: every pixel's sum keeps
            // the list order.
            std::fill(leaving.begin(), leaving.end(), S(0));
            std::fill(entering.begin(), entering.end(), S(0));
            const T* p = at(y, 0);
            for (int64_t o : left)
                for (int64_t x = 0; x < W - 1; ++x) leaving[size_t(x)] += S(p[x + o]);
            for (int64_t o : right)
                for (int64_t x = 1; x < W; ++x) entering[size_t(x)] += S(p[x + o]);
            S sum = column[size_t(y)];
            sums[0] = sum;
            for (int64_t x = 1; x < W; ++x) {
                sum = sum - S(weight) * leaving[size_t(x - 1)] + S(weight) * entering[size_t(x)];
                sums[size_t(x)] = sum;
            }
            row(y, static_cast<const S*>(sums.data()), N);
        }
    });
    return 0;
}

// Mean over the circle of diameter b (WindowSumRows): integer means truncate, 32-bit means are
// rounded into the type's range.
template <class T>
int IsoLowPassKernel(const T* source, int h, int w, T* destination, int b, T weight = T(1)) {
    using S = WindowSumType<T>;
    const int64_t W = w;
    try {
        if constexpr (DiscSumsFit<T>(1)) {
            // 8/16-bit: 32-bit running sums straight into the destination, once the checks passed.
            if (weight == T(1) && b > 1 && b <= w && b <= h && DiscSumsFit<T>(b)) {
                DiscSumRows(source, h, w, b, [&](int64_t y, const uint32_t* sums, int64_t N) {
                    const SumDivider divide{uint64_t(N), uint64_t(N) * std::numeric_limits<T>::max()};
                    T* out = destination + y * W;
                    if (divide.Fast())
                        for (int64_t x = 0; x < W; ++x) out[x] = T(divide.Quick(sums[x]));
                    else
                        for (int64_t x = 0; x < W; ++x) out[x] = T(divide.Exact(sums[x]));
                });
                return 0;
            }
        }
        std::vector<T> result;
        if (b > 1 && b <= w && b <= h) result.resize(size_t(int64_t(h) * W));
        auto store = [](S sum, int64_t N) -> T {
            if constexpr (std::is_same_v<S, int64_t>) return T(sum / N);
            else if constexpr (std::is_same_v<T, uint32_t>) return StoreSum<T>(sum / double(N));
            else return T(sum / S(N));
        };
        const int status = WindowSumRows(source, h, w, b, weight, [&](int64_t y, const S* sums, int64_t N) {
            T* out = result.data() + y * W;
            for (int64_t x = 0; x < W; ++x) out[x] = store(sums[x], N);
        });
        if (status) return status;
        std::copy(result.begin(), result.end(), destination);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// Mean along the digital line of odd length L through each pixel at angle theta (radians, x to the
// right, y down): the offsets -m .. m of the line from (0, 0) to (cos(theta) L, sin(theta) L), m = L / 2.
// Checks: L < 0 3012, L = 0 3014, L = 1 3005, L even 3010; a line reaching as far as the image's
// width or height gives 2011 (the frame cannot be mirrored).
template <class T>
int SmoothAlongLineKernel(const T* source, int h, int w, int L, double theta, T* destination) {
    if (L < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (L == 0) return ST_KERNEL_REFUSED_3014;
    if (L == 1) return ST_KERNEL_REFUSED_3005;
    if (L % 2 == 0) return ST_MEDIAN_KERNEL_EVEN;
    const int m = L / 2;
    const double ce = std::cos(theta) * L, sg = std::sin(theta) * L;
    const int e = int(ce), g = int(sg);
    try {
        OZO_BLine line({0, 0}, {e, g});
        if (line.count < m + 1) return ST_MIRROR_BORDER_TOO_WIDE;
        const int xm = std::abs(line.x[size_t(m)]), ym = std::abs(line.y[size_t(m)]);
        if (xm >= w || ym >= h) return ST_MIRROR_BORDER_TOO_WIDE;
        const int64_t H = h, W = w, FH = H + 2 * ym, FW = W + 2 * xm;
        std::vector<T> f(size_t(FH * FW), T(0));
        int status = CopyBlock(source, h, w, 0, 0, h, w, f.data(), int(FH), int(FW), ym, xm);
        if (!status) status = MirrorBorder(source, h, w, f.data(), int(FH), int(FW));
        if (status) return status;
        std::vector<int64_t> offsets;
        for (int k = m; k >= 1; --k) offsets.push_back(-(int64_t(line.y[size_t(k)]) * FW + line.x[size_t(k)]));
        offsets.push_back(0);
        for (int k = 1; k <= m; ++k) offsets.push_back(int64_t(line.y[size_t(k)]) * FW + line.x[size_t(k)]);
        std::vector<T> result(size_t(H * W));
        ozo::ParallelRows(H, 16, [&](int64_t first, int64_t last) {
            std::vector<double> sum(static_cast<size_t>(W));
            for (int64_t y = first; y < last; ++y) {
                const T* p = f.data() + (y + ym) * FW + xm;
                std::fill(sum.begin(), sum.end(), 0.0);
                for (int64_t o : offsets)
                    for (int64_t x = 0; x < W; ++x) sum[size_t(x)] += double(p[x + o]);
                T* out = result.data() + y * W;
                for (int64_t x = 0; x < W; ++x) out[x] = StoreSum<T>(sum[size_t(x)] / L);
            }
        });
        std::copy(result.begin(), result.end(), destination);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
