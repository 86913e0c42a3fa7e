#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/filters/median_bins.h"
#include "engine/filters/median_column_histograms.h"
#include "engine/filters/median_histo.h"
#include "engine/filters/median_list.h"
#include "engine/filters/median_small8.h"
#include "engine/filters/zero_sign_window.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/parallel_status.h"
#include "engine/kernels/replicate_border.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace rank_detail {

enum { kMaximum = 0, kMinimum = 1, kMedian = 2 };

template <class T>
inline constexpr bool kBinned = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;

// The window histogram of one pixel type with the three modes behind one face.
template <class T, bool Binned = kBinned<T>>
struct Tracker;

template <class T>
struct Tracker<T, true> {
    // The median of a window with cells runs on the blocked bins; minimum and maximum, and the
    // median of an empty window (the top level), on the running histogram.
    Tracker(int lo, int hi, int n, int mode) : mode(mode) {
        if (mode == kMedian && n > 0) blocked.emplace(lo, hi);
        else h.emplace(lo, hi);
    }
    // The bins cannot fail: 0 always, as the list's face answers.
    int Fill(const T* base, const std::vector<int>& offsets) {
        if (blocked) {
            for (int off : offsets) blocked->Add(base[off]);
            blocked->Seed(int64_t(offsets.size()));
            return 0;
        }
        for (int off : offsets) h->Add(base[off]);
        if (mode == kMedian) h->SeedMedian(int64_t(offsets.size()));
        else if (mode == kMinimum) h->SeedMinimum();
        else h->SeedMaximum();
        return 0;
    }
    int Assign(const Tracker& other) {
        if (blocked) {
            blocked->CopyFrom(*other.blocked);
            return 0;
        }
        std::copy(other.h->bins, other.h->bins + h->binCount, h->bins);
        h->medianPosition = other.h->medianPosition;
        h->medianBin = other.h->medianBin;
        h->minimumBin = other.h->minimumBin;
        h->maximumBin = other.h->maximumBin;
        return 0;
    }
    int Slide(const T* enter, const T* leave, const std::vector<int>& eo, const std::vector<int>& lo) {
        const int n = int(eo.size());
        if (blocked) blocked->Slide(enter, leave, eo.data(), lo.data(), n);
        else if (mode == kMedian) SlideArrayMedHisto(enter, leave, eo.data(), lo.data(), n, *h);
        else if (mode == kMinimum) SlideArrayMedHistoMin(enter, leave, eo.data(), lo.data(), n, *h);
        else SlideArrayMedHistoMax(enter, leave, eo.data(), lo.data(), n, *h);
        return 0;
    }
    T Result() const {
        if (blocked) return blocked->Median();
        return mode == kMedian ? h->Median() : mode == kMinimum ? h->Minimum() : h->Maximum();
    }
    std::optional<ArrayMedHisto<T>> h;
    std::optional<BlockedMedianBins<T>> blocked;
    int mode;
};

template <class T>
struct Tracker<T, false> {
    Tracker(int /*lo*/, int /*hi*/, int n, int mode) : h(n), mode(mode) {}
    // 0, or the list's -1.
    int Fill(const T* base, const std::vector<int>& offsets) {
        if (offsets.empty()) return -1;  // a list without nodes has no head, tail or median to read
        if (FillFixedSizeMedHisto(base, offsets.data(), int(offsets.size()), h)) return -1;
        return mode == kMedian ? h.FindMedian() : 0;
    }
    int Assign(const Tracker& other) {
        if (h.list->CopyFrom(*other.h.list)) return -1;
        h.medianPosition = other.h.medianPosition;
        return 0;
    }
    int Slide(const T* enter, const T* leave, const std::vector<int>& eo, const std::vector<int>& lo) {
        const int n = int(eo.size());
        if (mode == kMedian) return SlideFixedSizeMedHisto(enter, leave, eo.data(), lo.data(), n, h);
        return ReplaceFixedSizeMedHisto(enter, leave, eo.data(), lo.data(), n, h);
    }
    T Result() const {
        return mode == kMedian ? h.MedianValue() : mode == kMinimum ? h.MinimumValue() : h.MaximumValue();
    }
    FixedSizeMedHistoS<T> h;
    int mode;
};

