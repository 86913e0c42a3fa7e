#pragma once
// Texture directionality: how well the n darkest and the n brightest cells of each n x n window line
// up along two parallel lines. Each row keeps its window sorted by value as it slides right, equal
// values in the order they came in (that order decides which cells count as darkest and
// brightest). Rows are independent and run in parallel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/blocks.h"
#include "platform/parallel.h"

namespace OZOengine {

// The window's cells sorted by value, equal values in the order they came in, kept as three
// arrays (values, x, y) so that finding a place is a count the compiler can vectorise.
template <class T>
class WindowSet {
public:
    void Reserve(size_t n) {
        value_.reserve(n);
        x_.reserve(n);
        y_.reserve(n);
    }
    void Clear() {
        value_.clear();
        x_.clear();
        y_.clear();
    }
    // After every entry of equal value.
    void Insert(T value, int x, int y) {
        const size_t at = CountNotAbove(value);
        value_.insert(value_.begin() + int64_t(at), value);
        x_.insert(x_.begin() + int64_t(at), x);
        y_.insert(y_.begin() + int64_t(at), y);
    }
    // Takes out the entry at (x, y) and puts the new one in, shifting only the entries between the
    // two places.
    void Replace(T value, int x, int y, T newValue, int newX, int newY) {
        // One pass counts both places: below the old value, and not above the new one.
        uint32_t below = 0, notAbove = 0;
        const T* v = value_.data();
        for (size_t i = 0, n = value_.size(); i < n; ++i) {
            below += v[i] < value ? 1u : 0u;
            notAbove += v[i] <= newValue ? 1u : 0u;
        }
        const size_t from = Find(below, x, y);
        size_t to = notAbove;
        if (to > from) {
            --to;  // its place once the old entry is out
            Shift(from + 1, to + 1, from);
        } else {
            ShiftUp(to, from);
        }
        value_[to] = newValue;
        x_[to] = newX;
        y_[to] = newY;
    }
    size_t Size() const { return value_.size(); }
    T Value(size_t i) const { return value_[i]; }
    const int* X() const { return x_.data(); }
    const int* Y() const { return y_.data(); }

private:
    // The upper bound of the value: how many entries are not above it.
    size_t CountNotAbove(T value) const {
        size_t count = 0;
        const T* v = value_.data();
        for (size_t i = 0, n = value_.size(); i < n; ++i) count += v[i] <= value ? 1 : 0;
        return count;
    }
    // From the first entry not below the leaving value forward to its place; a value that orders
    // with nothing (NaN) is found by a plain search.
    size_t Find(size_t below, int x, int y) const {
        size_t i = below;
        for (; i < value_.size(); ++i)
            if (x_[i] == x && y_[i] == y) return i;
        for (i = 0; x_[i] != x || y_[i] != y; ++i) {
        }
        return i;
    }
    void Shift(size_t first, size_t last, size_t to) {
        std::move(value_.begin() + int64_t(first), value_.begin() + int64_t(last), value_.begin() + int64_t(to));
        std::move(x_.begin() + int64_t(first), x_.begin() + int64_t(last), x_.begin() + int64_t(to));
        std::move(y_.begin() + int64_t(first), y_.begin() + int64_t(last), y_.begin() + int64_t(to));
    }
    void ShiftUp(size_t first, size_t last) {
        std::move_backward(value_.begin() + int64_t(first), value_.begin() + int64_t(last), value_.begin() + int64_t(last + 1));
        std::move_backward(x_.begin() + int64_t(first), x_.begin() + int64_t(last), x_.begin() + int64_t(last + 1));
        std::move_backward(y_.begin() + int64_t(first), y_.begin() + int64_t(last), y_.begin() + int64_t(last + 1));
    }
    std::vector<T> value_;
    std::vector<int> x_, y_;
};

struct LineFit {
    double slope = 0, intercept = 0, r2 = 0;
};

// Mean x and y of the n lowest entries (lowest) or the n highest.
template <class T>
void WindowMeanPosition(const WindowSet<T>& set, int n, bool lowest, double& mx, double& my) {
    const int* xs = set.X();
    const int* ys = set.Y();
    const size_t first = lowest ? 0 : set.Size() - size_t(n);
    double sx = 0, sy = 0;
    for (size_t i = first; i < first + size_t(n); ++i) {
        sx += double(xs[i]);
        sy += double(ys[i]);
    }
    mx = sx / n;
    my = sy / n;
}

// The line y = slope x + intercept through the positions of the n lowest (from the first forwards)
// or n highest entries (from the last backwards).
template <class T>
LineFit WindowLineFit(const WindowSet<T>& set, int n, bool lowest) {
    double mx, my;
    WindowMeanPosition(set, n, lowest, mx, my);
    const int* xs = set.X();
    const int* ys = set.Y();
    const int64_t start = lowest ? 0 : int64_t(set.Size()) - 1, step = lowest ? 1 : -1;
    double sxx = 0, sxy = 0, syy = 0;
    for (int64_t i = start, k = 0; k < n; ++k, i += step) {
        const double dx = double(xs[i]) - mx, dy = double(ys[i]) - my;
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
    for (int64_t i = start, k = 0; k < n; ++k, i += step) {
        const double e = double(ys[i]) - (double(xs[i]) * fit.slope + fit.intercept);
        residual += e * e;
    }
    fit.r2 = 1 - residual / syy;
    return fit;
}

// r2 of both fits, the window's range and the absolute cosine between the two lines, multiplied.
template <class T>
double DirectionalityMeasure(const WindowSet<T>& set, int n) {
    const double d = double(set.Value(set.Size() - 1)) - double(set.Value(0));
    const LineFit lo = WindowLineFit(set, n, true), hi = WindowLineFit(set, n, false);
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

template <class T>
constexpr int MemoryStatus() {
    if constexpr (std::is_same_v<T, uint8_t>) return ST_NO_MEMORY_BYTES;
    else if constexpr (std::is_same_v<T, uint16_t>) return ST_NO_MEMORY_16BIT;
    else if constexpr (std::is_same_v<T, uint32_t>) return ST_NO_MEMORY_32BIT;
    else if constexpr (std::is_same_v<T, float>) return ST_NO_MEMORY_FLOATS;
    else return ST_NO_MEMORY_DOUBLES;
}

}  // namespace texture_detail

// 3012 for n < 0, 3014 for 0, 3010 for an even n, 2770 above half the width, 2772 above half the
// height; the padded copy's memory status of the element type (410, 420, 422, 436, 433).
template <class T>
int TextureDirectionalityKernel(const T* source, int height, int width, T* destination, int n) {
    if (n < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (n == 0) return ST_KERNEL_REFUSED_3014;
    if (n % 2 == 0) return ST_MEDIAN_KERNEL_EVEN;
    if (n > width / 2) return ST_KERNEL_TOO_WIDE;
    if (n > height / 2) return ST_KERNEL_TOO_HIGH;
    const int64_t W = width, H = height, PW = W + n - 1, PH = H + n - 1;
    double range;
    {
        T maximum, minimum;
        const T r = ImageValueRange(source, W * H, maximum, minimum);
        range = double(r);
    }
    const ImageMemory<T> padded(static_cast<T*>(TryAllocateImageMemory(size_t(PW * PH) * sizeof(T))));
    if (!padded) return texture_detail::MemoryStatus<T>();
    int status = CopyBlock(source, height, width, 0, 0, height, width, padded.get(), int(PH), int(PW), n / 2, n / 2);
    if (!status) status = MirrorBorder(source, height, width, padded.get(), int(PH), int(PW));
    if (status) return status;
    try {
        ozo::ParallelRows(H, 4, [&](int64_t begin, int64_t end) {
            WindowSet<T> set;
            set.Reserve(size_t(n) * size_t(n));
            for (int64_t y0 = begin; y0 < end; ++y0) {
                set.Clear();
                for (int j = 0; j < n; ++j) {
                    const T* row = padded.get() + (y0 + j) * PW;
                    for (int k = 0; k < n; ++k) set.Insert(row[k], k, int(y0 + j));
                }
                T* out = destination + y0 * W;
                out[0] = texture_detail::Output<T>(DirectionalityMeasure(set, n), range);
                for (int64_t x0 = 0; x0 + 1 < W; ++x0) {
                    for (int j = 0; j < n; ++j) {
                        const T* row = padded.get() + (y0 + j) * PW;
                        const int y = int(y0 + j);
                        set.Replace(row[x0], int(x0), y, row[x0 + n], int(x0 + n), y);
                    }
                    out[x0 + 1] = texture_detail::Output<T>(DirectionalityMeasure(set, n), range);
                }
            }
        });
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    return 0;
}

}  // namespace OZOengine
