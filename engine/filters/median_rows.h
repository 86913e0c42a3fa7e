#pragma once
// Running median along rows and along columns: every pixel takes the median (rank floor(s / 2)) of
// s pixels of its row or column, the line framed by repeating its first and last pixel. An even s
// takes the smaller of the two window results half a pixel before and after.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/filters/geometry.h"
#include "engine/filters/median_histo.h"
#include "engine/filters/median_lanes.h"
#include "engine/filters/median_list.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/parallel_status.h"
#include "engine/kernels/replicate_border.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace median_rows_detail {

template <class T>
inline constexpr bool kBinned = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;

// Window positions of one framed row: position q covers framed[q] ... framed[q + s - 1].
// The results are exact medians, so any of the window structures below gives the same values.

// The histogram of the row's own level range (8- and 16-bit rows).
template <class T>
void RowByHistogram(const T* framed, int positions, int s, int lo, int hi, T* result) {
    ArrayMedHisto<T> h(lo, hi);
    for (int t = 0; t < s; ++t) h.Add(framed[t]);
    h.SeedMedian(s);
    result[0] = h.Median();
    const int enter = s - 1, leave = 0;
    for (int q = 1; q < positions; ++q) {
        SlideArrayMedHisto(framed + q, framed + q - 1, &enter, &leave, 1, h);
        result[q] = h.Median();
    }
}

// The fixed node list (32-bit, float and double rows with long windows); its -1 becomes 3030
// while the window is built and 3032 while it moves.
template <class T>
int RowByList(const T* framed, int positions, int s, T* result) {
    std::vector<int> offsets(static_cast<size_t>(s));
    for (int t = 0; t < s; ++t) offsets[size_t(t)] = t;
    FixedSizeMedHistoS<T> h(s);
    if (FillFixedSizeMedHisto(framed, offsets.data(), s, h) || h.FindMedian())
        return ST_ISOTROPIC_HISTOGRAM_BUILD_FAILED;
    result[0] = h.MedianValue();
    const int enter = s - 1, leave = 0;
    for (int q = 1; q < positions; ++q) {
        if (SlideFixedSizeMedHisto(framed + q, framed + q - 1, &enter, &leave, 1, h))
            return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
        result[q] = h.MedianValue();
    }
    return 0;
}

// Windows up to this length find places in the sorted copy by counting.
constexpr int kCountedWindow = 64;

// The sorted copy holds unsigned keys in the window's order, so that finding a place is a plain
// integer count the compiler vectorises. Floats put -0.0 just below +0.0, so the window's content,
// not its history, decides which zero a result carries (a NaN never gets here).
template <class T>
struct SortKey {
    using type = T;
    static T To(T v) { return v; }
    static T From(T k) { return k; }
};
template <class T, class U>
struct FloatSortKey {
    using type = U;
    static constexpr U kSign = U(1) << (sizeof(U) * 8 - 1);
    static U To(T v) {
        U u;
        std::memcpy(&u, &v, sizeof u);
        return (u & kSign) ? U(~u) : U(u | kSign);
    }
    static T From(U k) {
        const U u = (k & kSign) ? U(k & ~kSign) : U(~k);
        T v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
};
template <>
struct SortKey<float> : FloatSortKey<float, uint32_t> {};
template <>
struct SortKey<double> : FloatSortKey<double, uint64_t> {};

// A sorted copy of the window: one search and one short move per side and step; for short windows
// over many levels, where a histogram would scan long runs of empty bins. `keys` holds the framed
// row's keys (unused when the values are their own keys).
template <class T>
void RowBySortedWindow(const T* framed, int positions, int s, typename SortKey<T>::type* keys,
                       typename SortKey<T>::type* window, T* result) {
    using Key = SortKey<T>;
    using K = typename Key::type;
    const K* row;
    if constexpr (std::is_same_v<K, T>) {
        row = framed;
    } else {
        for (int i = 0, n = positions + s - 1; i < n; ++i) keys[i] = Key::To(framed[i]);
        row = keys;
    }
    std::copy(row, row + s, window);
    std::sort(window, window + s);
    const int half = s / 2;
    result[0] = Key::From(window[half]);
    for (int q = 1; q < positions; ++q) {
        const K out = row[q - 1];
        const K in = row[q + s - 1];
        K* gone;
        K* place;
        if (s <= kCountedWindow) {
            // A count of smaller values has no branch to mispredict, unlike a binary search.
            int below = 0, under = 0;
            for (int i = 0; i < s; ++i) {
                below += window[i] < out;
                under += window[i] < in;
            }
            gone = window + below;
            place = window + under;
        } else {
            gone = std::lower_bound(window, window + s, out);
            place = std::lower_bound(window, window + s, in);
        }
        if (place > gone) {
            // Everything between moves one down; the new value goes just before `place`.
            std::memmove(gone, gone + 1, sizeof(K) * size_t(place - gone - 1));
            place[-1] = in;
        } else {
            std::memmove(place + 1, place, sizeof(K) * size_t(gone - place));
            *place = in;
        }
        result[q] = Key::From(window[half]);
    }
}

// The longest window that the sorted copy serves; beyond it the list (or histogram) is kept.
constexpr int kLongestSortedWindow = 512;

}  // namespace median_rows_detail