inline std::vector<int> Offsets(const uint8_t* mask, int height, int width, int64_t stride) {
    std::vector<int64_t> wide(size_t(height) * size_t(width));
    const int count = WindowOffsets(mask, height, width, wide.data(), stride);
    return std::vector<int>(wide.begin(), wide.begin() + count);
}

template <class T>
inline T Combine2(T a, T b, int mode) {
    return mode == kMaximum ? (a < b ? b : a) : (b < a ? b : a);
}

// Largest (mode 0), smallest (mode 1) or second smallest (mode 2) of four values.
template <class T>
inline T Combine4(T a, T b, T c, T d, int mode) {
    T v[4] = {a, b, c, d};
    for (int i = 1; i < 4; ++i)
        for (int j = i; j > 0 && v[j] < v[j - 1]; --j) std::swap(v[j], v[j - 1]);
    return mode == kMaximum ? v[3] : mode == kMinimum ? v[0] : v[1];
}

// An array whose elements start unset.
template <class T>
struct Buffer {
    explicit Buffer(size_t n) : p(std::make_unique_for_overwrite<T[]>(n)) {}
    T* data() { return p.get(); }
    const T* data() const { return p.get(); }
    std::unique_ptr<T[]> p;
};

struct Geometry {
    int hh, hw, eh, ew, rows, cols, framedHeight, framedWidth;
    Geometry(int height, int width, int maskHeight, int maskWidth)
        : hh(maskHeight / 2),
          hw(maskWidth / 2),
          eh(maskHeight % 2 == 0),
          ew(maskWidth % 2 == 0),
          rows(height + eh),
          cols(width + ew),
          framedHeight(height + 2 * hh + eh),
          framedWidth(width + 2 * hw + ew) {}
};

// One row of the window walk, `ref` the framed cell of its first window's reference: moves `column` down
// to the row (unless it was filled there) and `row` along it. Out of line, so that the walk has the
// registers to itself whatever its caller holds (inlined beside the zero-sign state, it kept a pointer
// on the stack and ran 9 % slower), with its bounds by value, where the list's stores cannot reach them.
template <class T>
[[gnu::noinline]] int WalkRow(const T* ref, int64_t stride, int cols, const std::vector<int>& top,
                              const std::vector<int>& bottom, const std::vector<int>& left,
                              const std::vector<int>& right, bool moveDown, Tracker<T>& column, Tracker<T>& row,
                              T* out) {
    if (moveDown && column.Slide(ref, ref - stride, bottom, top)) return -1;
    if (row.Assign(column)) return -1;
    out[0] = row.Result();
    for (int q = 1; q < cols; ++q) {
        if (row.Slide(ref + q, ref + q - 1, right, left)) return -1;
        out[q] = row.Result();
    }
    return 0;
}

}  // namespace rank_detail

