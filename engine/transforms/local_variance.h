#pragma once
// Local variance (mode 0) and NSSD, the squared distance of the centre from the window mean
// (mode 1), over disc windows of radius r. The disc sums of the first pixel slide along row 0, and
// from there every column's sums slide down on their own, so blocks of columns run in parallel with
// the same bits as one thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/blocks.h"
#include "engine/transforms/disc_windows.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace variance_detail {

// 8- and 16-bit sums are whole numbers far below 2^53, so 64-bit integers give the doubles' exact
// values faster; 32-bit squares leave that range and are summed in double.
template <class T>
using Acc = std::conditional_t<std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>, int64_t, double>;

// t * c: a 64-bit integer product for integer elements (wider where it would overflow), single
// precision for float, double for double.
template <class T>
double CountTimesCentre(uint64_t t, T c) {
    if constexpr (std::is_same_v<T, float>) return double(float(t) * c);
    else if constexpr (std::is_same_v<T, double>) return double(t) * c;
    else return double(static_cast<unsigned __int128>(t) * uint64_t(c));
}

}  // namespace variance_detail

// A transform value in the element type: integers keep the low bits of the truncated value (a
// rounding result at or below 0 gives 0, never a wrapped maximum), floats are rounded.
template <class T>
T StoreTransformValue(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return T(v);
    } else {
        if (!(v > 0)) return T(0);
        const double low = std::fmod(std::trunc(v), 4294967296.0);
        if (!(low >= 0)) return T(0);  // an infinite value has no low bits
        return T(uint64_t(low));
    }
}

