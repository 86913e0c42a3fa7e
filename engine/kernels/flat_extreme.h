#pragma once
// Maximum or minimum over a flat window, the window taken as runs of cells along rows. Each run
// length's 1-D extremes come from doubling tables of the source row (max of two overlapping
// power-of-two spans), and the rows of the window are combined per pixel; a rectangle combines its
// rows with van Herk / Gil-Werman block prefix and suffix extremes, three steps a pixel whatever its
// height. Rows outside the image read the nearest image row and columns the nearest column, as an
// edge-replicated frame does.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/parallel.h"

namespace OZOengine {

// The cells dy rows below and dx .. dx + length - 1 columns right of the pixel.
struct RowRun {
    int dy, dx, length;
};

// The runs of the cells of 1 of a kh x kw mask laid as `WindowOffsets` lays it (origin at row
// (kh - 1) / 2, column (kw - 1) / 2), or point-reflected first; an even size adds the origin one row
// or column further, as the even-size combination of both middle origins takes it.
inline std::vector<RowRun> FlatWindowRuns(const uint8_t* mask, int kh, int kw, bool reflect) {
    const int eh = kh % 2 == 0 ? 1 : 0, ew = kw % 2 == 0 ? 1 : 0;
    const int fh = kh + eh, fw = kw + ew;
    std::vector<uint8_t> footprint(size_t(fh) * size_t(fw), 0);
    for (int r = 0; r < kh; ++r)
        for (int c = 0; c < kw; ++c) {
            if (mask[int64_t(r) * kw + c] != 1) continue;
            const int rr = reflect ? kh - 1 - r : r, cc = reflect ? kw - 1 - c : c;
            for (int a = 0; a <= eh; ++a)
                for (int b = 0; b <= ew; ++b) footprint[size_t(rr + a) * fw + size_t(cc + b)] = 1;
        }
    std::vector<RowRun> runs;
    for (int i = 0; i < fh; ++i) {
        const uint8_t* row = footprint.data() + size_t(i) * fw;
        for (int j = 0; j < fw;) {
            if (!row[j]) {
                ++j;
                continue;
            }
            int end = j;
            while (end < fw && row[end]) ++end;
            runs.push_back({i - kh / 2, j - kw / 2, end - j});
            j = end;
        }
    }
    return runs;
}

namespace flat_detail {

template <bool Max, class T>
inline T Ext(T a, T b) {
    if constexpr (Max) return a < b ? b : a;
    else return b < a ? b : a;
}

template <bool Max, class T>
void ExtOf(T* __restrict out, const T* __restrict a, const T* __restrict b, int64_t n) {
    for (int64_t i = 0; i < n; ++i) out[i] = Ext<Max>(a[i], b[i]);
}

template <bool Max, class T>
void ExtInto(T* __restrict acc, const T* __restrict a, int64_t n) {
    for (int64_t i = 0; i < n; ++i) acc[i] = Ext<Max>(acc[i], a[i]);
}

template <bool Max, class T>
void ExtInto2(T* __restrict acc, const T* __restrict a, const T* __restrict b, int64_t n) {
    for (int64_t i = 0; i < n; ++i) acc[i] = Ext<Max>(acc[i], Ext<Max>(a[i], b[i]));
}

inline int FloorLog2(int n) {
    int p = 0;
    while ((2 << p) <= n) ++p;
    return p;
}

// Source row s from column x0 on, n elements, columns clamped to the image.
template <class T>
void ClampedRow(const T* source, int width, int64_t s, int64_t x0, int64_t n, T* out) {
    const T* row = source + s * width;
    int64_t i = 0;
    for (; i < n && x0 + i < 0; ++i) out[i] = row[0];
    const int64_t inside = std::min<int64_t>(n, width - x0);
    if (inside > i) {
        std::memcpy(out + i, row + x0 + i, sizeof(T) * size_t(inside - i));
        i = inside;
    }
    for (; i < n; ++i) out[i] = row[width - 1];
}

// The doubling tables of one padded row: level p holds the extreme of the 2^p elements from each
// position; levels are stride elements apart.
template <bool Max, class T>
void DoublingLevels(T* levels, int64_t stride, int64_t n, int top) {
    for (int p = 1; p <= top; ++p) {
        const int64_t half = int64_t(1) << (p - 1);
        const T* below = levels + (p - 1) * stride;
        if (n >= 2 * half) ExtOf<Max>(levels + p * stride, below, below + half, n - 2 * half + 1);
    }
}

// The 1-D extreme of `length` elements from each of n positions starting at `offset`.
template <bool Max, class T>
inline void RunExtremeRow(const T* levels, int64_t stride, int64_t offset, int length, int64_t n, T* out,
                          bool first) {
    const int p = FloorLog2(length);
    const T* a = levels + p * stride + offset;
    const T* b = a + (length - (1 << p));
    if (first) {
        if (a == b) std::memcpy(out, a, sizeof(T) * size_t(n));
        else ExtOf<Max>(out, a, b, n);
    } else if (a == b) {
        ExtInto<Max>(out, a, n);
    } else {
        ExtInto2<Max>(out, a, b, n);
    }
}

struct Layout {
    int dyMin = 0, dyMax = 0, dxMin = 0, span = 0, topLevel = 0;
    bool rectangle = false;
};

inline Layout LayoutOf(const std::vector<RowRun>& runs) {
    Layout l;
    l.dyMin = l.dyMax = runs[0].dy;
    l.dxMin = runs[0].dx;
    int end = runs[0].dx + runs[0].length, longest = 0;
    for (const RowRun& r : runs) {
        l.dyMin = std::min(l.dyMin, r.dy);
        l.dyMax = std::max(l.dyMax, r.dy);
        l.dxMin = std::min(l.dxMin, r.dx);
        end = std::max(end, r.dx + r.length);
        longest = std::max(longest, r.length);
    }
    l.span = end - l.dxMin;
    l.topLevel = FloorLog2(longest);
    // One run per row over consecutive rows, all alike: the rows combine as a running extreme.
    l.rectangle = runs.size() >= 3 && int64_t(l.dyMax) - l.dyMin + 1 == int64_t(runs.size());
    std::vector<uint8_t> seen(runs.size(), 0);
    for (const RowRun& r : runs) {
        if (!l.rectangle) break;
        uint8_t& s = seen[size_t(r.dy - l.dyMin)];
        l.rectangle = !s && r.dx == runs[0].dx && r.length == runs[0].length;
        s = 1;
    }
    return l;
}

inline int64_t ClampRow(int64_t s, int height) {
    return s < 0 ? 0 : s >= height ? height - 1 : s;
}

// Rows [y0, y1), columns [x0, x1) of a window of several rows: each source row's doubling tables are
// built once and every output row it serves takes its runs from them.
template <class T, bool Max>
void GeneralTile(const T* source, int height, int width, T* destination, const std::vector<RowRun>& runs,
                 const Layout& l, int64_t y0, int64_t y1, int64_t x0, int64_t x1, std::vector<T>& levels,
                 std::vector<uint8_t>& started, std::vector<int64_t>& order) {
    const int64_t n = x1 - x0, padded = n + l.span - 1, rows = y1 - y0;
    const int64_t sLo = ClampRow(y0 + l.dyMin, height), sHi = ClampRow(y1 - 1 + l.dyMax, height);
    const int64_t nr = int64_t(runs.size());
    // Pairs (output row, run) grouped by the source row they read.
    std::vector<int64_t> firstOf(size_t(sHi - sLo + 2), 0);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t k = 0; k < nr; ++k) ++firstOf[size_t(ClampRow(y + runs[size_t(k)].dy, height) - sLo + 1)];
    for (size_t i = 1; i < firstOf.size(); ++i) firstOf[i] += firstOf[i - 1];
    order.resize(size_t(rows * nr));
    std::vector<int64_t> fill(firstOf.begin(), firstOf.end() - 1);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t k = 0; k < nr; ++k) {
            const int64_t s = ClampRow(y + runs[size_t(k)].dy, height);
            order[size_t(fill[size_t(s - sLo)]++)] = (y - y0) * nr + k;
        }
    started.assign(size_t(rows), 0);
    for (int64_t s = sLo; s <= sHi; ++s) {
        const int64_t from = firstOf[size_t(s - sLo)], to = firstOf[size_t(s - sLo + 1)];
        if (from == to) continue;
        ClampedRow(source, width, s, x0 + l.dxMin, padded, levels.data());
        DoublingLevels<Max>(levels.data(), padded, padded, l.topLevel);
        for (int64_t i = from; i < to; ++i) {
            const int64_t yr = order[size_t(i)] / nr;
            const RowRun& run = runs[size_t(order[size_t(i)] % nr)];
            T* out = destination + (y0 + yr) * width + x0;
            RunExtremeRow<Max>(levels.data(), padded, run.dx - l.dxMin, run.length, n, out, !started[size_t(yr)]);
            started[size_t(yr)] = 1;
        }
    }
}

