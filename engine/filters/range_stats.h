#pragma once
// Local statistics within an intensity range: every pixel becomes a statistic of the values of its
// circular window that lie within a range around its own value. Window histograms (bins for 8- and
// 16-bit data, sorted lists otherwise) run down the first column and along each row; rows are
// filtered in parallel, each block of rows seeding its own column histogram from row 0 so that the
// result does not depend on the thread count.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/filters/median_histo.h"
#include "engine/filters/median_list.h"
#include "engine/filters/window_sums.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

namespace OZOengine {

// Statistic selected by each operation.
enum RangeStatKind : int {
    kRangeMean = 0,
    kRangeContrast = 1,
    kRangeMin = 2,
    kRangeMax = 3,
    kRangeVariance = 4,
    kRangeMedianOutside = 5,
    kRangeMedian = 6,
};

namespace range_detail {

template <class T>
inline constexpr bool kBinned = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;

// Half-width of the range: absolute from 1 up, a fraction of the centre value below.
inline double HalfWidth(double c, double x) { return x >= 1 ? x : c * x; }

// A variance in the destination type: above the type's largest value gives that value, a rounding
// result below 0 gives 0 (a negative double cannot be stored in an unsigned type).
template <class T>
T VarianceValue(double v) {
    if (!(v > 0)) return T(0);
    if constexpr (std::is_same_v<T, float>) return v > double(FLT_MAX) ? FLT_MAX : float(v);
    else if constexpr (std::is_same_v<T, double>) return v > DBL_MAX ? DBL_MAX : v;
    else {
        constexpr double top = double(T(~T(0)));
        return v > top ? T(~T(0)) : T(v);
    }
}

// In-range bins [lo, hi] of the centre c; empty when lo > hi.
template <class T>
void BinBounds(const ArrayMedHisto<T>& h, T c, double x, int& lo, int& hi) {
    const double hw = HalfWidth(double(c), x);
    const double b0 = double(int(c) - h.valueOffset);
    double l = b0 - hw, u = b0 + hw;
    if (l < 0) l = 0;
    if (u > h.binCount - 1) u = h.binCount - 1;
    if (!(l <= u)) {
        lo = 1;
        hi = 0;
        return;
    }
    lo = int(l);
    hi = int(u);
}

template <class T>
T BinStatistic(const ArrayMedHisto<T>& h, int kind, T c, double x, uint64_t mean, int windowCells) {
    const int* bins = h.bins;
    const int m0 = h.valueOffset;
    const int b0 = int(c) - m0;
    int lo, hi;
    BinBounds(h, c, x, lo, hi);
    switch (kind) {
        case kRangeMean:
        case kRangeMedian:
        case kRangeVariance: {
            int64_t k = 0;
            for (int b = lo; b <= hi; ++b) k += bins[b];
            if (kind == kRangeVariance) {
                if (k <= 1) return T(0);
                double s1 = 0, s2 = 0;
                for (int b = lo; b <= hi; ++b) {
                    const double n = bins[b], d = b;
                    s1 += d * n;
                    s2 += d * n * d;
                }
                const double e1 = s1 / double(k);
                return VarianceValue<T>(s2 / double(k) - e1 * e1);
            }
            if (k <= 1) return h.Median();
            if (kind == kRangeMean) {
                uint64_t s = 0;
                for (int b = lo; b <= hi; ++b) s += uint64_t(b) * uint64_t(bins[b]);
                return T(uint64_t(m0) + s / uint64_t(k));
            }
            const int64_t half = k / 2;
            int64_t run = 0;
            for (int b = lo; b <= hi; ++b) {
                run += bins[b];
                if (run > half) return T(b + m0);
            }
            return h.Median();
        }
        case kRangeMin:
            for (int b = lo; b <= std::min(hi, b0); ++b)
                if (bins[b]) return T(b + m0);
            return h.Median();
        case kRangeMax:
            for (int b = hi; b >= std::max(lo, b0); --b)
                if (bins[b]) return T(b + m0);
            return h.Median();
        case kRangeContrast:
            if (uint64_t(c) < mean) {
                for (int b = lo; b < b0; ++b)
                    if (bins[b]) return T(b + m0);
            } else {
                for (int b = hi; b > b0; --b)
                    if (bins[b]) return T(b + m0);
            }
            return h.Median();
        default: {  // kRangeMedianOutside
            const double hw = HalfWidth(double(c), x);
            if (double(c) >= double(h.Median()) - hw) return c;
            int64_t k = 0;
            for (int b = lo; b <= hi; ++b) k += bins[b];
            const int64_t outside = windowCells - k;
            if (outside < 2) return c;
            const int64_t target = outside / 2;
            int64_t run = 0;
            for (int b = 0; b < h.binCount; ++b) {
                if (b == lo && lo <= hi) {
                    b = hi;
                    continue;
                }
                run += bins[b];
                if (run >= target) return T(b + m0);
            }
            return c;
        }
    }
}

// Values are compared with the bounds as the type reads them: 32-bit with truncated bounds, float
// with bounds rounded to float, double exactly.
template <class T>
using Compared = std::conditional_t<std::is_same_v<T, float>, float, double>;

template <class T>
Compared<T> ListBound(double b) {
    if constexpr (std::is_same_v<T, uint32_t>) return std::trunc(b);
    else return Compared<T>(b);
}

template <class T>
T ListStatistic(const FixedSizeMedHistoS<T>& h, int kind, T c, double x, double mean) {
    using C = Compared<T>;
    const auto& s = *h.list;
    const auto* nodes = s.nodes;
    const T wmin = nodes[s.head].value, wmax = nodes[s.tail].value;
    const double hw = HalfWidth(double(c), x);
    double lod = double(c) - hw, hid = double(c) + hw;
    if (lod < double(wmin)) lod = double(wmin);
    if (hid > double(wmax)) hid = double(wmax);
    const C lo = ListBound<T>(lod), hi = ListBound<T>(hid);
    const C cc = C(c);
    auto median = [&] { return nodes[s.median].value; };
    switch (kind) {
        case kRangeMean:
        case kRangeMedian:
        case kRangeVariance: {
            // Kind 4 keeps no median node: its walk starts at the head.
            int p = (kind != kRangeVariance && C(nodes[s.median].value) < lo) ? s.median : s.head;
            while (C(nodes[p].value) < lo && nodes[p].next >= 0) p = nodes[p].next;
            const int first = p;
            int64_t k = 0;
            int last = p;
            for (int q = p; q >= 0 && (q == first || C(nodes[q].value) <= hi); q = nodes[q].next) {
                k += nodes[q].count;
                last = q;
            }
            if (kind == kRangeVariance) {
                if (k <= 1 || lo == hi) return T(0);
                double s1 = 0, s2 = 0;
                for (int q = first;; q = nodes[q].next) {
                    const double v = double(nodes[q].value), n = nodes[q].count;
                    s1 += v * n;
                    s2 += v * n * v;
                    if (q == last) break;
                }
                const double e1 = s1 / double(k);
                return VarianceValue<T>(s2 / double(k) - e1 * e1);
            }
            if (k <= 1) return median();
            if (kind == kRangeMean) {
                double sum = 0;
                for (int q = first;; q = nodes[q].next) {
                    sum += double(nodes[q].value) * double(nodes[q].count);
                    if (q == last) break;
                }
                const double m = sum / double(k);
                if constexpr (std::is_same_v<T, uint32_t>) return T(std::trunc(m));
                else return T(m);
            }
            const int64_t half = k / 2;
            int64_t run = 0;
            for (int q = first;; q = nodes[q].next) {
                run += nodes[q].count;
                if (run > half || q == last) return nodes[q].value;
            }
        }
        case kRangeMin: {
            int p = C(nodes[s.median].value) < lo ? s.median : s.head;
            while (p >= 0 && C(nodes[p].value) < lo) p = nodes[p].next;
            return p >= 0 && C(nodes[p].value) <= cc ? nodes[p].value : median();
        }
        case kRangeMax: {
            int p = s.tail;
            while (p >= 0 && C(nodes[p].value) > hi) p = nodes[p].previous;
            return p >= 0 && C(nodes[p].value) >= cc ? nodes[p].value : median();
        }
        case kRangeContrast:
            if (double(c) < mean) {
                int p = s.head;
                while (p >= 0 && C(nodes[p].value) < lo) p = nodes[p].next;
                return p >= 0 && C(nodes[p].value) < cc ? nodes[p].value : median();
            } else {
                int p = s.tail;
                while (p >= 0 && C(nodes[p].value) > hi) p = nodes[p].previous;
                return p >= 0 && C(nodes[p].value) > cc ? nodes[p].value : median();
            }
        default: {  // kRangeMedianOutside
            if (c >= median() || double(c) + hw > double(wmax)) return c;
            const C top = ListBound<T>(double(c) + hw);
            // T: the values above the bound and the largest one not above it, walked from the top.
            int64_t size = 0, best = 0;
            int end = s.tail;
            for (;; end = nodes[end].previous) {
                size += nodes[end].count;
                best = std::max<int64_t>(best, nodes[end].count);
                if (C(nodes[end].value) <= top || nodes[end].previous < 0) break;
            }
            if (best > 1) {
                int pick = s.tail;
                for (int q = s.tail;; q = nodes[q].previous) {
                    if (nodes[q].count >= nodes[pick].count) pick = q;  // lower values win ties
                    if (q == end) break;
                }
                return nodes[pick].value;
            }
            const int64_t target = size / 2;
            int64_t run = 0;
            for (int q = s.tail;; q = nodes[q].previous) {
                run += nodes[q].count;
                if (run >= target || q == end) return nodes[q].value;
            }
        }
    }
}

template <class T>
struct BinWindow {
    BinWindow(int lo, int hi, int) : h(lo, hi) {}
    void Fill(const T* base, const std::vector<int>& offsets, bool median) {
        for (int o : offsets) h.Add(base[o]);
        if (median) h.SeedMedian(int64_t(offsets.size()));
    }
    void Assign(const BinWindow& other) {
        std::copy(other.h.bins, other.h.bins + h.binCount, h.bins);
        h.medianBin = other.h.medianBin;
        h.medianPosition = other.h.medianPosition;
    }
    void Slide(const T* enter, const T* leave, const std::vector<int>& eo, const std::vector<int>& lo, bool median) {
        if (median) {
            SlideArrayMedHisto(enter, leave, eo.data(), lo.data(), int(eo.size()), h);
            return;
        }
        int* const bins = h.bins;
        const int offset = h.valueOffset;
        for (size_t k = 0; k < eo.size(); ++k) {
            const int E = int(enter[eo[k]]) - offset, L = int(leave[lo[k]]) - offset;
            --bins[L];
            ++bins[E];
        }
    }
    ArrayMedHisto<T> h;
};

template <class T>
struct ListWindow {
    ListWindow(int, int, int n) : h(n) {}
    void Fill(const T* base, const std::vector<int>& offsets, bool median) {
        FillFixedSizeMedHisto(base, offsets.data(), int(offsets.size()), h);
        if (median) h.FindMedian();
    }
    void Assign(const ListWindow& other) {
        h.list->CopyFrom(*other.h.list);
        h.medianPosition = other.h.medianPosition;
    }
    void Slide(const T* enter, const T* leave, const std::vector<int>& eo, const std::vector<int>& lo, bool median) {
        if (median) SlideFixedSizeMedHisto(enter, leave, eo.data(), lo.data(), int(eo.size()), h);
        else ReplaceFixedSizeMedHisto(enter, leave, eo.data(), lo.data(), int(eo.size()), h);
    }
    FixedSizeMedHistoS<T> h;
};

template <class T>
using Window = std::conditional_t<kBinned<T>, BinWindow<T>, ListWindow<T>>;

}  // namespace range_detail

// One pixel's statistic from its window histogram (8- and 16-bit data): the centre value c, the
// range x, the whole-window mean (kind 1) and the window's cell count (kind 5).
template <class T>
T RangeStatistic(const ArrayMedHisto<T>& h, int kind, T c, double x, uint64_t mean, int windowCells) {
    return range_detail::BinStatistic(h, kind, c, x, mean, windowCells);
}

// The same from a sorted-list histogram (32-bit, float, double data).
template <class T>
T RangeStatistic(const FixedSizeMedHistoS<T>& h, int kind, T c, double x, double mean) {
    return range_detail::ListStatistic(h, kind, c, x, mean);
}

// The window given by a mask over a mirror-framed copy. 3022 when the edge lists differ in length,
// 3032 when a window cannot be moved or the data hold a NaN (it could never leave a window), 408 for
// memory. Rows are independent: each block of rows slides its column histogram down from row 0.
template <class T>
int RangeStatsKernel(const T* source, int height, int width, T* destination, const uint8_t* mask, int maskHeight,
                     int maskWidth, double range, int kind) {
    using namespace range_detail;
    const int ry = maskHeight / 2, rx = maskWidth / 2;
    const int64_t H = height, W = width, FH = H + 2 * ry, FW = W + 2 * rx;
    const bool median = kind != kRangeVariance;
    try {
        if constexpr (std::is_floating_point_v<T>) {
            for (int64_t i = 0; i < H * W; ++i)
                if (source[i] != source[i]) return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
        }
        std::vector<T> f(size_t(FH * FW), T(0));
        int status = CopyBlock(source, height, width, 0, 0, height, width, f.data(), int(FH), int(FW), ry, rx);
        if (!status) status = MirrorBorder(source, height, width, f.data(), int(FH), int(FW));
        if (status) return status;
        const size_t cells = size_t(maskHeight) * size_t(maskWidth);
        std::vector<uint8_t> edges(4 * cells);
        WindowEdgeMasks(mask, maskHeight, maskWidth, edges.data(), edges.data() + cells, edges.data() + 2 * cells,
                        edges.data() + 3 * cells);
        std::vector<int64_t> wide(cells);
        auto offsets = [&](const uint8_t* m) {
            const int count = WindowOffsets(m, maskHeight, maskWidth, wide.data(), FW);
            return std::vector<int64_t>(wide.begin(), wide.begin() + count);
        };
        const std::vector<int64_t> window64 = offsets(mask), left64 = offsets(edges.data()),
                                   right64 = offsets(edges.data() + cells), top64 = offsets(edges.data() + 2 * cells),
                                   bottom64 = offsets(edges.data() + 3 * cells);
        if (left64.size() != right64.size() || top64.size() != bottom64.size())
            return ST_ISOTROPIC_NEEDS_SYMMETRIC_KERNEL;
        auto narrow = [](const std::vector<int64_t>& v) { return std::vector<int>(v.begin(), v.end()); };
        const std::vector<int> window = narrow(window64), left = narrow(left64), right = narrow(right64),
                               top = narrow(top64), bottom = narrow(bottom64);
        const int N = int(window.size());
        int lo = 0, hi = 0;
        if constexpr (kBinned<T>) {
            const auto mm = std::minmax_element(source, source + H * W);
            lo = *mm.first;
            hi = *mm.second;
        }
        using Sum = WindowSumType<T>;
        auto sumAt = [](const T* p, const std::vector<int64_t>& o) { return SumAtOffsets(p, o.data(), int(o.size()), T(1)); };
        const T* first = f.data() + int64_t(ry) * FW + rx;
        try {
            ozo::ParallelRows(H, 16, [&](int64_t begin, int64_t end) {
                Window<T> column(lo, hi, N), row(lo, hi, N);
                column.Fill(first, window, median);
                Sum columnSum = kind == kRangeContrast ? sumAt(first, window64) : Sum(0);
                auto down = [&](int64_t y) {
                    const T* p = first + y * FW;
                    column.Slide(p, p - FW, bottom, top, median);
                    if (kind == kRangeContrast) {
                        columnSum -= sumAt(p - FW, top64);
                        columnSum += sumAt(p, bottom64);
                    }
                };
                for (int64_t y = 1; y < begin; ++y) down(y);
                for (int64_t y = begin; y < end; ++y) {
                    if (y > 0) down(y);
                    row.Assign(column);
                    const T* p = first + y * FW;
                    T* out = destination + y * W;
                    Sum sum = columnSum;
                    for (int64_t x = 0; x < W; ++x) {
                        if (x > 0) {
                            row.Slide(p + x, p + x - 1, right, left, median);
                            if (kind == kRangeContrast) {
                                sum -= sumAt(p + x - 1, left64);
                                sum += sumAt(p + x, right64);
                            }
                        }
                        if constexpr (kBinned<T>) {
                            out[x] = RangeStatistic(row.h, kind, p[x], range, uint64_t(sum) / uint64_t(N), N);
                        } else if constexpr (std::is_same_v<T, uint32_t>) {
                            out[x] = RangeStatistic(row.h, kind, p[x], range, std::trunc(double(sum) / N));
                        } else {
                            out[x] = RangeStatistic(row.h, kind, p[x], range, double(sum) / N);
                        }
                    }
                }
            });
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// Checks the window size n (even 3004, negative 3012, 1 3005, above the width 2770, above the height
// 2772), builds the circular mask and runs the kernel.
template <class T>
int RangeStatsDispatch(const T* source, int height, int width, T* destination, int n, double range, int kind) {
    if (n % 2 == 0) return ST_KERNEL_SIZE_NOT_ODD;
    if (n < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (n == 1) return ST_KERNEL_REFUSED_3005;
    if (n > width) return ST_KERNEL_TOO_WIDE;
    if (n > height) return ST_KERNEL_TOO_HIGH;
    try {
        std::vector<uint8_t> mask(size_t(n) * size_t(n));
        EllipticWindowMask(mask.data(), n, n, 1, 0);
        return RangeStatsKernel(source, height, width, destination, mask.data(), n, n, range, kind);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
