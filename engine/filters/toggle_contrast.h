#pragma once
// Toggle contrast: each pixel becomes the minimum or the maximum of its circular window, whichever
// is nearer to its own value (ties and failed NaN comparisons to the maximum). Window histograms
// run down the first column and along each row; rows are filtered in parallel.
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/filters/median_histo.h"
#include "engine/filters/median_list.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/flat_extreme.h"
#include "engine/kernels/parallel_status.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace toggle_detail {

template <class T>
inline constexpr bool kBinned = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;

// Bins over the image's range with the window's lowest and highest occupied bin kept current, so
// the nearest extreme needs no scan.
template <class T>
struct BinnedWindow {
    BinnedWindow(int lo, int hi) : h(lo, hi) {}
    int Fill(const T* base, const std::vector<int>& offsets) {
        for (int o : offsets) h.Add(base[o]);
        h.SeedMinimum();
        h.SeedMaximum();
        return 0;
    }
    int Assign(const BinnedWindow& other) {
        std::copy(other.h.bins, other.h.bins + h.binCount, h.bins);
        h.minimumBin = other.h.minimumBin;
        h.maximumBin = other.h.maximumBin;
        return 0;
    }
    int Slide(const T* enter, const T* leave, const std::vector<int>& eo, const std::vector<int>& lo) {
        int* const bins = h.bins;
        const int offset = h.valueOffset;
        int mn = h.minimumBin, mx = h.maximumBin;
        for (size_t k = 0; k < eo.size(); ++k) {
            const int E = int(enter[eo[k]]) - offset, L = int(leave[lo[k]]) - offset;
            if (E == L) continue;
            --bins[L];
            ++bins[E];
            if (E < mn) mn = E;
            if (E > mx) mx = E;
            while (bins[mn] == 0) ++mn;
            while (bins[mx] == 0) --mx;
        }
        h.minimumBin = mn;
        h.maximumBin = mx;
        return 0;
    }
    T Nearest(T c) const {
        const int at = int(c) - h.valueOffset;
        return T(T(at - h.minimumBin) < T(h.maximumBin - at) ? h.minimumBin + h.valueOffset
                                                             : h.maximumBin + h.valueOffset);
    }
    ArrayMedHisto<T> h;
};

template <class T>
struct ListWindow {
    ListWindow(int n) : h(n) {}
    // 0, or the list's -1.
    int Fill(const T* base, const std::vector<int>& offsets) {
        return FillFixedSizeMedHisto(base, offsets.data(), int(offsets.size()), h);
    }
    int Assign(const ListWindow& other) {
        if (h.list->CopyFrom(*other.h.list)) return -1;
        h.medianPosition = other.h.medianPosition;
        return 0;
    }
    int Slide(const T* enter, const T* leave, const std::vector<int>& eo, const std::vector<int>& lo) {
        return ReplaceFixedSizeMedHisto(enter, leave, eo.data(), lo.data(), int(eo.size()), h);
    }
    T Nearest(T c) const {
        const T lo = h.MinimumValue(), hi = h.MaximumValue();
        return T(c - lo) < T(hi - c) ? lo : hi;
    }
    FixedSizeMedHistoS<T> h;
};

template <class T>
using Window = std::conditional_t<kBinned<T>, BinnedWindow<T>, ListWindow<T>>;

}  // namespace toggle_detail