// 3012 for r < 0, 3013 for r = 0, 2770 unless r < width, 2772 unless r < height (the mirrored margin
// reads r rows and columns beside each edge); 408 without memory. Source and destination are
// separate height x width buffers.
template <class T>
int LocalVarianceKernel(const T* source, int height, int width, int r, T* destination, int mode) {
    using namespace variance_detail;
    using A = Acc<T>;
    if (r < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (r == 0) return ST_KERNEL_WIDTH_ZERO;
    if (r >= width) return ST_KERNEL_TOO_WIDE;
    if (r >= height) return ST_KERNEL_TOO_HIGH;
    try {
        const int64_t W = width, H = height, PW = W + 2 * int64_t(r), PH = H + 2 * int64_t(r);
        const ImageMemory<T> padded = MakeImageMemory<T>(size_t(PW * PH));
        // The padded copy's middle rows in parallel, each row checked for non-finite values as it is
        // copied (one pass and one loop for both), then its margins.
        std::atomic<bool> nonFinite{false};
        ozo::ParallelRowsShared(H, 64, [&](int64_t begin, int64_t end) {
            bool hit = false;
            for (int64_t y = begin; y < end; ++y) {
                const T* in = source + y * W;
                std::memcpy(padded.get() + (r + y) * PW + r, in, sizeof(T) * size_t(W));
                if constexpr (std::is_floating_point_v<T>) {
                    for (int64_t x = 0; x < W; ++x) hit |= !std::isfinite(in[x]);
                }
            }
            if (hit) nonFinite.store(true, std::memory_order_relaxed);
        });
        if (const int status = MirrorBorder(source, height, width, padded.get(), int(PH), int(PW))) return status;
        const DiscWindow win = MakeDiscWindow(r, PW);
        const uint64_t t = win.cells;
        const double inverse = 1.0 / double(t);
        const double inverseSquare = 1.0 / double(t * t);
        const bool variance = mode == 0;
        auto value = [&](A s1, A s2, T c) {
            if (variance) return double(s2) * inverse - (double(s1) * double(s1)) * inverseSquare;
            const double d = double(s1) - CountTimesCentre(t, c);
            return (d * d) * inverseSquare;
        };
        const T* first = padded.get() + int64_t(r) * PW + r;
        if (nonFinite.load()) {
            ozo::ParallelRowsShared(H, 8, [&](int64_t begin, int64_t end) {
                for (int64_t y = begin; y < end; ++y)
                    for (int64_t x = 0; x < W; ++x) {
                        A q = 0;
                        const T* at = first + y * PW + x;
                        const A p = variance ? DiscSumAndSquares<A>(at, win.disc, q) : DiscSum<A>(at, win.disc);
                        destination[y * W + x] = StoreTransformValue<T>(value(p, q, source[y * W + x]));
                    }
            });
            return 0;
        }
        // The running sums of each column, aligned so that the column blocks below share no cache line.
        constexpr int64_t kBlockColumns = 32;
        constexpr int64_t kLine = 64 / int64_t(sizeof(A));
        std::vector<A> sums(static_cast<size_t>(2 * (W + 2 * kLine)));
        A* s1 = sums.data() + (kLine - int64_t(reinterpret_cast<uintptr_t>(sums.data()) / sizeof(A) % kLine)) % kLine;
        A* s2 = s1 + W + kLine;
        // Row 0: the whole disc once, then one column right at a time.
        A a = 0, b = 0;
        if (variance) a = DiscSumAndSquares<A>(first, win.disc, b);
        else a = DiscSum<A>(first, win.disc);
        s1[0] = a;
        s2[0] = b;
        destination[0] = StoreTransformValue<T>(value(a, b, source[0]));
        for (int64_t x = 1; x < W; ++x) {
            A leaveSq = 0, enterSq = 0;
            if (variance) {
                a -= DiscSumAndSquares<A>(first + x - 1, win.leaveRight, leaveSq);
                b -= leaveSq;
                a = DiscSumAndSquares<A>(first + x, win.enterRight, enterSq) + a;
                b = enterSq + b;
            } else {
                a -= DiscSum<A>(first + x - 1, win.leaveRight);
                a = DiscSum<A>(first + x, win.enterRight) + a;
            }
            s1[x] = a;
            s2[x] = b;
            destination[x] = StoreTransformValue<T>(value(a, b, source[x]));
        }
        // Every column slides down with its own sums; columns [begin, end) are independent of the rest.
        auto slide = [&](int64_t begin, int64_t end) {
            const bool strip = end - begin < W;
            for (int64_t y = 1; y < H; ++y) {
                const T* row = first + y * PW;
                // A strip steps a whole padded row down at each row, which the hardware does not
                // foresee: the row that enters its windows a few rows on is fetched ahead.
                if (strip && y + 8 < H) {
                    const T* ahead = row + (r + 8) * PW + begin - r;
                    for (int64_t c = 0; c < end - begin + 2 * r; c += 64 / int64_t(sizeof(T))) __builtin_prefetch(ahead + c);
                }
                const T* in = source + y * W;
                T* out = destination + y * W;
                int64_t x = begin;
                for (; x + 4 <= end; x += 4) {
                    A leave[4], leaveSq[4], enter[4], enterSq[4];
                    if (variance) {
                        DiscSums4<A, true>(row + x - PW, win.leaveDown, leave, leaveSq);
                        DiscSums4<A, true>(row + x, win.enterDown, enter, enterSq);
                    } else {
                        DiscSums4<A, false>(row + x - PW, win.leaveDown, leave, leaveSq);
                        DiscSums4<A, false>(row + x, win.enterDown, enter, enterSq);
                    }
                    for (int64_t k = 0; k < 4; ++k) {
                        A p = s1[x + k], q = s2[x + k];
                        p -= leave[k];
                        q -= leaveSq[k];
                        p = enter[k] + p;
                        q = enterSq[k] + q;
                        s1[x + k] = p;
                        if (variance) s2[x + k] = q;
                        out[x + k] = StoreTransformValue<T>(value(p, q, in[x + k]));
                    }
                }
                for (; x < end; ++x) {
                    A p = s1[x], q = s2[x];
                    if (variance) {
                        A leaveSq = 0, enterSq = 0;
                        p -= DiscSumAndSquares<A>(row + x - PW, win.leaveDown, leaveSq);
                        q -= leaveSq;
                        p = DiscSumAndSquares<A>(row + x, win.enterDown, enterSq) + p;
                        q = enterSq + q;
                        s2[x] = q;
                    } else {
                        p -= DiscSum<A>(row + x - PW, win.leaveDown);
                        p = DiscSum<A>(row + x, win.enterDown) + p;
                    }
                    s1[x] = p;
                    out[x] = StoreTransformValue<T>(value(p, q, in[x]));
                }
            }
        };
        // Each column costs a whole column of windows, so threads share narrow blocks: one that other
        // work keeps off its processor then holds up the end of the loop by little. A thread gets at
        // least 64 columns; one thread slides whole rows, which reads the padded copy once.
        const int64_t team = std::min<int64_t>(ozo::ProcessorCount() > 1 ? ozo::ThreadLimit() : 1, W / 64);
        if (team <= 1) {
            slide(0, W);
        } else {
            ozo::ParallelBlocks((W + kBlockColumns - 1) / kBlockColumns, int(team), [&](int64_t k) {
                slide(k * kBlockColumns, std::min(W, (k + 1) * kBlockColumns));
            });
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
