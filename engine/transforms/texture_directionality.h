#pragma once
// Texture directionality: how well the n darkest and the n brightest cells of each n x n window line
// up along two parallel lines. Each row keeps its window sorted by value as it slides right, equal
// values in the order they came in (that order decides which cells count as darkest and
// brightest). Rows are independent and run in parallel.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/buffer_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/working_memory.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/order_keys.h"
#include "platform/parallel.h"

namespace OZOengine {

// What the measure reads of a window: the positions of the n lowest entries from the first forwards,
// of the n highest from the last backwards, and the first and last values.
template <class T>
struct WindowExtremes {
    explicit WindowExtremes(int n) : lowX(size_t(n)), lowY(size_t(n)), highX(size_t(n)), highY(size_t(n)) {}
    std::vector<int> lowX, lowY, highX, highY;
    T first{}, last{};
};

namespace texture_detail {
// Integers order as themselves; floating values by their order key (-0 and +0 equal).
template <class T>
auto KeyOf(T v) {
    if constexpr (std::is_integral_v<T>) return v;
    else return OrderKey(v);
}
}  // namespace texture_detail

// The window of one output row, ordered by value with equal values in the order they came in, as
// the ordered multiset with its removal walk keeps it. Within a row a cell's place among equal values
// does not depend on the row: the first n columns come in row by row, later columns column by column
// from the top. So the n rows of padded cells that a row's windows reach are sorted once by (value,
// place); the next row's are the same without their top row, merged with the new bottom row.
// The sorted cells are then dealt to spans of 2n columns starting at every n-th column, keeping
// their order. A window starting in columns [kn, kn + n] lies in span k, where it holds half of the
// cells: as bits over the span's ranks, its lowest and highest entries are the first and last bits.
template <class T>
class WindowSet {
public:
    using Key = decltype(texture_detail::KeyOf(T{}));

    // padded: the mirror-framed plane, stride and height of the frame; n the window size; width the
    // source's.
    WindowSet(const T* padded, int64_t stride, int64_t frameHeight, int n, int width)
        : p_(padded), stride_(stride), frameHeight_(frameHeight), n_(n), spans_((width - 1) / n + 1),
          spanCells_(2 * int64_t(n) * n) {
        // Ranks within a span are 32-bit.
        if (spanCells_ > int64_t(UINT32_MAX)) throw std::bad_alloc();
        const size_t cells = size_t(n) * size_t(stride);
        cells_.resize(cells);
        merged_.resize(cells);
        rowCells_.resize(size_t(stride));
        rowScratch_.resize(size_t(stride));
        spanOf_.resize(size_t(stride));
        for (int64_t x = 0; x < stride; ++x) spanOf_[size_t(x)] = int(x / n);
        fill_.resize(size_t(spans_));
        span_.resize(size_t(spans_ * spanCells_));
        rank_.resize(size_t(spans_ * spanCells_));
        bits_.resize(size_t((spanCells_ + 63) / 64));
    }

    // The bytes a set of these arguments takes.
    static uint64_t Bytes(int n, int64_t stride, int width) {
        const uint64_t spans = uint64_t((width - 1) / n + 1), spanCells = 2 * uint64_t(n) * uint64_t(n);
        return (2 * uint64_t(n) + 2) * uint64_t(stride) * sizeof(Cell) + uint64_t(stride) * sizeof(int) +
               spans * sizeof(uint32_t) + spans * spanCells * (sizeof(Position) + sizeof(uint32_t)) +
               (spanCells + 63) / 64 * sizeof(uint64_t);
    }