// Checks: w even (0 too) 3004, w < 0 3012, w = 1 3005, W < w 2770, H < w 2772. 3030 when the first
// window cannot be held, 3032 when a window cannot be moved (a NaN that has to leave one), 408 for
// memory. Every row's window is the first window moved down the first column and then along the
// row, whatever the split between threads, so the result does not depend on the thread count.
template <class T>
int ToggleContrastKernel(const T* source, int height, int width, T* destination, int w) {
    using namespace toggle_detail;
    if (w % 2 == 0) return ST_KERNEL_SIZE_NOT_ODD;
    if (w < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (w == 1) return ST_KERNEL_REFUSED_3005;
    if (width < w) return ST_KERNEL_TOO_WIDE;
    if (height < w) return ST_KERNEL_TOO_HIGH;
    const int r = w / 2;
    const int64_t H = height, W = width, FH = H + 2 * r, FW = W + 2 * r;
    try {
        // Every element is written by the copy and the mirrored border.
        const ImageMemory<T> f = MakeImageMemory<T>(size_t(FH * FW));
        int status = CopyBlock(source, height, width, 0, 0, height, width, f.get(), int(FH), int(FW), r, r);
        if (!status) status = MirrorBorder(source, height, width, f.get(), int(FH), int(FW));
        if (status) return status;
        const size_t cells = size_t(w) * size_t(w);
        std::vector<uint8_t> mask(cells), edges(4 * cells);
        EllipticWindowMask(mask.data(), w, w, 1, 0);
        WindowEdgeMasks(mask.data(), w, w, edges.data(), edges.data() + cells, edges.data() + 2 * cells,
                        edges.data() + 3 * cells);
        if (!HasOrderDependentValues(f.get(), FH * FW)) {
            // The nearer extreme only needs the window's minimum and maximum, which are the same
            // whatever the order they are taken in: both as running extremes over the framed image.
            const auto runs = FlatWindowRuns(mask.data(), w, w, false);
            const ImageMemory<T> mx = MakeImageMemory<T>(size_t(FH * FW)), mn = MakeImageMemory<T>(size_t(FH * FW));
            FlatRunExtreme<T, true>(f.get(), int(FH), int(FW), mx.get(), runs);
            FlatRunExtreme<T, false>(f.get(), int(FH), int(FW), mn.get(), runs);
            ozo::ParallelRowsShared(H, 16, [&](int64_t begin, int64_t end) {
                for (int64_t y = begin; y < end; ++y) {
                    const int64_t at = (y + r) * FW + r;
                    const T* c = f.get() + at;
                    const T* lo = mn.get() + at;
                    const T* hi = mx.get() + at;
                    T* out = destination + y * W;
                    for (int64_t x = 0; x < W; ++x) out[x] = T(c[x] - lo[x]) < T(hi[x] - c[x]) ? lo[x] : hi[x];
                }
            });
            return 0;
        }
        auto offsets = [&](const uint8_t* m) {
            std::vector<int64_t> wide(cells);
            const int count = WindowOffsets(m, w, w, wide.data(), FW);
            return std::vector<int>(wide.begin(), wide.begin() + count);
        };
        const std::vector<int> window = offsets(mask.data()), left = offsets(edges.data()),
                               right = offsets(edges.data() + cells), top = offsets(edges.data() + 2 * cells),
                               bottom = offsets(edges.data() + 3 * cells);
        int lo = 0, hi = 0;
        if constexpr (kBinned<T>) {
            const auto range = std::minmax_element(source, source + H * W);
            lo = *range.first;
            hi = *range.second;
        }
        auto make = [&] {
            if constexpr (kBinned<T>) return Window<T>(lo, hi);
            else return Window<T>(int(window.size()));
        };
        const T* first = f.get() + int64_t(r) * FW + r;
        {
            Window<T> seed = make();
            if (seed.Fill(first, window)) return ST_ISOTROPIC_HISTOGRAM_BUILD_FAILED;
        }
        std::vector<T> result(size_t(H * W));
        const int moved = ParallelRowsStatus(H, 16, [&](int64_t begin, int64_t end) {
            Window<T> column = make();
            Window<T> row = make();
            if (column.Fill(first, window)) return -1;
            for (int64_t y = 1; y < begin; ++y)
                if (column.Slide(first + y * FW, first + (y - 1) * FW, bottom, top)) return -1;
            for (int64_t y = begin; y < end; ++y) {
                const T* p = first + y * FW;
                if (y > 0 && column.Slide(p, p - FW, bottom, top)) return -1;
                if (row.Assign(column)) return -1;
                T* out = result.data() + y * W;
                out[0] = row.Nearest(p[0]);
                for (int64_t x = 1; x < W; ++x) {
                    if (row.Slide(p + x, p + x - 1, right, left)) return -1;
                    out[x] = row.Nearest(p[x]);
                }
            }
            return 0;
        });
        if (moved) return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
        std::copy(result.begin(), result.end(), destination);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// Compiled once, in toggle_contrast.cpp, for the pixel types' elements.
extern template int ToggleContrastKernel<uint8_t>(const uint8_t*, int, int, uint8_t*, int);
extern template int ToggleContrastKernel<uint16_t>(const uint16_t*, int, int, uint16_t*, int);
extern template int ToggleContrastKernel<uint32_t>(const uint32_t*, int, int, uint32_t*, int);
extern template int ToggleContrastKernel<float>(const float*, int, int, float*, int);
extern template int ToggleContrastKernel<double>(const double*, int, int, double*, int);

}  // namespace OZOengine