// A rectangle: each source row's run extreme once, then the rows' running extreme in blocks of kh
// rows (suffix extremes within a block, prefix extremes into the next).
template <class T, bool Max>
void RectangleTile(const T* source, int height, int width, T* destination, const RowRun& run, int kh,
                   const Layout& l, int64_t y0, int64_t y1, int64_t x0, int64_t x1, std::vector<T>& levels,
                   std::vector<T>& rowsBuffer, std::vector<T>& suffix) {
    const int64_t n = x1 - x0, padded = n + l.span - 1, rows = y1 - y0;
    const int64_t sLo = ClampRow(y0 + l.dyMin, height), sHi = ClampRow(y1 - 1 + l.dyMax, height);
    rowsBuffer.resize(size_t((sHi - sLo + 1) * n));
    for (int64_t s = sLo; s <= sHi; ++s) {
        ClampedRow(source, width, s, x0 + l.dxMin, padded, levels.data());
        DoublingLevels<Max>(levels.data(), padded, padded, l.topLevel);
        RunExtremeRow<Max>(levels.data(), padded, 0, run.length, n, rowsBuffer.data() + (s - sLo) * n, true);
    }
    // V(i): the run extremes of source row y0 + dyMin + i, clamped.
    auto V = [&](int64_t i) { return rowsBuffer.data() + (ClampRow(y0 + l.dyMin + i, height) - sLo) * n; };
    suffix.resize(size_t(kh) * size_t(n));
    T* prefix = suffix.data() + int64_t(kh - 1) * n;
    for (int64_t b = 0; b < rows; b += kh) {
        // suffix row i: extreme of V(b + i .. b + kh - 1); row kh - 1 is V itself.
        const T* next = V(b + kh - 1);
        for (int i = kh - 2; i >= 0; --i) {
            T* si = suffix.data() + int64_t(i) * n;
            ExtOf<Max>(si, V(b + i), next, n);
            next = si;
        }
        std::memcpy(destination + (y0 + b) * width + x0, suffix.data(), sizeof(T) * size_t(n));
        const T* pre = nullptr;
        for (int64_t t = b + 1; t < std::min<int64_t>(b + kh, rows); ++t) {
            const T* v = V(t + kh - 1);
            if (pre == nullptr) {
                pre = v;
            } else {
                if (pre == prefix) ExtInto<Max>(prefix, v, n);
                else ExtOf<Max>(prefix, pre, v, n);
                pre = prefix;
            }
            const T* after = t - b == kh - 1 ? V(b + kh - 1) : suffix.data() + (t - b) * n;
            ExtOf<Max>(destination + (y0 + t) * width + x0, after, pre, n);
        }
    }
}

}  // namespace flat_detail