    // Sorts the cells of rows y0 .. y0 + n - 1 (from the previous call's when y0 follows it) and
    // deals them to the spans.
    void StartRow(int64_t y0) {
        if (y0 == row_ + 1) {
            const int y = int(y0 + n_ - 1);
            for (int64_t x = 0; x < stride_; ++x) rowCells_[size_t(x)] = Cell{KeyOf(x, y), int(x), y};
            SortRow();
            const int gone = int(y0 - 1);
            size_t out = 0, r = 0;
            const size_t rows = rowCells_.size();
            for (const Cell& c : cells_) {
                if (c.y == gone) continue;
                while (r < rows && Before(rowCells_[r], c)) merged_[out++] = rowCells_[r++];
                merged_[out++] = c;
            }
            while (r < rows) merged_[out++] = rowCells_[r++];
            cells_.swap(merged_);
        } else {
            size_t i = 0;
            for (int64_t y = y0; y < y0 + n_; ++y)
                for (int64_t x = 0; x < stride_; ++x) cells_[i++] = Cell{KeyOf(x, y), int(x), int(y)};
            std::sort(cells_.begin(), cells_.end(), [this](const Cell& a, const Cell& b) { return Before(a, b); });
        }
        row_ = y0;
        std::fill(fill_.begin(), fill_.end(), uint32_t(0));
        for (const Cell& c : cells_) {
            const int64_t k = spanOf_[size_t(c.x)];
            const int64_t j = c.y - y0;
            if (k < spans_) Deal(k, c, j * 2 * n_ + (c.x - k * n_));
            if (k > 0 && k - 1 < spans_) Deal(k - 1, c, j * 2 * n_ + (c.x - (k - 1) * n_));
        }
    }
    // The window at column 0 of the row.
    void Begin() { Enter(0); }
    // Moves the window from column x0 one column right.
    void Step(int64_t x0) {
        if (spanOf_[size_t(x0 + 1)] != current_) {
            Enter(x0 + 1);
            return;
        }
        const int64_t in = x0 + n_ - current_ * n_, out = x0 - current_ * n_;
        const uint32_t* rank = rank_.data() + current_ * spanCells_;
        for (int64_t j = 0; j < n_; ++j) {
            const uint32_t leave = rank[j * 2 * n_ + out], enter = rank[j * 2 * n_ + in];
            bits_[leave >> 6] &= ~(uint64_t(1) << (leave & 63));
            bits_[enter >> 6] |= uint64_t(1) << (enter & 63);
        }
    }
    void Extremes(WindowExtremes<T>& e) const {
        const Position* cells = span_.data() + current_ * spanCells_;
        size_t k = 0;
        for (size_t w = 0; k < size_t(n_); ++w)
            for (uint64_t bits = bits_[w]; bits && k < size_t(n_); bits &= bits - 1, ++k) {
                const Position& c = cells[(w << 6) | size_t(std::countr_zero(bits))];
                e.lowX[k] = c.x;
                e.lowY[k] = c.y;
            }
        k = 0;
        for (size_t w = bits_.size(); k < size_t(n_);) {
            --w;
            for (uint64_t bits = bits_[w]; bits && k < size_t(n_); ++k) {
                const int b = 63 - std::countl_zero(bits);
                bits &= ~(uint64_t(1) << b);
                const Position& c = cells[(w << 6) | size_t(b)];
                e.highX[k] = c.x;
                e.highY[k] = c.y;
            }
        }
        e.first = p_[int64_t(e.lowY[0]) * stride_ + e.lowX[0]];
        e.last = p_[int64_t(e.highY[0]) * stride_ + e.highX[0]];
    }

private:
    struct Cell {
        Key key;
        int x, y;
    };
    struct Position {
        int x, y;
    };
    Key KeyOf(int64_t x, int64_t y) const { return texture_detail::KeyOf(p_[y * stride_ + x]); }
    // Among equal values: the first n columns row by row, then the later ones column by column.
    uint64_t Place(const Cell& c) const {
        return c.x < n_ ? uint64_t(c.y) * uint64_t(n_) + uint64_t(c.x)
                        : uint64_t(frameHeight_ * n_) + uint64_t(c.x - n_) * uint64_t(frameHeight_) + uint64_t(c.y);
    }
    bool Before(const Cell& a, const Cell& b) const {
        return a.key < b.key || (a.key == b.key && Place(a) < Place(b));
    }
    // Within one row the place follows the column: a stable radix sort of the row's cells by key.
    void SortRow() { SortByKeyBytes(rowCells_, rowScratch_); }
    // Appends the cell to span k, whose rank table has it at (row, column within the span) = at.
    void Deal(int64_t k, const Cell& c, int64_t at) {
        const uint32_t r = fill_[size_t(k)]++;
        span_[size_t(k * spanCells_ + r)] = Position{c.x, c.y};
        rank_[size_t(k * spanCells_ + at)] = r;
    }
    // The window whose first column is x0, as bits over its span's ranks.
    void Enter(int64_t x0) {
        current_ = spanOf_[size_t(x0)];
        std::fill(bits_.begin(), bits_.end(), uint64_t(0));
        const uint32_t* rank = rank_.data() + current_ * spanCells_;
        for (int64_t j = 0; j < n_; ++j)
            for (int64_t x = x0 - current_ * n_; x < x0 - current_ * n_ + n_; ++x) {
                const uint32_t r = rank[j * 2 * n_ + x];
                bits_[r >> 6] |= uint64_t(1) << (r & 63);
            }
    }

