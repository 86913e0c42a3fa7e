#pragma once
// Grey dilation and erosion over a mask with element values, on an edge-replicated frame.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/flat_extreme.h"
#include "engine/kernels/replicate_border.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace grey_detail {

// Where a sum or difference of a pixel and an element value is formed: wide enough that it never
// wraps, so that saturation is a clip at the end.
template <class T>
using Wide = std::conditional_t<std::is_floating_point_v<T>, double,
                                std::conditional_t<sizeof(T) <= 2, uint32_t, uint64_t>>;

template <class T, bool Dilate>
inline Wide<T> Combine(T p, T v) {
    using W = Wide<T>;
    if constexpr (std::is_floating_point_v<T>) {
        return Dilate ? W(p) + W(v) : W(p) - W(v);
    } else if constexpr (Dilate) {
        const W s = W(p) + W(v);
        if constexpr (sizeof(T) == 4) return std::min<W>(s, 0xFFFFFFFFu);
        else return s;
    } else {
        return v > p ? W(0) : W(p) - W(v);
    }
}

template <class T>
inline T Store(Wide<T> a) {
    if constexpr (std::is_floating_point_v<T>) return T(a);
    else return T(std::min<Wide<T>>(a, std::numeric_limits<T>::max()));
}

template <bool Dilate, class A>
inline A Pick(A a, A b) {
    if constexpr (Dilate) return a < b ? b : a;
    else return b < a ? b : a;
}

// Size tests shared by both kernels; 0 when the kernel may run.
inline int SizeStatus(int height, int width, int kh, int kw) {
    if (kh < 0 || kw < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (kw == 0) return ST_KERNEL_WIDTH_ZERO;
    if (kh == 0) return ST_KERNEL_HEIGHT_ZERO;
    if (kh == 1 && kw == 1) return ST_KERNEL_REFUSED_3005;
    if (kw > width) return ST_KERNEL_TOO_WIDE;
    if (kh > height) return ST_KERNEL_TOO_HIGH;
    return 0;
}

// One listed cell: its row and column from the grid origin in the framed copy, and its value.
template <class T>
struct Cell {
    int dy, dx;
    T value;
};

template <class T, bool Dilate>
void Combine2(const T* grid, int64_t gridCols, int code, int height, int width, T* destination) {
    const int64_t h = height, w = width;
    ozo::ParallelRowsShared(h, 64, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const T* a = grid + y * gridCols;
            const T* b = a + gridCols;
            T* out = destination + y * w;
            switch (code) {
            case 0: std::copy(a, a + w, out); break;
            case 1: for (int64_t x = 0; x < w; ++x) out[x] = Pick<Dilate>(a[x], b[x]); break;
            case 2: for (int64_t x = 0; x < w; ++x) out[x] = Pick<Dilate>(a[x], a[x + 1]); break;
            default:
                for (int64_t x = 0; x < w; ++x)
                    out[x] = Pick<Dilate>(Pick<Dilate>(a[x], a[x + 1]), Pick<Dilate>(b[x], b[x + 1]));
            }
        }
    });
}

