#pragma once
// Local statistics within an intensity range: every pixel becomes a statistic of the values of its
// circular window that lie within a range around its own value. 8- and 16-bit windows are bin
// histograms that run down the first column and along each row, each block of rows seeding its own
// column histogram from row 0; 32-bit, float and double windows are counts over the values ranked
// once per row, rebuilt at the start of every row. Either way the result does not depend on the
// thread count.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/working_memory.h"
#include "engine/filters/median_histo.h"
#include "engine/filters/median_list.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/order_keys.h"
#include "engine/kernels/window.h"
#include "engine/kernels/window_sums.h"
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

// The sorted list of a 32-bit, float or double window as the statistics read it: nodes of distinct
// values with counts, -1 for none.
template <class T>
class ListView {
public:
    explicit ListView(const FixedSizeMedHistoS<T>& h) : s_(*h.list), nodes_(s_.nodes) {}
    int Head() const { return s_.head; }
    int Tail() const { return s_.tail; }
    int Median() const { return s_.median; }
    int Next(int q) const { return nodes_[q].next; }
    int Previous(int q) const { return nodes_[q].previous; }
    T Value(int q) const { return nodes_[q].value; }
    int64_t Count(int q) const { return nodes_[q].count; }
    // The first node not below lo, walked from the median when that lies below lo.
    template <class C>
    int FirstNotBelow(C lo, bool fromMedian) const {
        int p = (fromMedian && C(Value(s_.median)) < lo) ? s_.median : s_.head;
        while (p >= 0 && C(Value(p)) < lo) p = Next(p);
        return p;
    }
    template <class C>
    int LastNotAbove(C hi) const {
        int p = s_.tail;
        while (p >= 0 && C(Value(p)) > hi) p = Previous(p);
        return p;
    }

private:
    const OZO_FixedSizeHistoList<T>& s_;
    const typename OZO_FixedSizeHistoList<T>::Node* nodes_;
};