// Rows of positions [first, last) of the rank filter: seeds the window at (first, 0), moves it down the
// first column and along every row. The window state depends only on the window's contents, so any
// split of the rows gives the same results. 0, or the list's -1 on an internal error.
template <class T>
int RankFilterRows(const T* framed, const rank_detail::Geometry& g, int lo, int hi, const std::vector<int>& window,
                    const std::vector<int>& top, const std::vector<int>& bottom, const std::vector<int>& left,
                    const std::vector<int>& right, const uint8_t* mask, int maskHeight, int maskWidth, int mode,
                    T* result, int64_t first, int64_t last) {
    using Tr = rank_detail::Tracker<T>;
    const int n = int(window.size());
    const int64_t stride = g.framedWidth;
    Tr column(lo, hi, n, mode);
    Tr row(lo, hi, n, mode);
    if (column.Fill(framed + (first + g.hh - g.eh) * stride + (g.hw - g.ew), window)) return -1;
    // A list node keeps the sign of the zero that made it, which follows the window's history and so
    // the split into threads: a zero extreme takes its sign from the window instead, -0 ranking below
    // +0 (the maximum is +0 when the window holds one, the minimum -0).
    std::optional<ZeroSignWindow<T>> zeroSign;
    if constexpr (std::is_floating_point_v<T>) {
        if (mode != rank_detail::kMedian)
            zeroSign.emplace(mask, maskHeight, maskWidth, stride, g.cols, mode == rank_detail::kMinimum);
    }
    for (int64_t p = first; p < last; ++p) {
        T* out = result + p * g.cols;
        if (rank_detail::WalkRow(framed + (p + g.hh - g.eh) * stride + (g.hw - g.ew), stride, g.cols, top, bottom,
                                 left, right, p > first, column, row, out))
            return -1;
        if constexpr (std::is_floating_point_v<T>) {
            if (zeroSign) zeroSign->Mend(framed, p, out);
        }
    }
    return 0;
}

namespace rank_detail {

// Order of the ranks: for floats -0.0 ranks below +0.0, so that each rank has one bit pattern and a
// result's bits follow from the window's values alone.
template <class T>
inline bool RankLess(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a < b || (a == b && std::signbit(a) && !std::signbit(b));
    } else {
        return a < b;
    }
}

// Side of the square tiles of the ranked median: a tile's framed region has at most 65,536 cells (its
// ranks fit the bins) and, where it can, at most 32 per window cell, so that the ranks of one window
// lie close together. 0 when even the smallest tile's region is too large.
inline int RankTileSide(int maskHeight, int maskWidth, int64_t windowCells) {
    int best = 0;
    for (int side = 8; side <= 256; side *= 2) {
        const int64_t region = int64_t(side + maskHeight - 1) * (side + maskWidth - 1);
        if (region > 65536) break;
        if (best == 0 || region <= 32 * windowCells) best = side;
    }
    return best;
}

// Median of the window positions [p0, p1) x [q0, q1): the tile's framed region is replaced by the
// ranks of its values, the window walks the tile in a snake over blocked bins of those ranks, and
// each result is the value of the median rank. Exact: the value at rank floor(n / 2).
template <class T>
void RankedMedianTile(const T* framed, const Geometry& g, const uint8_t* mask, int maskHeight, int maskWidth,
                      const uint8_t* edges, int64_t p0, int64_t p1, int q0, int q1, T* result) {
    const int regionHeight = int(p1 - p0) + maskHeight - 1;
    const int regionWidth = (q1 - q0) + maskWidth - 1;
    const size_t cells = size_t(regionHeight) * size_t(regionWidth);
    std::vector<std::pair<T, uint32_t>> sorted(cells);
    for (int r = 0; r < regionHeight; ++r) {
        const T* in = framed + (p0 + r) * g.framedWidth + q0;
        for (int c = 0; c < regionWidth; ++c) sorted[size_t(r) * regionWidth + c] = {in[c], uint32_t(r * regionWidth + c)};
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return RankLess(a.first, b.first); });
    std::vector<uint16_t> ranks(cells);
    std::vector<T> values;
    values.reserve(cells);
    for (size_t i = 0; i < cells; ++i) {
        if (i == 0 || RankLess(sorted[i - 1].first, sorted[i].first)) values.push_back(sorted[i].first);
        ranks[sorted[i].second] = uint16_t(values.size() - 1);
    }
    const size_t maskCells = size_t(maskHeight) * size_t(maskWidth);
    const std::vector<int> window = Offsets(mask, maskHeight, maskWidth, regionWidth);
    const std::vector<int> left = Offsets(edges, maskHeight, maskWidth, regionWidth);
    const std::vector<int> right = Offsets(edges + maskCells, maskHeight, maskWidth, regionWidth);
    const std::vector<int> top = Offsets(edges + 2 * maskCells, maskHeight, maskWidth, regionWidth);
    const std::vector<int> bottom = Offsets(edges + 3 * maskCells, maskHeight, maskWidth, regionWidth);
    BlockedMedianBins<uint16_t> bins(0, int(values.size()) - 1);
    const uint16_t* base = ranks.data() + int64_t(g.hh - g.eh) * regionWidth + (g.hw - g.ew);
    for (int off : window) bins.Add(base[off]);
    bins.Seed(int64_t(window.size()));
    const int rows = int(p1 - p0), cols = q1 - q0;
    const int sidePairs = int(left.size()), downPairs = int(top.size());
    int q = 0;
    for (int p = 0; p < rows; ++p) {
        const uint16_t* rowBase = base + int64_t(p) * regionWidth;
        if (p > 0) bins.Slide(rowBase + q, rowBase + q - regionWidth, bottom.data(), top.data(), downPairs);
        T* out = result + (p0 + p) * g.cols + q0;
        out[q] = values[bins.Median()];
        if (p % 2 == 0) {
            for (++q; q < cols; ++q) {
                bins.Slide(rowBase + q, rowBase + q - 1, right.data(), left.data(), sidePairs);
                out[q] = values[bins.Median()];
            }
            --q;
        } else {
            for (--q; q >= 0; --q) {
                bins.Slide(rowBase + q, rowBase + q + 1, left.data(), right.data(), sidePairs);
                out[q] = values[bins.Median()];
            }
            ++q;
        }
    }
}