// Runs: flat masks may take the running extremes (off only to compare with the cell-list path).
template <class T, bool Dilate, bool Runs = true>
int GreyMorphKernel(const T* source, int height, int width, T* destination, const T* values, const uint8_t* mask,
                    int kh, int kw) {
    if (const int status = SizeStatus(height, width, kh, kw)) return status;
    const int64_t pixels = int64_t(height) * width;
    const int64_t cells = int64_t(kh) * kw;

    // Listed cells as (row, column) from the grid origin, in mask order; the dilation reads the mask
    // point-reflected and takes the value of the reflected cell, so V is laid unreflected.
    std::vector<Cell<T>> list;
    for (int64_t k = 0; k < cells; ++k) {
        if (mask[k] != 1) continue;
        const int r = int(k / kw), c = int(k % kw);
        Cell<T> cell{};
        if (Dilate) {
            cell.dy = kh / 2 - r;
            cell.dx = kw / 2 - c;
            cell.value = values[(int64_t(kh) - 1 - r) * kw + (kw - 1 - c)];
        } else {
            cell.dy = r - (kh - 1) / 2;
            cell.dx = c - (kw - 1) / 2;
            cell.value = values[k];
        }
        list.push_back(cell);
    }
    const int n = int(list.size());
    if (n == 0) {
        // Nothing to take the extreme of: the empty maximum is the type's lowest value, the empty
        // minimum its highest.
        std::fill(destination, destination + pixels,
                  Dilate ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max());
        return 0;
    }

    bool flat = true;
    for (const Cell<T>& cell : list) flat = flat && cell.value == T(0);
    // A flat mask is the extreme over runs along rows, whatever the order the extremes are taken in,
    // unless NaN or -0.0 make the order show.
    if (Runs && flat && !HasOrderDependentValues(source, pixels)) {
        FlatRunExtreme<T, Dilate>(source, height, width, destination, FlatWindowRuns(mask, kh, kw, Dilate));
        return 0;
    }

    const bool evenH = kh % 2 == 0, evenW = kw % 2 == 0;
    const int code = (evenH ? 1 : 0) + (evenW ? 2 : 0);
    const int gridRows = height + (evenH ? 1 : 0), gridCols = width + (evenW ? 1 : 0);
    const int top = kh / 2, left = kw / 2;
    const int framedHeight = height + 2 * top + (evenH ? 1 : 0), framedWidth = width + 2 * left + (evenW ? 1 : 0);
    std::vector<T> framed(size_t(framedHeight) * size_t(framedWidth));
    int status = CopyBlock(source, height, width, 0, 0, height, width, framed.data(), framedHeight, framedWidth, top, left);
    if (status != 0) return status;
    status = ReplicateBorderPad(source, height, width, framedHeight, framedWidth, top, left, framed.data());
    if (status != 0) return status;
    const int originRow = top - (evenH ? 1 : 0), originCol = left - (evenW ? 1 : 0);
    const int64_t fw = framedWidth;

    // A flat mask of ones separates into a column pass and a row pass.
    const bool rectangle = flat && n == cells;

    const bool direct = code == 0;
    std::vector<T> grid(direct ? 0 : size_t(gridRows) * size_t(gridCols));
    T* out = direct ? destination : grid.data();

    // Everything the row loop reads is copied into locals: byte stores may alias any captured
    // reference, which would keep the compiler from vectorising the inner loops.
    const Cell<T>* cellList = list.data();
    const T* framedData = framed.data();
    const int64_t cols = gridCols;
    const int khLocal = kh, kwLocal = kw;
    ozo::ParallelRowsShared(gridRows, 8, [=](int64_t first, int64_t last) {
        using W = Wide<T>;
        std::vector<W> accBuffer(flat ? 0 : size_t(cols));
        std::vector<T> columnBuffer(rectangle ? size_t(fw) : 0);
        W* acc = accBuffer.data();
        T* column = columnBuffer.data();
        for (int64_t r = first; r < last; ++r) {
            T* row = out + r * cols;
            const T* base = framedData + (r + originRow) * fw + originCol;
            if (rectangle) {
                // From the rectangle's top-left cell, which the dilation lists last.
                const int dy0 = std::min(cellList[0].dy, cellList[n - 1].dy);
                const int dx0 = std::min(cellList[0].dx, cellList[n - 1].dx);
                const T* c0 = base + dy0 * fw + dx0;
                const int64_t span = cols + kwLocal - 1;
                for (int64_t x = 0; x < span; ++x) column[x] = c0[x];
                for (int i = 1; i < khLocal; ++i) {
                    const T* ci = c0 + i * fw;
                    for (int64_t x = 0; x < span; ++x) column[x] = Pick<Dilate>(column[x], ci[x]);
                }
                for (int64_t x = 0; x < cols; ++x) row[x] = column[x];
                for (int j = 1; j < kwLocal; ++j) {
                    const T* cj = column + j;
                    for (int64_t x = 0; x < cols; ++x) row[x] = Pick<Dilate>(row[x], cj[x]);
                }
            } else if (flat) {
                const T* c0 = base + cellList[0].dy * fw + cellList[0].dx;
                for (int64_t x = 0; x < cols; ++x) row[x] = c0[x];
                for (int k = 1; k < n; ++k) {
                    const T* ck = base + cellList[k].dy * fw + cellList[k].dx;
                    for (int64_t x = 0; x < cols; ++x) row[x] = Pick<Dilate>(row[x], ck[x]);
                }
            } else {
                for (int k = 0; k < n; ++k) {
                    const T* ck = base + cellList[k].dy * fw + cellList[k].dx;
                    const T v = cellList[k].value;
                    if (k == 0) {
                        for (int64_t x = 0; x < cols; ++x) acc[x] = Combine<T, Dilate>(ck[x], v);
                    } else {
                        for (int64_t x = 0; x < cols; ++x) acc[x] = Pick<Dilate>(acc[x], Combine<T, Dilate>(ck[x], v));
                    }
                }
                for (int64_t x = 0; x < cols; ++x) row[x] = Store<T>(acc[x]);
            }
        }
    });
    if (!direct) Combine2<T, Dilate>(grid.data(), gridCols, code, height, width, destination);
    return 0;
}

}  // namespace grey_detail