// The maximum (Max) or minimum of the source over the runs laid at every pixel, rows and columns
// outside the image read as the nearest edge. The runs are not empty and no length is below 1.
// Source and destination may be one buffer. Integer types and floats without NaN or -0.0 give the
// same bits as any other order of taking the extremes; throws std::bad_alloc.
template <class T, bool Max>
void FlatRunExtreme(const T* source, int height, int width, T* destination, const std::vector<RowRun>& runs) {
    using namespace flat_detail;
    const int64_t pixels = int64_t(height) * width;
    if (pixels <= 0 || runs.empty()) return;
    const auto s0 = reinterpret_cast<uintptr_t>(source), d0 = reinterpret_cast<uintptr_t>(destination);
    const uintptr_t bytes = uintptr_t(pixels) * sizeof(T);
    if (s0 < d0 + bytes && d0 < s0 + bytes) {
        std::vector<T> copy(source, source + pixels);
        FlatRunExtreme<T, Max>(copy.data(), height, width, destination, runs);
        return;
    }
    const Layout l = LayoutOf(runs);
    const int kh = l.dyMax - l.dyMin + 1;
    // Tiles of bands of rows by strips of columns: a band at least as high as the window, so that a
    // source row's tables are built at most about twice; strips narrow enough that a tile's rows
    // stay in the cache.
    const int64_t band = std::min<int64_t>(height, std::max<int64_t>(64, kh));
    const int64_t rowsHeld = band + 2 * int64_t(kh);
    const int64_t budget = int64_t(256 * 1024) / int64_t(sizeof(T));
    int64_t strip = std::max<int64_t>(256, budget / rowsHeld - l.span);
    strip = std::min<int64_t>(strip, width);
    const int64_t strips = (width + strip - 1) / strip;
    const int64_t bands = (height + band - 1) / band;
    // Each thread's buffers serve all its tiles.
    struct Scratch {
        std::vector<T> levels, rowsBuffer, suffix;
        std::vector<uint8_t> started;
        std::vector<int64_t> order;
    };
    std::vector<Scratch> scratch;
    ozo::ParallelRowsSlotted(bands * strips, 1, [&](int64_t team) { scratch.resize(size_t(team)); },
                             [&](int64_t first, int64_t last, int64_t slot) {
        Scratch& mine = scratch[size_t(slot)];
        std::vector<T>& levels = mine.levels;
        std::vector<T>& rowsBuffer = mine.rowsBuffer;
        std::vector<T>& suffix = mine.suffix;
        std::vector<uint8_t>& started = mine.started;
        std::vector<int64_t>& order = mine.order;
        levels.resize(size_t((strip + l.span) * (l.topLevel + 1)));
        for (int64_t t = first; t < last; ++t) {
            const int64_t y0 = t / strips * band, y1 = std::min<int64_t>(y0 + band, height);
            const int64_t x0 = t % strips * strip, x1 = std::min<int64_t>(x0 + strip, width);
            if (l.rectangle)
                RectangleTile<T, Max>(source, height, width, destination, runs[0], kh, l, y0, y1, x0, x1, levels,
                                      rowsBuffer, suffix);
            else
                GeneralTile<T, Max>(source, height, width, destination, runs, l, y0, y1, x0, x1, levels, started,
                                    order);
        }
    });
}