// The 8-bit median over column histograms, read straight from the source: odd windows write the
// destination directly unless it overlaps the source; even ones, and in-place calls, go through a
// buffer of the positions and their combination.
inline void ColumnMedianFilter8(const uint8_t* source, int height, int width, uint8_t* destination,
                                const ColumnHistogramMedian8& columnMedian, const Geometry& g, int maskHeight) {
    const int64_t pixels = int64_t(height) * width;
    const auto s0 = reinterpret_cast<uintptr_t>(source), d0 = reinterpret_cast<uintptr_t>(destination);
    const bool overlap = s0 < d0 + uintptr_t(pixels) && d0 < s0 + uintptr_t(pixels);
    const bool direct = !g.eh && !g.ew && !overlap;
    std::unique_ptr<uint8_t[]> buffer;
    if (!direct) buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(g.rows) * size_t(g.cols));
    uint8_t* const result = direct ? destination : buffer.get();
    // Tiles of rows and columns, each priming its own column histograms: they stay in cache and share
    // out over threads, and the results do not depend on the split.
    const int64_t bandRows = std::max(128, 8 * maskHeight);
    const int stripCols = columnMedian.StripColumns();
    const int64_t bands = (g.rows + bandRows - 1) / bandRows;
    const int64_t strips = (g.cols + stripCols - 1) / stripCols;
    ozo::ParallelFor(0, bands * strips, [&](int64_t t) {
        const int64_t p0 = t / strips * bandRows;
        const int q0 = int(t % strips) * stripCols;
        columnMedian.Tile(source, height, width, g.hh, g.hw, p0, std::min<int64_t>(p0 + bandRows, g.rows), q0,
                          std::min(q0 + stripCols, g.cols), result, g.cols);
    });
    if (direct) return;
    ozo::ParallelRowsShared(height, 64, [&](int64_t first, int64_t last) {
        for (int64_t r = first; r < last; ++r) {
            uint8_t* out = destination + r * width;
            const uint8_t* a = result + r * g.cols;
            const uint8_t* b = a + g.cols;
            if (!g.eh && !g.ew) std::copy(a, a + width, out);
            else if (!g.eh) for (int c = 0; c < width; ++c) out[c] = std::min(a[c], a[c + 1]);
            else if (!g.ew) for (int c = 0; c < width; ++c) out[c] = std::min(a[c], b[c]);
            else for (int c = 0; c < width; ++c) out[c] = Combine4(a[c], a[c + 1], b[c], b[c + 1], kMedian);
        }
    });
}

}  // namespace rank_detail