// 8.121's rules over a sorted window of distinct values (ListView or RankedWindow).
template <class T, class Sorted>
T SortedStatistic(const Sorted& s, int kind, T c, double x, double mean) {
    using C = Compared<T>;
    const T wmin = s.Value(s.Head()), wmax = s.Value(s.Tail());
    const double hw = HalfWidth(double(c), x);
    double lod = double(c) - hw, hid = double(c) + hw;
    if (lod < double(wmin)) lod = double(wmin);
    if (hid > double(wmax)) hid = double(wmax);
    const C lo = ListBound<T>(lod), hi = ListBound<T>(hid);
    const C cc = C(c);
    auto median = [&] { return s.Value(s.Median()); };
    switch (kind) {
        case kRangeMean:
        case kRangeMedian:
        case kRangeVariance: {
            // The first node not below lo, the last node when none is; kind 4 keeps no median node.
            int p = s.FirstNotBelow(lo, kind != kRangeVariance);
            if (p < 0) p = s.Tail();
            const int first = p;
            int64_t k = 0;
            int last = p;
            for (int q = p; q >= 0 && (q == first || C(s.Value(q)) <= hi); q = s.Next(q)) {
                k += s.Count(q);
                last = q;
            }
            if (kind == kRangeVariance) {
                if (k <= 1 || lo == hi) return T(0);
                double s1 = 0, s2 = 0;
                for (int q = first;; q = s.Next(q)) {
                    const double v = double(s.Value(q)), n = double(s.Count(q));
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
                for (int q = first;; q = s.Next(q)) {
                    sum += double(s.Value(q)) * double(s.Count(q));
                    if (q == last) break;
                }
                const double m = sum / double(k);
                if constexpr (std::is_same_v<T, uint32_t>) return T(std::trunc(m));
                else return T(m);
            }
            const int64_t half = k / 2;
            int64_t run = 0;
            for (int q = first;; q = s.Next(q)) {
                run += s.Count(q);
                if (run > half || q == last) return s.Value(q);
            }
        }
        case kRangeMin: {
            const int p = s.FirstNotBelow(lo, true);
            return p >= 0 && C(s.Value(p)) <= cc ? s.Value(p) : median();
        }
        case kRangeMax: {
            const int p = s.LastNotAbove(hi);
            return p >= 0 && C(s.Value(p)) >= cc ? s.Value(p) : median();
        }
        case kRangeContrast:
            if (double(c) < mean) {
                const int p = s.FirstNotBelow(lo, false);
                return p >= 0 && C(s.Value(p)) < cc ? s.Value(p) : median();
            } else {
                const int p = s.LastNotAbove(hi);
                return p >= 0 && C(s.Value(p)) > cc ? s.Value(p) : median();
            }
        default: {  // kRangeMedianOutside
            if (c >= median() || double(c) + hw > double(wmax)) return c;
            const C top = ListBound<T>(double(c) + hw);
            // T: the values above the bound and the largest one not above it, walked from the top.
            int64_t size = 0, best = 0;
            int end = s.Tail();
            for (;; end = s.Previous(end)) {
                size += s.Count(end);
                best = std::max<int64_t>(best, s.Count(end));
                if (C(s.Value(end)) <= top || s.Previous(end) < 0) break;
            }
            if (best > 1) {
                int pick = s.Tail();
                for (int q = s.Tail();; q = s.Previous(q)) {
                    if (s.Count(q) >= s.Count(pick)) pick = q;  // lower values win ties
                    if (q == end) break;
                }
                return s.Value(pick);
            }
            const int64_t target = size / 2;
            int64_t run = 0;
            for (int q = s.Tail();; q = s.Previous(q)) {
                run += s.Count(q);
                if (run >= target || q == end) return s.Value(q);
            }
        }
    }
}

template <class T>
T ListStatistic(const FixedSizeMedHistoS<T>& h, int kind, T c, double x, double mean) {
    return SortedStatistic<T>(ListView<T>(h), kind, c, x, mean);
}

// Members of [0, size) as bits, with a summary level per 64 words, so that the next or previous
// member is a few word steps away however sparse the set is.
class RankBits {
public:
    void Resize(int64_t size) {
        levels_ = 0;
        int64_t words = 0;
        do {
            size = (size + 63) / 64;
            start_[levels_] = words;
            count_[levels_++] = size;
            words += size;
        } while (size > 1);
        words_.assign(size_t(words), 0);
    }
    void Insert(int64_t i) {
        for (int l = 0; l < levels_; ++l) {
            uint64_t& w = words_[size_t(start_[l] + (i >> 6))];
            const bool had = w != 0;
            w |= uint64_t(1) << (i & 63);
            if (had) return;
            i >>= 6;
        }
    }
    void Erase(int64_t i) {
        for (int l = 0; l < levels_; ++l) {
            uint64_t& w = words_[size_t(start_[l] + (i >> 6))];
            w &= ~(uint64_t(1) << (i & 63));
            if (w) return;
            i >>= 6;
        }
    }
    // The first member not below i, or -1.
    int64_t Next(int64_t i) const {
        int l = 0;
        for (;; ++l) {
            const int64_t word = i >> 6;
            if (l == levels_ || word >= count_[l]) return -1;
            const uint64_t w = words_[size_t(start_[l] + word)] & (~uint64_t(0) << (i & 63));
            if (w) {
                i = (word << 6) | std::countr_zero(w);
                break;
            }
            i = word + 1;
        }
        while (l-- > 0) i = (i << 6) | std::countr_zero(words_[size_t(start_[l] + i)]);
        return i;
    }
    // The last member not above i, or -1.
    int64_t Previous(int64_t i) const {
        int l = 0;
        for (;; ++l) {
            if (i < 0 || l == levels_) return -1;
            const int64_t word = i >> 6;
            const uint64_t w = words_[size_t(start_[l] + word)] & (~uint64_t(0) >> (63 - (i & 63)));
            if (w) {
                i = (word << 6) | (63 - std::countl_zero(w));
                break;
            }
            i = word - 1;
        }
        while (l-- > 0) i = (i << 6) | (63 - std::countl_zero(words_[size_t(start_[l] + i)]));
        return i;
    }

private:
    std::vector<uint64_t> words_;
    int64_t start_[11] = {}, count_[11] = {};  // 64^11 bits cover any int64 size
    int levels_ = 0;
};

// The window of a 32-bit, float or double plane along one output row. The distinct values of the row's
// frame rows are ranked once per row (the previous row's sorted cells without their top row, merged
// with the new bottom row) and dealt, in order, to spans of twice the mask's width starting at every
// mask width; a window starting in [ks, ks + s] lies in span k and holds about half of its cells. Over
// the span's ranks a move is a count and a bit, the bounds are walked from the centre's value, and
// the walks between them step through densely set bits. A value's node keeps the value that made it,
// as the sorted list does.
template <class T>
class RankedWindow {
public:
    using Key = decltype(OrderKey(T{}));

    // frame: the mirror-framed plane and its width; width the source's; the mask's cells as (row,
    // column) offsets from its top-left corner: the centre, the window's, and the left and right
    // edges' in pairs.
    using Cells = std::vector<std::pair<int, int>>;
    RankedWindow(const T* frame, int64_t frameWidth, int width, int maskHeight, int maskWidth, std::pair<int, int> centre,
                 const Cells& window, const Cells& left, const Cells& right)
        : f_(frame), fw_(frameWidth), rows_(maskHeight), s_(maskWidth), spans_((width - 1) / maskWidth + 1),
          spanCells_(int64_t(maskHeight) * 2 * maskWidth), half_(int64_t(window.size()) / 2) {
        const size_t cells = size_t(rows_) * size_t(fw_);
        // Ranks within a span are 32-bit.
        if (spanCells_ > int64_t(UINT32_MAX)) throw std::bad_alloc();
        // The cells of the window's rows across the frame and the spans' ranks and counts grow with
        // the window: weighed before they are had.
        const uint64_t spanBytes = uint64_t(spans_ * spanCells_) * sizeof(uint32_t) +
                                   uint64_t(spanCells_) * (sizeof(T) + sizeof(int64_t));
        if (!WorkingMemoryAvailable((uint64_t(cells) + uint64_t(fw_)) * 2 * sizeof(Cell) + spanBytes))
            throw std::bad_alloc();
        auto place = [&](const Cells& c, int64_t stride) {
            std::vector<int64_t> o;
            for (const auto& [a, b] : c) o.push_back(int64_t(a) * stride + b);
            return o;
        };
        centre_ = place({centre}, 2 * s_)[0];
        window_ = place(window, 2 * s_);
        windowFrame_ = place(window, fw_);
        left_ = place(left, 2 * s_);
        right_ = place(right, 2 * s_);
        rightFrame_ = place(right, fw_);
        cells_.resize(cells);
        merged_.resize(cells);
        rowCells_.resize(size_t(fw_));
        rowScratch_.resize(size_t(fw_));
        spanOf_.resize(size_t(fw_));
        for (int64_t x = 0; x < fw_; ++x) spanOf_[size_t(x)] = int(x / s_);
        next_.resize(size_t(spans_));
        lastKey_.resize(size_t(spans_));
        rank_.resize(size_t(spans_ * spanCells_));
        node_.resize(size_t(spanCells_));
        count_.assign(size_t(spanCells_), 0);
        bits_.Resize(spanCells_);
    }

    // Ranks frame rows y .. y + maskHeight - 1 and fills the window of output pixel (0, y).
    void StartRow(int64_t y) {
        if (y == row_ + 1) {
            const int fy = int(y + rows_ - 1);
            for (int64_t x = 0; x < fw_; ++x) rowCells_[size_t(x)] = Cell{OrderKey(f_[fy * fw_ + x]), int(x), fy};
            SortRow();
            const int gone = int(y - 1);
            size_t out = 0, r = 0;
            const size_t rowCount = rowCells_.size();
            for (const Cell& c : cells_) {
                if (c.y == gone) continue;
                while (r < rowCount && rowCells_[r].key < c.key) merged_[out++] = rowCells_[r++];
                merged_[out++] = c;
            }
            while (r < rowCount) merged_[out++] = rowCells_[r++];
            cells_.swap(merged_);
        } else {
            size_t i = 0;
            for (int64_t fy = y; fy < y + rows_; ++fy)
                for (int64_t x = 0; x < fw_; ++x) cells_[i++] = Cell{OrderKey(f_[fy * fw_ + x]), int(x), int(fy)};
            std::sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
        }
        row_ = y;
        std::fill(next_.begin(), next_.end(), uint32_t(0));
        for (const Cell& c : cells_) {
            const int64_t k = spanOf_[size_t(c.x)], j = c.y - y;
            if (k < spans_) Deal(k, c, j * 2 * s_ + (c.x - k * s_));
            if (k > 0 && k - 1 < spans_) Deal(k - 1, c, j * 2 * s_ + (c.x - (k - 1) * s_));
        }
        x_ = 0;
        Enter();
    }
    // Moves the window one column right: each left edge cell leaves, its right edge pair enters.
    void Slide() {
        if (spanOf_[size_t(x_ + 1)] != current_) {
            Clear();
            ++x_;
            Enter();
            return;
        }
        const uint32_t* rank = rank_.data() + current_ * spanCells_;
        const int64_t at = x_ - current_ * s_;
        for (size_t k = 0; k < left_.size(); ++k) {
            const uint32_t l = rank[left_[k] + at], e = rank[right_[k] + at + 1];
            if (l == e) continue;
            RemoveRank(l);
            InsertRank(e, row_ * fw_ + x_ + 1 + rightFrame_[k]);
        }
        ++x_;
        FixMedian();
    }
    // Empties the window before the next row.
    void EndRow() { Clear(); }

    int Head() const { return int(bits_.Next(0)); }
    int Tail() const { return int(bits_.Previous(spanCells_ - 1)); }
    int Median() const { return median_; }
    int Next(int q) const { return int(bits_.Next(int64_t(q) + 1)); }
    int Previous(int q) const { return int(bits_.Previous(int64_t(q) - 1)); }
    T Value(int q) const { return node_[size_t(q)]; }
    int64_t Count(int q) const { return count_[size_t(q)]; }
    // Both bounds are found by walking from the centre's node: past the values between it and the
    // bound, which the statistics walk anyway.
    template <class C>
    int FirstNotBelow(C lo, bool) const {
        int p = CentreNode(Head());
        if (C(Value(p)) >= lo) {
            for (int q = Previous(p); q >= 0 && C(Value(q)) >= lo; q = Previous(q)) p = q;
            return p;
        }
        while (p >= 0 && C(Value(p)) < lo) p = Next(p);
        return p;
    }
    template <class C>
    int LastNotAbove(C hi) const {
        int p = CentreNode(Tail());
        if (C(Value(p)) <= hi) {
            for (int q = Next(p); q >= 0 && C(Value(q)) <= hi; q = Next(q)) p = q;
            return p;
        }
        while (p >= 0 && C(Value(p)) > hi) p = Previous(p);
        return p;
    }

private:
    struct Cell {
        Key key;
        int x, y;  // in the frame
    };
    void SortRow() { SortByKeyBytes(rowCells_, rowScratch_); }
    // Gives the cell the rank of its value within span k; at: its place in the span's table.
    void Deal(int64_t k, const Cell& c, int64_t at) {
        uint32_t& next = next_[size_t(k)];
        if (next == 0 || lastKey_[size_t(k)] != c.key) {
            lastKey_[size_t(k)] = c.key;
            ++next;
        }
        rank_[size_t(k * spanCells_ + at)] = next - 1;
    }
    // Fills the window at x_ over its span's ranks.
    void Enter() {
        current_ = spanOf_[size_t(x_)];
        const uint32_t* rank = rank_.data() + current_ * spanCells_;
        const int64_t at = x_ - current_ * s_;
        for (size_t k = 0; k < window_.size(); ++k) InsertRank(rank[window_[k] + at], row_ * fw_ + x_ + windowFrame_[k]);
        median_ = Head();
        below_ = 0;
        FixMedian();
    }
    void Clear() {
        const uint32_t* rank = rank_.data() + current_ * spanCells_;
        const int64_t at = x_ - current_ * s_;
        for (int64_t o : window_) {
            const uint32_t r = rank[o + at];
            if (count_[r]) {
                count_[r] = 0;
                bits_.Erase(r);
            }
        }
    }
    // at: the cell's index in the frame.
    void InsertRank(uint32_t r, int64_t at) {
        if (count_[r]++ == 0) {
            bits_.Insert(r);
            node_[r] = f_[at];
        }
        if (int64_t(r) < median_) ++below_;
    }
    void RemoveRank(uint32_t r) {
        if (--count_[r] == 0) bits_.Erase(r);
        if (int64_t(r) < median_) --below_;
    }
    // The node holding element floor(N/2) of the window in ascending order.
    void FixMedian() {
        while (below_ > half_) {
            median_ = int(bits_.Previous(int64_t(median_) - 1));
            below_ -= count_[size_t(median_)];
        }
        while (below_ + count_[size_t(median_)] <= half_) {
            below_ += count_[size_t(median_)];
            median_ = int(bits_.Next(int64_t(median_) + 1));
        }
    }
    // The node of the centre's value; a mask without its centre starts from the given end.
    int CentreNode(int end) const {
        const uint32_t r = rank_[size_t(current_ * spanCells_ + centre_ + x_ - current_ * s_)];
        return count_[r] ? int(r) : end;
    }

    const T* f_;
    int64_t fw_;
    int rows_;
    int64_t s_, spans_, spanCells_, half_;
    int64_t centre_ = 0;
    // Offsets in the span's table, and the window's and entering cells' in the frame.
    std::vector<int64_t> window_, left_, right_, windowFrame_, rightFrame_;
    int64_t row_ = -2, x_ = 0, current_ = 0, below_ = 0;
    int median_ = 0;
    std::vector<Cell> cells_, merged_, rowCells_, rowScratch_;
    std::vector<int> spanOf_;
    std::vector<uint32_t> next_;
    std::vector<Key> lastKey_;
    std::vector<uint32_t> rank_;
    std::vector<T> node_;
    std::vector<int64_t> count_;
    RankBits bits_;
};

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
// memory. Rows are independent: each block of rows slides its column histogram (and the contrast's
// window sum) down from row 0.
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
        // The frame, and the edge masks and offset lists of a window the value sizes (some 40 bytes
        // a cell of its square): weighed before any is touched.
        const size_t cells = size_t(maskHeight) * size_t(maskWidth);
        if (!WorkingMemoryAvailable(uint64_t(FH * FW) * sizeof(T) + uint64_t(cells) * 40)) return ST_NO_MEMORY;
        std::vector<T> f(size_t(FH * FW), T(0));
        int status = CopyBlock(source, height, width, 0, 0, height, width, f.data(), int(FH), int(FW), ry, rx);
        if (!status) status = MirrorBorder(source, height, width, f.data(), int(FH), int(FW));
        if (status) return status;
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
        // (row, column) of a mask's cells, in the order of its offset list.
        auto cellsOf = [&](const uint8_t* m) {
            std::vector<std::pair<int, int>> c;
            for (int a = 0; a < maskHeight; ++a)
                for (int b = 0; b < maskWidth; ++b)
                    if (m[size_t(a) * size_t(maskWidth) + size_t(b)] == 1) c.emplace_back(a, b);
            return c;
        };
        using Sum = WindowSumType<T>;
        auto sumAt = [](const T* p, const std::vector<int64_t>& o) { return SumAtOffsets(p, o.data(), int(o.size()), T(1)); };
        const T* first = f.data() + int64_t(ry) * FW + rx;
        ozo::ParallelRows(H, 16, [&](int64_t begin, int64_t end) {
            Sum columnSum = kind == kRangeContrast ? sumAt(first, window64) : Sum(0);
            auto downSum = [&](int64_t y) {
                const T* p = first + y * FW;
                if (kind == kRangeContrast) {
                    columnSum -= sumAt(p - FW, top64);
                    columnSum += sumAt(p, bottom64);
                }
            };
            if constexpr (kBinned<T>) {
                BinWindow<T> column(lo, hi, N), row(lo, hi, N);
                column.Fill(first, window, median);
                auto down = [&](int64_t y) {
                    const T* p = first + y * FW;
                    column.Slide(p, p - FW, bottom, top, median);
                    downSum(y);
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
                        out[x] = RangeStatistic(row.h, kind, p[x], range, uint64_t(sum) / uint64_t(N), N);
                    }
                }
            } else {
                RankedWindow<T> ranked(f.data(), FW, width, maskHeight, maskWidth, {ry, rx}, cellsOf(mask),
                                       cellsOf(edges.data()), cellsOf(edges.data() + cells));
                for (int64_t y = 1; y < begin; ++y) downSum(y);
                for (int64_t y = begin; y < end; ++y) {
                    if (y > 0) downSum(y);
                    ranked.StartRow(y);
                    const T* p = first + y * FW;
                    T* out = destination + y * W;
                    Sum sum = columnSum;
                    for (int64_t x = 0; x < W; ++x) {
                        if (x > 0) {
                            ranked.Slide();
                            if (kind == kRangeContrast) {
                                sum -= sumAt(p + x - 1, left64);
                                sum += sumAt(p + x, right64);
                            }
                        }
                        double mean = double(sum) / N;
                        if constexpr (std::is_same_v<T, uint32_t>) mean = std::trunc(mean);
                        out[x] = SortedStatistic<T>(ranked, kind, p[x], range, mean);
                    }
                    ranked.EndRow();
                }
            }
        });
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// Compiled once, in range_stats.cpp, for the pixel types' elements.
extern template int RangeStatsKernel<uint8_t>(const uint8_t*, int, int, uint8_t*, const uint8_t*, int, int, double, int);
extern template int RangeStatsKernel<uint16_t>(const uint16_t*, int, int, uint16_t*, const uint8_t*, int, int, double, int);
extern template int RangeStatsKernel<uint32_t>(const uint32_t*, int, int, uint32_t*, const uint8_t*, int, int, double, int);
extern template int RangeStatsKernel<float>(const float*, int, int, float*, const uint8_t*, int, int, double, int);
extern template int RangeStatsKernel<double>(const double*, int, int, double*, const uint8_t*, int, int, double, int);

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
