#pragma once
// Automatic crop: the rectangle of bright content inside a dark border, from four brightness profiles
// (upper and lower half of every column, left and right half of every row), each smoothed,
// differentiated and searched for its rising and falling edge; and the crop mask refined from it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/filters/edge_filters.h"
#include "engine/filters/geometry.h"
#include "engine/filters/median_rows.h"
#include "engine/kernels/sums.h"
#include "engine/segmentation/crop_refine.h"
#include "engine/statistics/masked_statistics.h"
#include "platform/parallel.h"

namespace OZOengine {

// Bounds in the order the crop answers them; inclusive on both ends.
struct CropBounds {
    uint32_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

// Three-point mean, then the forward difference in place; the last value repeats. Profiles under 2
// values are left alone; a profile of 2 has no inner mean and gets a flat slope.
inline void SmoothedProfileSlope(const double* p, double* s, int n) {
    if (n < 2) return;
    if (n == 2) {
        s[0] = s[1] = 0.0;
        return;
    }
    for (int k = 1; k <= n - 2; ++k) s[k] = (p[k - 1] + p[k] + p[k + 1]) / 3;
    s[n - 1] = s[n - 2];
    s[0] = s[1];
    for (int k = 0; k <= n - 2; ++k) s[k] = s[k + 1] - s[k];
    s[n - 1] = s[n - 2];
}

// The index just after the first local maximum reached from the first value above (M - t) / 5;
// 0 when there is none.
inline int FirstRisePeak(double maximum, const double* v, double tolerance, int count) {
    const double threshold = (maximum - tolerance) / 5;
    int i = 0;
    while (i < count && !(v[i] > threshold)) ++i;
    for (int j = std::max(i, 1); j < count; ++j)
        if (v[j - 1] > v[j]) return j;
    return 0;
}

// First and last content element of a profile from its slope. Profiles under 8 values leave no room
// for the three-value border on each side: they have no border, 0 and n - 1.
inline int FindProfileEdges(const double* d, int& firstEdge, int& lastEdge, int n) {
    if (n < 8) {
        firstEdge = 0;
        lastEdge = n > 0 ? n - 1 : 0;
        return 0;
    }
    const int half = n / 2;
    const double t1 = std::fabs(0.25 * (d[0] + d[1] + d[2]));
    const double m1 = MaxOfArray(d + 3, half - 3);
    const int k1 = FirstRisePeak(m1, d + 3, t1, n - 3);
    std::vector<double> r;
    try {
        r.resize(size_t(half - 3));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    for (int k = 0; k <= half - 4; ++k) r[size_t(k)] = -d[n - 4 - k];
    const double t2 = std::fabs(0.25 * (d[n - 4] + d[n - 3] + d[n - 2]));
    const double m2 = MaxOfArray(r.data(), half - 3);
    const int k2 = FirstRisePeak(m2, r.data(), t2, half - 3);
    firstEdge = k1 + 3;
    lastEdge = n - 3 - k2;
    return 0;
}

namespace crop_detail {

// Edges of a profile, 0 or 408.
inline int ProfileEdges(const std::vector<double>& profile, int& first, int& last) {
    const int n = int(profile.size());
    std::vector<double> slope(profile.size());
    SmoothedProfileSlope(profile.data(), slope.data(), n);
    return FindProfileEdges(slope.data(), first, last, n);
}

}  // namespace crop_detail

// The crop rectangle of an h x w image: columns intersected, rows united. 0 or 408; bounds not yet
// found when a search fails keep their values. Sums are added in double in row order, per column
// for the column profiles.
template <class T>
int FindCropRectangleKernel(const T* pixels, int h, int w, uint32_t* firstRow, uint32_t* lastRow,
                            uint32_t* firstColumn, uint32_t* lastColumn) {
    try {
        const int64_t W = w;
        const int halfH = h / 2, halfW = w / 2;
        std::vector<double> up(size_t(std::max(w, 0)), 0.0), down(size_t(std::max(w, 0)), 0.0);
        // Column blocks in parallel; each column keeps its additions in row order.
        constexpr int64_t kColumnChunk = 512;
        ozo::ParallelFor(int64_t(0), (W + kColumnChunk - 1) / kColumnChunk, [&](int64_t block) {
            const int64_t a = block * kColumnChunk, b = std::min(W, a + kColumnChunk);
            for (int r = 0; r < 2 * halfH; ++r) {
                double* sums = r < halfH ? up.data() : down.data();
                const T* row = pixels + int64_t(r) * W;
                for (int64_t j = a; j < b; ++j) sums[j] += double(row[j]);
            }
        });
        int l1 = 0, r1 = 0, l2 = 0, r2 = 0;
        if (int s = crop_detail::ProfileEdges(up, l1, r1)) return s;
        if (int s = crop_detail::ProfileEdges(down, l2, r2)) return s;
        *firstColumn = uint32_t(std::max(l1, l2));
        *lastColumn = uint32_t(std::min(r1, r2));
        std::vector<double> left(size_t(std::max(h, 0)), 0.0), right(size_t(std::max(h, 0)), 0.0);
        ozo::ParallelRows(int64_t(h), 64, [&](int64_t a, int64_t b) {
            for (int64_t i = a; i < b; ++i) {
                const T* row = pixels + i * W;
                double p = 0.0, q = 0.0;
                for (int j = 0; j < halfW; ++j) p += double(row[j]);
                for (int j = halfW; j < 2 * halfW; ++j) q += double(row[j]);
                left[size_t(i)] = p;
                right[size_t(i)] = q;
            }
        });
        int t1 = 0, b1 = 0, t2 = 0, b2 = 0;
        if (int s = crop_detail::ProfileEdges(left, t1, b1)) return s;
        if (int s = crop_detail::ProfileEdges(right, t2, b2)) return s;
        *firstRow = uint32_t(std::min(t1, t2));
        *lastRow = uint32_t(std::max(b1, b2));
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

// The running-median window of the crop for an image w wide: w / 4, made odd by adding 1.
inline int CropMedianWindow(int w) {
    const int n = w / 4;
    return n % 2 == 0 ? n + 1 : n;
}

// Median along rows then along columns over the crop's window, into out (h x w).
template <class T>
int CropMedian(const T* source, int h, int w, T* out) {
    const int n = CropMedianWindow(w);
    if (int s = MedianRowsKernel(source, h, w, out, n)) return s;
    return MedianColumnsKernel(out, h, w, out, n);
}

// Byte mask of the rectangle, both bounds inclusive (compared unsigned).
inline void PaintRectangleMask(const CropBounds& b, int h, int w, uint8_t* mask) {
    for (int64_t i = 0; i < h; ++i)
        for (int64_t j = 0; j < w; ++j)
            mask[i * w + j] = uint32_t(i) >= b.firstRow && uint32_t(i) <= b.lastRow && uint32_t(j) >= b.firstColumn &&
                                      uint32_t(j) <= b.lastColumn
                                  ? 1
                                  : 0;
}

// Mean and standard deviation of the median image outside the rectangle.
template <class T>
void BorderStatistics(const T* m, int h, int w, const CropBounds& b, double& mean, double& sd) {
    const int64_t n = int64_t(h) * w;
    std::vector<uint8_t> outside(static_cast<size_t>(n));
    PaintRectangleMask(b, h, w, outside.data());
    for (auto& v : outside) v = uint8_t(1 - v);
    mean = MaskedMean(m, n, outside.data());
    sd = std::sqrt(MaskedVariance(m, n, outside.data()));
}

// Steps of the 16-bit refinement after its filtering, on the filtered image e (h x w): the row
// runs narrow the columns, the turned image's runs narrow the rows. 0 or 408.
template <class T>
int RefineCropRectangleOnMedian(const T* e, int h, int w, CropBounds& b) {
    double mean = 0.0, sd = 0.0;
    BorderStatistics(e, h, w, b, mean, sd);
    std::vector<CropRun> runs;
    if (int s = CropMaskRefine(e, h, w, mean, sd, b.firstColumn, b.lastColumn, b.firstRow, b.lastRow, runs)) return s;
    if (runs.empty()) return 0;
    int first = 0, end = 0, top = 0, bottom = 0;
    if (FitRectangleToRuns(runs, first, end, top, bottom)) {
        b.firstColumn = std::max(b.firstColumn, uint32_t(first));
        b.lastColumn = std::min(b.lastColumn, uint32_t(end));
    }
    std::vector<T> turned(size_t(int64_t(h) * w));
    RotateRight90Kernel(e, h, w, turned.data());
    std::vector<CropRun> columnRuns;
    const int64_t H = h;
    if (int s = CropMaskRefine(turned.data(), w, h, mean, sd, H - b.lastRow, H - b.firstRow, b.firstColumn,
                               b.lastColumn, columnRuns))
        return s;
    if (columnRuns.empty()) return 0;
    if (FitRectangleToRuns(columnRuns, first, end, top, bottom)) {
        b.firstRow = std::max(b.firstRow, uint32_t(H - end));
        b.lastRow = std::min(b.lastRow, uint32_t(H - first));
    }
    return 0;
}

// Undoes RotateRight90Kernel for a byte mask: the turned mask has w rows of h bytes; destination
// row i, column j comes from its row j, column h - 1 - i.
inline void RotateMaskBack90(const uint8_t* turned, int w, int h, uint8_t* destination) {
    for (int64_t i = 0; i < h; ++i)
        for (int64_t j = 0; j < w; ++j) destination[i * w + j] = turned[j * h + (h - 1 - i)];
}

// Paints runs into a zeroed rows x length mask, and every row strictly between two consecutive runs
// over [fillFirst, fillEnd).
inline void PaintRuns(const std::vector<CropRun>& runs, int rows, int length, int64_t fillFirst, int64_t fillEnd,
                      uint8_t* mask) {
    auto paint = [&](int64_t row, int64_t a, int64_t b) {
        if (row < 0 || row >= rows) return;
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, length);
        for (int64_t j = a; j < b; ++j) mask[row * length + j] = 1;
    };
    for (size_t k = 0; k < runs.size(); ++k) {
        paint(runs[k].row, runs[k].first, runs[k].end);
        if (k + 1 < runs.size())
            for (int64_t r = int64_t(runs[k].row) + 1; r < runs[k + 1].row; ++r) paint(r, fillFirst, fillEnd);
    }
}

// The crop mask of an h x w image from its median image m and its crop rectangle, into mask (0/1
// bytes). Too few runs in either pass (no more than one per hundred pixels) or a failing pass leave
// the rectangle; the answer is then the pass's status.
template <class T>
int CropMaskFromMedian(const T* m, int h, int w, const CropBounds& b, uint8_t* mask) {
    const int64_t n = int64_t(h) * w, H = h;
    double mean = 0.0, sd = 0.0;
    BorderStatistics(m, h, w, b, mean, sd);
    std::vector<CropRun> rowRuns;
    int s = CropMaskRefine(m, h, w, mean, sd, b.firstColumn, b.lastColumn, b.firstRow, b.lastRow, rowRuns);
    if (s != 0 || int64_t(rowRuns.size()) <= n / 100) {
        PaintRectangleMask(b, h, w, mask);
        return s;
    }
    std::vector<uint8_t> rowMask(size_t(n), 0);
    PaintRuns(rowRuns, h, w, b.firstColumn, b.lastColumn, rowMask.data());
    std::vector<T> turned(static_cast<size_t>(n));
    RotateRight90Kernel(m, h, w, turned.data());
    std::vector<CropRun> columnRuns;
    s = CropMaskRefine(turned.data(), w, h, mean, sd, H - b.lastRow, H - b.firstRow, b.firstColumn, b.lastColumn,
                       columnRuns);
    if (s != 0 || int64_t(columnRuns.size()) <= n / 100) {
        PaintRectangleMask(b, h, w, mask);
        return s;
    }
    std::vector<uint8_t> columnMask(size_t(n), 0);
    PaintRuns(columnRuns, w, h, H - b.lastRow, H - b.firstRow, columnMask.data());
    RotateMaskBack90(columnMask.data(), w, h, mask);
    for (int64_t i = 0; i < n; ++i) mask[i] &= rowMask[size_t(i)];
    return 0;
}

// The filtered image of the 16-bit refinement: the crop's double median, plus its Sobel gradient
// (saturated), filtered again. The median passes' statuses (3005, 2770, 408).
inline int CropRefinementImage16(const uint16_t* pixels, int h, int w, uint16_t* e) {
    const int64_t n = int64_t(h) * w;
    if (int s = CropMedian(pixels, h, w, e)) return s;
    std::vector<uint16_t> g(static_cast<size_t>(n));
    if (int s = SobelMagnitudeKernel(e, h, w, g.data())) return s;
    for (int64_t i = 0; i < n; ++i) e[i] = uint16_t(std::min<uint32_t>(uint32_t(e[i]) + g[size_t(i)], 65535u));
    return CropMedian(e, h, w, e);
}

}  // namespace OZOengine