// Compiled once, in grey_morphology.cpp, for the pixel types' elements.
extern template int grey_detail::GreyMorphKernel<uint8_t, true, true>(const uint8_t*, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint8_t, false, true>(const uint8_t*, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint8_t, true, false>(const uint8_t*, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint8_t, false, false>(const uint8_t*, int, int, uint8_t*, const uint8_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint16_t, true, true>(const uint16_t*, int, int, uint16_t*, const uint16_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint16_t, false, true>(const uint16_t*, int, int, uint16_t*, const uint16_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint16_t, true, false>(const uint16_t*, int, int, uint16_t*, const uint16_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint16_t, false, false>(const uint16_t*, int, int, uint16_t*, const uint16_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint32_t, true, true>(const uint32_t*, int, int, uint32_t*, const uint32_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint32_t, false, true>(const uint32_t*, int, int, uint32_t*, const uint32_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint32_t, true, false>(const uint32_t*, int, int, uint32_t*, const uint32_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<uint32_t, false, false>(const uint32_t*, int, int, uint32_t*, const uint32_t*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<float, true, true>(const float*, int, int, float*, const float*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<float, false, true>(const float*, int, int, float*, const float*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<float, true, false>(const float*, int, int, float*, const float*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<float, false, false>(const float*, int, int, float*, const float*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<double, true, true>(const double*, int, int, double*, const double*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<double, false, true>(const double*, int, int, double*, const double*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<double, true, false>(const double*, int, int, double*, const double*, const uint8_t*, int, int);
extern template int grey_detail::GreyMorphKernel<double, false, false>(const double*, int, int, double*, const double*, const uint8_t*, int, int);

// Maximum over the point-reflected mask of pixel + element value (the values laid unreflected), on
// the edge-replicated image; even sizes combine both middle origins. Integer sums saturate at the
// type's top; floating sums are formed in double. Source and destination may be one buffer.
template <class T>
int GreyDilateKernel(const T* source, int height, int width, T* destination, const T* values, const uint8_t* mask,
                     int kh, int kw) {
    return grey_detail::GreyMorphKernel<T, true>(source, height, width, destination, values, mask, kh, kw);
}

// Minimum over the mask laid unreflected of pixel - element value (integers stop at 0).
template <class T>
int GreyErodeKernel(const T* source, int height, int width, T* destination, const T* values, const uint8_t* mask,
                    int kh, int kw) {
    return grey_detail::GreyMorphKernel<T, false>(source, height, width, destination, values, mask, kh, kw);
}

template <class T>
int GreyDilateRectKernel(const T* source, int height, int width, T* destination, const T* values, int kh, int kw) {
    if (const int status = grey_detail::SizeStatus(height, width, kh, kw)) return status;
    const std::vector<uint8_t> ones(size_t(kh) * size_t(kw), 1);
    return GreyDilateKernel(source, height, width, destination, values, ones.data(), kh, kw);
}

template <class T>
int GreyErodeRectKernel(const T* source, int height, int width, T* destination, const T* values, int kh, int kw) {
    if (const int status = grey_detail::SizeStatus(height, width, kh, kw)) return status;
    const std::vector<uint8_t> ones(size_t(kh) * size_t(kw), 1);
    return GreyErodeKernel(source, height, width, destination, values, ones.data(), kh, kw);
}

// The mask with cell k moved to cell KH x KW - 1 - k.
inline std::vector<uint8_t> PointReflectedMask(const uint8_t* mask, int kh, int kw) {
    const int64_t cells = int64_t(kh) * kw;
    std::vector<uint8_t> reflected(static_cast<size_t>(cells));
    for (int64_t k = 0; k < cells; ++k) reflected[size_t(k)] = mask[cells - 1 - k];
    return reflected;
}

// Erosion, then dilation over the point-reflected mask: the dilation is handed the mask itself,
// which it reads reflected, so both steps lay the same cells and the result is an opening.
template <class T>
int GreyOpenKernel(const T* source, int height, int width, T* destination, const T* values, const uint8_t* mask,
                   int kh, int kw) {
    const int status = GreyErodeKernel(source, height, width, destination, values, mask, kh, kw);
    if (status != 0) return status;
    return GreyDilateKernel(destination, height, width, destination, values, mask, kh, kw);
}

template <class T>
int GreyCloseKernel(const T* source, int height, int width, T* destination, const T* values, const uint8_t* mask,
                    int kh, int kw) {
    const int status = GreyDilateKernel(source, height, width, destination, values, mask, kh, kw);
    if (status != 0) return status;
    return GreyErodeKernel(destination, height, width, destination, values, mask, kh, kw);
}

}  // namespace OZOengine