// Median along rows over s pixels: 3012 for s < 0, 3013 for 0, 3005 for 1, 2770 for s above the
// width (s equal to the width is allowed). A float or double source holding a NaN is refused with
// 3032 before anything is written: no window would order it. 408 when work memory cannot be had.
// Source and destination may be the same buffer. Rows run in parallel, each on its own window.
template <class T>
int MedianRowsKernel(const T* source, int height, int width, T* destination, int s) {
    using namespace median_rows_detail;
    if (s < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (s == 0) return ST_KERNEL_WIDTH_ZERO;
    if (s == 1) return ST_KERNEL_REFUSED_3005;
    if (s > width) return ST_KERNEL_TOO_WIDE;
    if (height <= 0) return 0;
    if constexpr (median_lanes::kServed<T>) {
        if (s <= median_lanes::kLongestLaneWindow) {
            try {
                return median_lanes::Run(false, source, height, width, destination, s);
            } catch (const std::bad_alloc&) {
                return ST_NO_MEMORY;
            }
        }
    }
    const int64_t pixels = int64_t(height) * width;
    if constexpr (std::is_floating_point_v<T>) {
        for (int64_t i = 0; i < pixels; ++i)
            if (std::isnan(source[i])) return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
    }
    const int hs = s / 2;
    const int even = s % 2 == 0;
    const int framedWidth = width + 2 * hs + even;
    const int positions = width + even;
    try {
        return ParallelRowsSharedStatus(height, 8, [&](int64_t first, int64_t last) {
            std::vector<T> framed(static_cast<size_t>(framedWidth));
            std::vector<T> result(static_cast<size_t>(positions));
            using K = typename SortKey<T>::type;
            std::vector<K> window(static_cast<size_t>(s));
            std::vector<K> keys(std::is_same_v<K, T> ? 0 : static_cast<size_t>(framedWidth));
            for (int64_t r = first; r < last; ++r) {
                const T* in = source + r * width;
                // Rows are framed one at a time: a row is read whole before its output is written.
                int status = CopyBlock(in, 1, width, 0, 0, 1, width, framed.data(), 1, framedWidth, 0, hs);
                if (status == 0) status = ReplicateBorderPad(in, 1, width, 1, framedWidth, 0, hs, framed.data());
                if (status != 0) return status;
                if constexpr (kBinned<T>) {
                    const auto range = std::minmax_element(in, in + width);
                    const int lo = *range.first, hi = *range.second;
                    // A histogram whose levels lie far apart in the window scans long runs of empty
                    // bins at every step; the sorted copy does not.
                    if (int64_t(hi - lo) < int64_t(64) * s) {
                        RowByHistogram(framed.data(), positions, s, lo, hi, result.data());
                    } else {
                        RowBySortedWindow(framed.data(), positions, s, keys.data(), window.data(), result.data());
                    }
                } else if (s <= kLongestSortedWindow) {
                    RowBySortedWindow(framed.data(), positions, s, keys.data(), window.data(), result.data());
                } else if (const int failed = RowByList(framed.data(), positions, s, result.data())) {
                    return failed;
                }
                T* out = destination + r * width;
                if (even) {
                    for (int c = 0; c < width; ++c) out[c] = result[size_t(c) + 1] < result[size_t(c)] ? result[size_t(c) + 1] : result[size_t(c)];
                } else {
                    std::copy(result.begin(), result.begin() + width, out);
                }
            }
            return 0;
        });
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// Median along columns over s pixels: the source turned a quarter left, its rows filtered, the
// result turned back. The row kernel's statuses, checked against the height; 408 when the working
// copy cannot be had.
template <class T>
int MedianColumnsKernel(const T* source, int height, int width, T* destination, int s) {
    if constexpr (median_lanes::kServed<T>) {
        if (s >= 2 && s <= median_lanes::kLongestLaneWindow && s <= height) {
            if (width <= 0) return 0;
            try {
                return median_lanes::Run(true, source, height, width, destination, s);
            } catch (const std::bad_alloc&) {
                return ST_NO_MEMORY;
            }
        }
    }
    ImageMemory<T> work;
    try {
        work = MakeImageMemory<T>(size_t(int64_t(height) * width));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    RotateLeft90Kernel(source, height, width, work.get());
    const int status = MedianRowsKernel(work.get(), width, height, destination, s);
    if (status != 0) return status;
    RotateRight90Kernel(destination, width, height, work.get());
    std::memcpy(destination, work.get(), sizeof(T) * size_t(int64_t(height) * width));
    return 0;
}

}  // namespace OZOengine