    const T* p_;
    int64_t stride_, frameHeight_;
    int n_;
    int64_t spans_, spanCells_;
    int64_t row_ = -2, current_ = 0;
    std::vector<Cell> cells_, merged_, rowCells_, rowScratch_;
    std::vector<int> spanOf_;
    std::vector<uint32_t> fill_;
    std::vector<Position> span_;
    std::vector<uint32_t> rank_;
    std::vector<uint64_t> bits_;
};

struct LineFit {
    double slope = 0, intercept = 0, r2 = 0;
};

// Mean x and y of the n lowest entries (lowest) or the n highest, summed in set order.
template <class T>
void WindowMeanPosition(const WindowExtremes<T>& e, int n, bool lowest, double& mx, double& my) {
    double sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        const size_t k = size_t(lowest ? i : n - 1 - i);
        sx += double((lowest ? e.lowX : e.highX)[k]);
        sy += double((lowest ? e.lowY : e.highY)[k]);
    }
    mx = sx / n;
    my = sy / n;
}

// The line y = slope x + intercept through the positions of the n lowest (from the first forwards)
// or n highest entries (from the last backwards).
template <class T>
LineFit WindowLineFit(const WindowExtremes<T>& e, int n, bool lowest) {
    double mx, my;
    WindowMeanPosition(e, n, lowest, mx, my);
    const int* xs = (lowest ? e.lowX : e.highX).data();
    const int* ys = (lowest ? e.lowY : e.highY).data();
    double sxx = 0, sxy = 0, syy = 0;
    for (int k = 0; k < n; ++k) {
        const double dx = double(xs[k]) - mx, dy = double(ys[k]) - my;
        sxx += dx * dx;
        sxy += dy * dx;
        syy += dy * dy;
    }
    LineFit fit;
    if (sxx == 0) return fit;
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    if (syy == 0) {
        fit.r2 = 1;
        return fit;
    }
    double residual = 0;
    for (int k = 0; k < n; ++k) {
        const double r = double(ys[k]) - (double(xs[k]) * fit.slope + fit.intercept);
        residual += r * r;
    }
    fit.r2 = 1 - residual / syy;
    return fit;
}

// r2 of both fits, the window's range and the absolute cosine between the two lines, multiplied.
template <class T>
double DirectionalityMeasure(const WindowExtremes<T>& e, int n) {
    const double d = double(e.last) - double(e.first);
    const LineFit lo = WindowLineFit(e, n, true), hi = WindowLineFit(e, n, false);
    double c = 1;
    if (hi.slope - lo.slope != 0) {
        const double t = (hi.slope - lo.slope) / (hi.slope * lo.slope + 1);
        c = std::sqrt(1 / (t * t + 1));
    }
    return hi.r2 * lo.r2 * d * c;
}

// max - min of the elements, both handed back; the first element starts both.
template <class T>
T ImageValueRange(const T* pixels, int64_t count, T& maximum, T& minimum) {
    maximum = minimum = pixels[0];
    for (int64_t i = 1; i < count; ++i) {
        if (pixels[i] > maximum) maximum = pixels[i];
        if (pixels[i] < minimum) minimum = pixels[i];
    }
    return T(maximum - minimum);
}