// Replaces every pixel by the maximum (mode 0), minimum (1) or median (2, rank floor(n / 2)) of the
// pixels under the mask's cells of 1, the image framed by edge replication. Even mask sizes combine
// the positions half a pixel before and after. Source and destination may be the same buffer.
template <class T>
int RankFilterKernel(const T* source, int height, int width, T* destination, const uint8_t* mask, int maskHeight,
                     int maskWidth, int mode) {
    using namespace rank_detail;
    const Geometry g(height, width, maskHeight, maskWidth);
    const int64_t pixels = int64_t(height) * width;
    if constexpr (std::is_floating_point_v<T>) {
        // A NaN that no window leaves would stay in the list and shift the median's rank unnoticed.
        if (mode == kMedian) {
            for (int64_t i = 0; i < pixels; ++i)
                if (std::isnan(source[i])) return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
        }
    }
    try {
        if constexpr (std::is_same_v<T, uint8_t>) {
            if (mode == kMedian && maskHeight == maskWidth && (maskHeight == 3 || maskHeight == 5) &&
                std::all_of(mask, mask + maskHeight * maskWidth, [](uint8_t m) { return m == 1; })) {
                // A full window this small: the networks, unless they would read what they write.
                if (g.hh >= height || g.hw >= width) return ST_MIRROR_BORDER_TOO_WIDE;
                const auto s0 = reinterpret_cast<uintptr_t>(source), d0 = reinterpret_cast<uintptr_t>(destination);
                if (s0 >= d0 + uintptr_t(pixels) || d0 >= s0 + uintptr_t(pixels)) {
                    SmallMedian8(source, height, width, destination, maskHeight);
                    return 0;
                }
            }
            if (mode == kMedian) {
                const ColumnHistogramMedian8 columnMedian(mask, maskHeight, maskWidth);
                if (columnMedian.valid()) {
                    // The framing's one refusal; the window of such a mask always passes the others.
                    if (g.hh >= height || g.hw >= width) return ST_MIRROR_BORDER_TOO_WIDE;
                    ColumnMedianFilter8(source, height, width, destination, columnMedian, g, maskHeight);
                    return 0;
                }
            }
        }
        // Buffers are left unset and first written by the parallel loops, so that faulting in their
        // pages, which costs more than the copy itself, spreads over the threads too.
        Buffer<T> framed(size_t(g.framedHeight) * size_t(g.framedWidth));
        int status = ParallelRowsSharedStatus(height, 64, [&](int64_t first, int64_t last) {
            return CopyBlock(source, height, width, 0, int(first), int(last - first), width, framed.data(),
                             g.framedHeight, g.framedWidth, g.hh + int(first), g.hw);
        });
        if (status != 0) return status;
        status = ReplicateBorderPad(source, height, width, g.framedHeight, g.framedWidth, g.hh, g.hw, framed.data());
        if (status != 0) return status;
        const std::vector<int> window = Offsets(mask, maskHeight, maskWidth, g.framedWidth);
        const size_t maskCells = size_t(maskHeight) * size_t(maskWidth);
        std::vector<uint8_t> edges(4 * maskCells);
        WindowEdgeMasks(mask, maskHeight, maskWidth, edges.data(), edges.data() + maskCells,
                        edges.data() + 2 * maskCells, edges.data() + 3 * maskCells);
        const std::vector<int> left = Offsets(edges.data(), maskHeight, maskWidth, g.framedWidth);
        const std::vector<int> right = Offsets(edges.data() + maskCells, maskHeight, maskWidth, g.framedWidth);
        const std::vector<int> top = Offsets(edges.data() + 2 * maskCells, maskHeight, maskWidth, g.framedWidth);
        const std::vector<int> bottom = Offsets(edges.data() + 3 * maskCells, maskHeight, maskWidth, g.framedWidth);

        int lo = 0, hi = 0;
        if constexpr (kBinned<T>) {
            const auto range = std::minmax_element(source, source + pixels);
            lo = *range.first;
            hi = *range.second;
        }
        // The first window is seeded here so that a window no histogram can hold reports 3030.
        {
            Tracker<T> seed(lo, hi, int(window.size()), mode);
            if (seed.Fill(framed.data() + int64_t(g.hh - g.eh) * g.framedWidth + (g.hw - g.ew), window))
                return ST_ISOTROPIC_HISTOGRAM_BUILD_FAILED;
        }
        if (top.size() != bottom.size() || left.size() != right.size()) return ST_ISOTROPIC_NEEDS_SYMMETRIC_KERNEL;

        Buffer<T> result(size_t(g.rows) * size_t(g.cols));
        // 16-bit levels spread far wider than a window's values walk better as ranks too.
        const bool ranked = mode == kMedian && !window.empty() &&
                            (!kBinned<T> || (sizeof(T) == 2 && int64_t(hi) - lo + 1 > 32 * int64_t(window.size())));
        const int tileSide = ranked ? RankTileSide(maskHeight, maskWidth, int64_t(window.size())) : 0;
        if (tileSide > 0) {
            // Ranks within tiles on blocked bins: far cheaper than walking the value list or long
            // runs of empty levels, and exact.
            const int64_t tileRows = (g.rows + tileSide - 1) / tileSide, tileCols = (g.cols + tileSide - 1) / tileSide;
            ozo::ParallelFor(0, tileRows * tileCols, [&](int64_t t) {
                const int64_t p0 = t / tileCols * tileSide;
                const int q0 = int(t % tileCols) * tileSide;
                RankedMedianTile(framed.data(), g, mask, maskHeight, maskWidth, edges.data(), p0,
                                 std::min<int64_t>(p0 + tileSide, g.rows), q0, std::min(q0 + tileSide, g.cols),
                                 result.data());
            });
        } else {
            // Each block of rows seeds its own window, so a thread holds two histograms, not one per row;
            // blocks of 64 rows at least keep that seeding small beside the rows' slides.
            const int moved = ParallelRowsSharedStatus(g.rows, 16, [&](int64_t first, int64_t last) {
                return RankFilterRows(framed.data(), g, lo, hi, window, top, bottom, left, right, mask, maskHeight,
                                      maskWidth, mode, result.data(), first, last);
            }, 64);
            if (moved) return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
        }

        const T* R = result.data();
        const int64_t rc = g.cols;
        ozo::ParallelRowsShared(height, 64, [&](int64_t first, int64_t last) {
            for (int64_t r = first; r < last; ++r) {
                T* out = destination + r * width;
                const T* a = R + r * rc;
                const T* b = a + rc;
                if (!g.eh && !g.ew) {
                    std::copy(a, a + width, out);
                } else if (!g.eh) {
                    for (int c = 0; c < width; ++c) out[c] = Combine2(a[c], a[c + 1], mode);
                } else if (!g.ew) {
                    for (int c = 0; c < width; ++c) out[c] = Combine2(a[c], b[c], mode);
                } else {
                    for (int c = 0; c < width; ++c) out[c] = Combine4(a[c], a[c + 1], b[c], b[c + 1], mode);
                }
            }
        });
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// Compiled once, in rank_filter.cpp, for the pixel types' elements.
extern template int RankFilterKernel<uint8_t>(const uint8_t*, int, int, uint8_t*, const uint8_t*, int, int, int);
extern template int RankFilterKernel<uint16_t>(const uint16_t*, int, int, uint16_t*, const uint8_t*, int, int, int);
extern template int RankFilterKernel<uint32_t>(const uint32_t*, int, int, uint32_t*, const uint8_t*, int, int, int);
extern template int RankFilterKernel<float>(const float*, int, int, float*, const uint8_t*, int, int, int);
extern template int RankFilterKernel<double>(const double*, int, int, double*, const uint8_t*, int, int, int);

}  // namespace OZOengine
