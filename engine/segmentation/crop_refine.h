#pragma once
// Row refinement inside a crop rectangle: every row of the rectangle is compared with the border's
// brightness and its gradient is followed to where the content really starts and ends. One run at
// most per row; the same code refines columns on an image turned a quarter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/kernels/sums.h"
#include "engine/statistics/image_statistics.h"

namespace OZOengine {

// Columns first .. end - 1 of one row; end <= first covers nothing.
struct CropRun {
    int32_t row = 0;
    int32_t first = 0;
    int32_t end = 0;
    bool operator==(const CropRun&) const = default;
};

// q[k] = v[k+1] - v[k-1] inside, half the neighbour's value at both ends. A row of two has no inner
// difference to halve, so it gets zeros rather than values never computed.
template <class T>
void RowCentralDifference(const T* v, double* q, int n) {
    if (n < 2) return;
    if (n == 2) {
        q[0] = q[1] = 0.0;
        return;
    }
    for (int k = 1; k <= n - 2; ++k) q[k] = double(v[k + 1]) - double(v[k - 1]);
    q[0] = q[1] / 2;
    q[n - 1] = q[n - 2] / 2;
}

// Runs of the rows first .. last - 1 of a rows x length image inside columns L .. R, against the
// border's mean and standard deviation. 0, or 408 when the derivative row cannot be had (runs empty).
// The runs are left untouched when the middle row is no brighter than mean + sd.
template <class T>
int CropMaskRefine(const T* image, int rows, int length, double mean, double sd, int64_t L, int64_t R, int64_t top,
                   int64_t bottom, std::vector<CropRun>& runs) {
    const int64_t c = R - L;
    const double tau = mean + sd;
    const int64_t len = length;
    if (rows < 1 || length < 1 || L < 0 || L >= len) return 0;
    const T* middle = image + int64_t(rows / 2) * len;
    if (tau > MeanOfArray(middle + L, c, false)) return 0;
    std::vector<double> q;
    try {
        q.resize(size_t(len));
        runs.clear();
    } catch (const std::bad_alloc&) {
        runs.clear();
        return ST_NO_MEMORY;
    }
    const int64_t last = std::min<int64_t>(bottom, rows);
    for (int64_t e = std::max<int64_t>(top, 0); e < last; ++e) {
        const T* row = image + e * len;
        // A column R past the row (only from a frame-less narrow image) is not bright.
        if (double(row[L]) > tau && R < len && double(row[R]) > tau) {
            runs.push_back({int32_t(e), int32_t(L), int32_t(R)});
            continue;
        }
        const double o = MeanOfArray(row + L, c, false);
        const double tl = L == 0 ? double(row[0]) : MeanOfArray(row, L, false);
        const double tr = R >= len ? double(row[len - 1]) : MeanOfArray(row + R, len - R, false);
        const double leftThreshold = 0.6 * (tl + o);
        const double rightThreshold = 0.6 * (tr + o);
        int64_t s0 = 0;
        for (int64_t k = 0; k < c; ++k)
            if (double(row[L + k]) > leftThreshold) {
                s0 = k;
                break;
            }
        RowCentralDifference(row, q.data(), length);
        int64_t start = 0;
        if (s0 != 0) {
            const double mx = MaxOfArray(q.data() + L, s0);
            for (int64_t i = 0; i < s0; ++i)
                if (q[size_t(L + i)] > 0.1 * mx && q[size_t(L + i + 1)] - q[size_t(L + i)] > 0.007 * mx) {
                    start = i;
                    break;
                }
        }
        int64_t e0 = c;
        for (int64_t k = c - 1; k >= 0; --k)
            if (double(row[L + k]) > rightThreshold) {
                e0 = k;
                break;
            }
        int64_t end = e0;
        if (L + e0 < len) {
            const double mn = MinOfArray(q.data() + L + e0, c - e0);
            end = c - 1;
            for (int64_t j = std::min(c, len - 1 - L); j > e0; --j)
                if (q[size_t(L + j)] < 0.1 * mn && q[size_t(L + j)] - q[size_t(L + j - 1)] < 0.007 * mn) {
                    end = j;
                    break;
                }
        }
        if (start < end && !(start == 0 && end == c - 1))
            runs.push_back({int32_t(e), int32_t(L + start), int32_t(L + end)});
    }
    return 0;
}

// A rectangle fitted to runs in row order: columns [first, end) and rows top .. bottom. False when
// there are no runs or the reference run is inverted. Runs of equal width keep their row order, so
// the earlier row is the reference.
inline bool FitRectangleToRuns(const std::vector<CropRun>& runs, int& first, int& end, int& top, int& bottom) {
    const int64_t n = int64_t(runs.size());
    if (n == 0) return false;
    auto width = [](const CropRun& r) { return int64_t(r.end) - r.first; };
    std::vector<int64_t> order(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int64_t x, int64_t y) { return width(runs[size_t(x)]) < width(runs[size_t(y)]); });
    const int64_t ref = order[size_t(3 * (n / 4))];
    int64_t a = runs[size_t(ref)].first, b = runs[size_t(ref)].end;
    int64_t topIndex = ref, bottomIndex = ref;
    const int64_t e = int64_t(0.98 * double(b - a));
    if (e < 0) return false;
    auto narrow = [&](int64_t k) {
        const int64_t h = std::max<int64_t>(a, runs[size_t(k)].first);
        const int64_t l = std::min<int64_t>(b, runs[size_t(k)].end);
        if (l - h <= e) return false;
        a = h;
        b = l;
        return true;
    };
    bool stopped = false;
    for (int64_t k = ref - 1; k >= 1; --k) {
        if (!narrow(k)) {
            stopped = true;
            break;
        }
        topIndex = k;
    }
    if (!stopped) topIndex = 0;
    auto sweep = [&](int64_t k, int64_t& candidate) {
        const CropRun& r = runs[size_t(k)];
        if (width(r) > e && r.first > a) {
            a = r.first;
            candidate = k;
        }
        if (width(r) > e && r.end < b) {
            b = r.end;
            candidate = k;
        }
    };
    if (topIndex != 0) {
        int64_t candidate = 0;
        for (int64_t k = 0; k < topIndex; ++k) sweep(k, candidate);
        topIndex = candidate;
    }
    stopped = false;
    for (int64_t k = ref + 1; k < n; ++k) {
        if (!narrow(k)) {
            stopped = true;
            break;
        }
        bottomIndex = k;
    }
    if (!stopped) bottomIndex = n - 1;
    if (bottomIndex != n - 1) {
        int64_t candidate = n - 1;
        for (int64_t k = n - 1; k > bottomIndex; --k) sweep(k, candidate);
        bottomIndex = candidate;
    }
    first = int(a);
    end = int(b);
    top = runs[size_t(topIndex)].row;
    bottom = runs[size_t(bottomIndex)].row;
    return true;
}

}  // namespace OZOengine