namespace texture_detail {

// The output of a measure M over the image range R.
template <class T>
T Output(double m, double range) {
    if (range == 0) return T(0);
    if constexpr (std::is_same_v<T, double>) return m / range;
    else if constexpr (std::is_same_v<T, float>) return float(m / range);
    else {
        constexpr double top = double(T(~T(0)));
        const double v = std::trunc(m * top / range);
        // Rounding can leave the range a hair; a conversion must stay inside it.
        if (!(v > 0)) return T(0);
        return v >= top ? T(~T(0)) : T(v);
    }
}

}  // namespace texture_detail

// 3012 for n < 0, 3014 for 0, 3010 for an even n, 2770 above half the width, 2772 above half the
// height; 3032, before anything is written, for a floating plane holding a NaN; the padded copy's
// memory status of the element type (410, 420, 422, 436, 433).
template <class T>
int TextureDirectionalityKernel(const T* source, int height, int width, T* destination, int n) {
    if (n < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (n == 0) return ST_KERNEL_REFUSED_3014;
    if (n % 2 == 0) return ST_MEDIAN_KERNEL_EVEN;
    if (n > width / 2) return ST_KERNEL_TOO_WIDE;
    if (n > height / 2) return ST_KERNEL_TOO_HIGH;
    const int64_t W = width, H = height, PW = W + n - 1, PH = H + n - 1;
    // A NaN has no place in a window ordered by value, so no window holding one could move on.
    if constexpr (std::is_floating_point_v<T>) {
        bool nan = false;
        for (int64_t i = 0; i < W * H; ++i) nan |= source[i] != source[i];
        if (nan) return ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED;
    }
    double range;
    {
        T maximum, minimum;
        const T r = ImageValueRange(source, W * H, maximum, minimum);
        range = double(r);
    }
    const ImageMemory<T> padded(static_cast<T*>(TryAllocateImageMemory(size_t(PW * PH) * sizeof(T))));
    if (!padded) return BufferMemoryStatus<T>();
    int status = CopyBlock(source, height, width, 0, 0, height, width, padded.get(), int(PH), int(PW), n / 2, n / 2);
    if (!status) status = MirrorBorder(source, height, width, padded.get(), int(PH), int(PW));
    if (status) return status;
    // Each thread's window set grows with the window size times the frame's width.
    const int64_t sets = std::max<int64_t>(1, std::min<int64_t>(ozo::ThreadLimit(), H / 4));
    if (!WorkingMemoryAvailable(uint64_t(sets) * WindowSet<T>::Bytes(n, PW, width))) return ST_NO_MEMORY;
    try {
        ozo::ParallelRows(H, 4, [&](int64_t begin, int64_t end) {
            WindowSet<T> set(padded.get(), PW, PH, n, width);
            WindowExtremes<T> extremes(n);
            auto output = [&] {
                set.Extremes(extremes);
                return texture_detail::Output<T>(DirectionalityMeasure(extremes, n), range);
            };
            for (int64_t y0 = begin; y0 < end; ++y0) {
                set.StartRow(y0);
                set.Begin();
                T* out = destination + y0 * W;
                out[0] = output();
                for (int64_t x0 = 0; x0 + 1 < W; ++x0) {
                    set.Step(x0);
                    out[x0 + 1] = output();
                }
            }
        });
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    return 0;
}

// Compiled once, in texture_directionality.cpp, for the pixel types' elements.
extern template int TextureDirectionalityKernel<uint8_t>(const uint8_t*, int, int, uint8_t*, int);
extern template int TextureDirectionalityKernel<uint16_t>(const uint16_t*, int, int, uint16_t*, int);
extern template int TextureDirectionalityKernel<uint32_t>(const uint32_t*, int, int, uint32_t*, int);
extern template int TextureDirectionalityKernel<float>(const float*, int, int, float*, int);
extern template int TextureDirectionalityKernel<double>(const double*, int, int, double*, int);

}  // namespace OZOengine