// Compiled once, in flat_extreme.cpp, for the pixel types' elements.
extern template void FlatRunExtreme<uint8_t, true>(const uint8_t*, int, int, uint8_t*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<uint8_t, false>(const uint8_t*, int, int, uint8_t*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<uint16_t, true>(const uint16_t*, int, int, uint16_t*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<uint16_t, false>(const uint16_t*, int, int, uint16_t*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<uint32_t, true>(const uint32_t*, int, int, uint32_t*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<uint32_t, false>(const uint32_t*, int, int, uint32_t*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<float, true>(const float*, int, int, float*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<float, false>(const float*, int, int, float*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<double, true>(const double*, int, int, double*, const std::vector<RowRun>&);
extern template void FlatRunExtreme<double, false>(const double*, int, int, double*, const std::vector<RowRun>&);

// True when a floating plane holds a NaN or a -0.0, values whose extreme depends on the order in
// which a kernel meets them; never for integers.
template <class T>
bool HasOrderDependentValues(const T* data, int64_t count) {
    if constexpr (!std::is_floating_point_v<T>) {
        return false;
    } else {
        using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
        constexpr U sign = U(1) << (sizeof(U) * 8 - 1);
        constexpr U infinity = sizeof(T) == 4 ? U(0x7f800000u) : U(0x7ff0000000000000ull);
        std::atomic<bool> found{false};
        ozo::ParallelRowsShared((count + 65535) / 65536, 4, [&](int64_t first, int64_t last) {
            const int64_t from = first * 65536, to = std::min(count, last * 65536);
            for (int64_t i = from; i < to && !found.load(std::memory_order_relaxed); i += 65536) {
                const int64_t end = std::min(to, i + 65536);
                bool hit = false;
                for (int64_t j = i; j < end; ++j) {
                    U u;
                    std::memcpy(&u, data + j, sizeof(U));
                    hit |= (u & ~sign) > infinity || u == sign;
                }
                if (hit) found.store(true, std::memory_order_relaxed);
            }
        });
        return found.load();
    }
}

}  // namespace OZOengine
