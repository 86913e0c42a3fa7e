#pragma once
// The multi-level SIS threshold: levels from the means of the pixels that share a frequent value of
// the signed axis gradient, classes between consecutive levels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/complex_planes.h"
#include "engine/statistics/axis_gradient.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_colour.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/threshold_marks.h"
#include "platform/parallel.h"

namespace OZOengine {

// A candidate level and the number of pixels behind it.
template <class T>
struct LevelRecord {
    T level{};
    uint32_t count = 0;
};

// A mean (real, imaginary) pair and its pixel count.
struct PairRecord {
    double re = 0.0;
    double im = 0.0;
    uint32_t count = 0;
};

namespace multisis {

// The signed axis gradient of a plane of T in the working type of T: float for 8- and 16-bit
// pixels, double for 32-bit and double pixels; float pixels are differentiated in double and the
// result narrowed to float. The planes are image memory, so that a threshold taken again reuses
// freed blocks instead of faulting in fresh pages; one that cannot be had throws std::bad_alloc.
template <class T>
using GradientOf = std::conditional_t<(sizeof(T) <= 2) || std::is_same_v<T, float>, float, double>;

template <class T>
int SignedGradient(const T* pixels, int height, int width, ImageMemory<GradientOf<T>>& g) {
    using G = GradientOf<T>;
    using In = std::conditional_t<(sizeof(T) <= 2), float, double>;
    const int64_t n = int64_t(width) * height;
    ImageMemory<In> input;
    const In* plane = nullptr;
    if constexpr (std::is_same_v<T, In>) {
        plane = pixels;
    } else {
        input = MakeImageMemory<In>(size_t(n));
        In* c = input.get();
        ForChunks(n, [&](int64_t first, int64_t last) {
            for (int64_t i = first; i < last; ++i) c[i] = In(pixels[i]);
        });
        plane = c;
    }
    ImageMemory<In> out = MakeImageMemory<In>(size_t(n));
    if (const int status = AxisGradient(plane, height, width, out.get(), uint8_t(1))) return status;
    if constexpr (std::is_same_v<G, In>) {
        g = std::move(out);
    } else {
        input.reset();
        g = MakeImageMemory<G>(size_t(n));
        G* d = g.get();
        const In* s = out.get();
        ForChunks(n, [&](int64_t first, int64_t last) {
            for (int64_t i = first; i < last; ++i) d[i] = G(s[i]);
        });
    }
    return 0;
}

// Gradients of 8-bit planes as 16-bit patterns: truncated towards zero, the low 16 bits kept.
inline ImageMemory<uint16_t> GradientPatterns(const float* g, int64_t n) {
    ImageMemory<uint16_t> p = MakeImageMemory<uint16_t>(size_t(n));
    uint16_t* d = p.get();
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) d[i] = uint16_t(int64_t(g[i]));
    });
    return p;
}

// Drops the first element equal to 0.
template <class V>
void RemoveFirstZero(std::vector<V>& peaks) {
    const auto it = std::find(peaks.begin(), peaks.end(), V(0));
    if (it != peaks.end()) peaks.erase(it);
}

// For every peak, in list order, the number of pixels whose key equals it and, through add(k, i),
// the pixels themselves in pixel order. One pass over the pixels: a table for 16-bit patterns,
// a binary search among the distinct peaks otherwise. slot[k] is the distinct peak of peak k.
template <class K>
struct PeakGroups {
    std::vector<K> distinct;     // ascending, no NaN
    std::vector<int64_t> slotOf;  // per listed peak: its entry in distinct, -1 when none
};

template <class K>
PeakGroups<K> GroupPeaks(const std::vector<K>& peaks) {
    PeakGroups<K> g;
    for (const K p : peaks)
        if (p == p) g.distinct.push_back(p);
    std::sort(g.distinct.begin(), g.distinct.end());
    g.distinct.erase(std::unique(g.distinct.begin(), g.distinct.end()), g.distinct.end());
    for (const K p : peaks) {
        const auto it = std::lower_bound(g.distinct.begin(), g.distinct.end(), p);
        g.slotOf.push_back(p == p && it != g.distinct.end() && *it == p ? int64_t(it - g.distinct.begin()) : -1);
    }
    return g;
}

// Runs visit(slot, i) for every pixel i whose key is one of the distinct peaks, in pixel order.
template <class K, class Visit>
void ForPeakPixels(const K* keys, int64_t n, const PeakGroups<K>& g, Visit&& visit) {
    if (g.distinct.empty()) return;
    if constexpr (std::is_same_v<K, uint16_t>) {
        const ImageMemory<int32_t> table = MakeImageMemory<int32_t>(65536);
        std::fill_n(table.get(), 65536, int32_t(-1));
        for (size_t s = 0; s < g.distinct.size(); ++s) table[g.distinct[s]] = int32_t(s);
        for (int64_t i = 0; i < n; ++i)
            if (const int32_t s = table[keys[i]]; s >= 0) visit(size_t(s), i);
    } else {
        const K* first = g.distinct.data();
        const K* last = first + g.distinct.size();
        const K lo = *first, hi = last[-1];
        for (int64_t i = 0; i < n; ++i) {
            const K k = keys[i];
            if (!(k >= lo && k <= hi)) continue;
            const K* it = std::lower_bound(first, last, k);
            if (*it == k) visit(size_t(it - first), i);
        }
    }
}

// The peaks of the gradient keys: 16-bit patterns through OZO_1dHist2, float and double values
// through the sorted histograms; the first 0 removed.
template <class K>
std::vector<K> GradientPeaks(const K* keys, int64_t n) {
    std::vector<K> peaks;
    if constexpr (std::is_same_v<K, uint16_t>) {
        peaks = OZO_1dHist2(keys, n).FindPeakLevels();
    } else if constexpr (std::is_same_v<K, float>) {
        peaks = OZO_FltHst(keys, n).FindPeakValues();
    } else {
        peaks = OZO_DblHst(keys, n).FindPeakValues();
    }
    RemoveFirstZero(peaks);
    return peaks;
}

// The grey kernel's records: one per peak that enough pixels carry exactly, the mean of their
// values (sums in double, pixel order), in peak list order.
template <class T, class K>
std::vector<LevelRecord<T>> GreyRecords(const T* pixels, const K* keys, int64_t n, const std::vector<K>& peaks,
                                        uint32_t smallestGroup) {
    const PeakGroups<K> g = GroupPeaks(peaks);
    std::vector<int64_t> count(g.distinct.size(), 0);
    std::vector<double> sum(g.distinct.size(), 0.0);
    ForPeakPixels(keys, n, g, [&](size_t s, int64_t i) {
        ++count[s];
        sum[s] += double(pixels[i]);
    });
    std::vector<LevelRecord<T>> records;
    for (const int64_t s : g.slotOf) {
        if (s < 0 || count[size_t(s)] < int64_t(smallestGroup)) continue;
        const double mean = sum[size_t(s)] / double(count[size_t(s)]);
        records.push_back({T(mean), uint32_t(count[size_t(s)])});
    }
    return records;
}

}  // namespace multisis

// The levels of the records, ascending: of equal levels the record of largest count stays (the
// earlier on ties), and of each run of levels one apart the record of largest count (the first on
// ties).
template <class T>
std::vector<T> LevelsOfRecords(std::vector<LevelRecord<T>> records) {
    std::vector<T> levels;
    if (records.empty()) return levels;
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.level < b.level; });
    std::vector<LevelRecord<T>> unique;
    for (const auto& r : records) {
        if (!unique.empty() && unique.back().level == r.level) {
            if (r.count > unique.back().count) unique.back() = r;
        } else {
            unique.push_back(r);
        }
    }
    LevelRecord<T> best = unique[0];
    for (size_t k = 1; k < unique.size(); ++k) {
        if (unique[k].level == T(unique[k - 1].level + T(1))) {
            if (unique[k].count > best.count) best = unique[k];
        } else {
            levels.push_back(best.level);
            best = unique[k];
        }
    }
    levels.push_back(best.level);
    return levels;
}

// The levels of a grey plane (width x height, rows back to back), ascending, into levels (cleared
// first). 3001 below 6 pixels wide; 0 with no levels when fewer than two gradient groups are found.
// Records of equal levels keep the one of largest count (the earlier on ties); runs of levels one
// apart keep their record of largest count (the first on ties).
template <class T>
int MultiSisLevels(const T* pixels, int height, int width, std::vector<T>& levels) {
    levels.clear();
    if (width / 2 < 3) return ST_SEPARABLE_KERNEL_TOO_WIDE;
    const int64_t n = int64_t(width) * (height > 0 ? height : 0);
    if (n == 0) return 0;
    ImageMemory<multisis::GradientOf<T>> g;
    if (const int status = multisis::SignedGradient(pixels, height, width, g)) return status;
    std::vector<LevelRecord<T>> records;
    if constexpr (sizeof(T) == 1) {
        const auto keys = multisis::GradientPatterns(g.get(), n);
        g.reset();
        records = multisis::GreyRecords(pixels, keys.get(), n, multisis::GradientPeaks(keys.get(), n), 1);
    } else {
        records = multisis::GreyRecords(pixels, g.get(), n, multisis::GradientPeaks(g.get(), n),
                                        std::is_same_v<T, uint16_t> ? 2u : 1u);
    }
    if (records.size() < 2) return 0;
    // The smallest and the largest value with their counts (NaNs are neither).
    T lo{}, hi{};
    bool any = false;
    for (int64_t i = 0; i < n; ++i) {
        const T v = pixels[i];
        if (v != v) continue;
        if (!any) lo = hi = v, any = true;
        else if (v < lo) lo = v;
        else if (v > hi) hi = v;
    }
    uint32_t loCount = 0, hiCount = 0;
    for (int64_t i = 0; i < n; ++i) {
        loCount += pixels[i] == lo;
        hiCount += pixels[i] == hi;
    }
    records.push_back({lo, loCount});
    records.push_back({hi, hiCount});
    levels = LevelsOfRecords(std::move(records));
    return 0;
}

// The class of a value among n >= 2 ascending levels: 0 below L1, n - 2 from L(n-1) on, otherwise
// the largest k with L(k) <= v. A NaN takes class 0.
template <class T>
size_t ClassOf(const T* levels, size_t n, T v) {
    const size_t above = size_t(std::upper_bound(levels, levels + n, v) - levels);
    return above <= 1 ? 0 : std::min(above - 1, n - 2);
}

// Writes the class value of every pixel: class k's value is the mean of the pixels in
// [L(k), L(k+1)) (truncated for integer pixels, 0 for an empty class). Needs two levels or more.
template <class T>
void AssignClasses(const T* pixels, int64_t n, const std::vector<T>& levels, T* out) {
    const size_t m = levels.size();
    const T* L = levels.data();
    std::vector<int64_t> count(m - 1, 0);
    std::vector<double> sum(m - 1, 0.0);
    // In pixel order: the class sums are those of a mask per class.
    for (int64_t i = 0; i < n; ++i) {
        const T v = pixels[i];
        if (!(v >= L[0] && v < L[m - 1])) continue;
        const size_t k = size_t(std::upper_bound(L, L + m, v) - L) - 1;
        ++count[k];
        sum[k] += double(v);
    }
    std::vector<T> value(m - 1);
    for (size_t k = 0; k + 1 < m; ++k) value[k] = count[k] ? T(sum[k] / double(count[k])) : T(0);
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) out[i] = value[ClassOf(L, m, pixels[i])];
    });
}

// The level colours of an RGB image (three byte planes), one per group of touching colours, into
// colours (cleared first). 3001 below 6 pixels wide.
inline int MultiSisColours(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int height, int width,
                           std::vector<int32_t>& colours) {
    colours.clear();
    if (width / 2 < 3) return ST_SEPARABLE_KERNEL_TOO_WIDE;
    const int64_t n = int64_t(width) * (height > 0 ? height : 0);
    if (n == 0) return 0;
    const uint8_t* planes[3] = {red, green, blue};
    ImageMemory<float> g[3];
    for (int p = 0; p < 3; ++p)
        if (const int status = multisis::SignedGradient(planes[p], height, width, g[p])) return status;
    float* combined = g[0].get();
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const float a = std::max(combined[i], g[1][size_t(i)]);
            combined[i] = std::max(a, g[2][size_t(i)]);
        }
    });
    g[1].reset();
    g[2].reset();
    const auto keys = multisis::GradientPatterns(combined, n);
    g[0].reset();
    const auto peaks = multisis::GradientPeaks(keys.get(), n);
    const auto groups = multisis::GroupPeaks(peaks);
    const size_t s = groups.distinct.size();
    std::vector<int64_t> count(s, 0);
    std::vector<double> sum(3 * s, 0.0);
    multisis::ForPeakPixels(keys.get(), n, groups, [&](size_t k, int64_t i) {
        ++count[k];
        sum[3 * k] += red[i];
        sum[3 * k + 1] += green[i];
        sum[3 * k + 2] += blue[i];
    });
    std::vector<ColourCount> records;
    for (const int64_t k : groups.slotOf) {
        if (k < 0 || count[size_t(k)] < 1) continue;
        const double c = double(count[size_t(k)]);
        const auto channel = [&](int p) { return uint8_t(int64_t(sum[3 * size_t(k) + size_t(p)] / c)); };
        records.push_back({PackColour(channel(0), channel(1), channel(2)), uint32_t(count[size_t(k)])});
    }
    if (records.size() < 2) return 0;
    std::vector<ColourCount> kept;
    for (const auto& r : records)
        if (kept.empty() || kept.back().colour != r.colour) kept.push_back(r);
    OZO_3CHist levelColours(kept);
    levelColours.LabelColourGroups();
    levelColours.PickGroupColours(colours);
    return 0;
}

// The level pairs of a complex image (real and imaginary planes), ascending by |re| + |im|, then by
// the real part, then by the imaginary part, into pairs (cleared first). 3001 below 6 pixels wide.
inline int MultiSisPairs(const double* re, const double* im, int height, int width,
                         std::vector<std::pair<double, double>>& pairs) {
    pairs.clear();
    if (width / 2 < 3) return ST_SEPARABLE_KERNEL_TOO_WIDE;
    const int64_t n = int64_t(width) * (height > 0 ? height : 0);
    if (n == 0) return 0;
    ImageMemory<double> gr, gi;
    if (const int status = multisis::SignedGradient(re, height, width, gr)) return status;
    if (const int status = multisis::SignedGradient(im, height, width, gi)) return status;
    MaxOfTwoArrays(gr.get(), gi.get(), gr.get(), n);
    gi.reset();
    const auto peaks = multisis::GradientPeaks(gr.get(), n);
    const auto groups = multisis::GroupPeaks(peaks);
    const size_t s = groups.distinct.size();
    std::vector<int64_t> count(s, 0);
    std::vector<double> sum(2 * s, 0.0);
    multisis::ForPeakPixels(gr.get(), n, groups, [&](size_t k, int64_t i) {
        ++count[k];
        sum[2 * k] += re[i];
        sum[2 * k + 1] += im[i];
    });
    std::vector<PairRecord> records;
    for (const int64_t k : groups.slotOf) {
        if (k < 0 || count[size_t(k)] < 1) continue;
        const double c = double(count[size_t(k)]);
        records.push_back({sum[2 * size_t(k)] / c, sum[2 * size_t(k) + 1] / c, uint32_t(count[size_t(k)])});
    }
    if (records.size() < 2) return 0;
    std::vector<PairRecord> kept;
    for (const auto& r : records)
        if (kept.empty() || kept.back().re != r.re || kept.back().im != r.im) kept.push_back(r);
    std::stable_sort(kept.begin(), kept.end(), [](const PairRecord& a, const PairRecord& b) {
        const double sa = std::fabs(a.re) + std::fabs(a.im), sb = std::fabs(b.re) + std::fabs(b.im);
        if (sa != sb) return sa < sb;
        if (a.re != b.re) return a.re < b.re;
        return a.im < b.im;
    });
    for (const auto& r : kept) pairs.emplace_back(r.re, r.im);
    return 0;
}

// Every pixel takes the listed pair nearest to it (squared distance; the first in list order on ties).
inline void AssignNearestPairs(const double* re, const double* im, int64_t n,
                               const std::vector<std::pair<double, double>>& pairs, double* outRe, double* outIm) {
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            size_t best = 0;
            double bestD = 0.0;
            for (size_t k = 0; k < pairs.size(); ++k) {
                const double a = re[i] - pairs[k].first, c = im[i] - pairs[k].second;
                const double d = a * a + c * c;
                if (k == 0 || d < bestD) best = k, bestD = d;
            }
            outRe[i] = pairs[best].first;
            outIm[i] = pairs[best].second;
        }
    });
}

// For every colour of the source histogram, the listed colour of smallest sum of absolute channel
// differences (the smaller key on ties), in a table over all packed colours.
class NearestColourTable {
public:
    // 0, or 410 when the table cannot be had.
    [[nodiscard]] int Build(const OZO_3CHist& source, const OZO_3CHist& levels) {
        table_ = ColourKeyTable();
        if (!table_) return ST_NO_MEMORY_BYTES;
        present_ = CArray<uint32_t>(static_cast<uint32_t*>(std::calloc(kColourKeys / 32, sizeof(uint32_t))));
        if (!present_) return ST_NO_MEMORY_BYTES;
        const auto& listed = levels.Colours();
        for (const ColourCount& c : source.Colours()) {
            int best = -1;
            int32_t bestKey = 0;
            for (const ColourCount& l : listed) {
                const int d = std::abs((c.colour & 255) - (l.colour & 255)) +
                              std::abs((c.colour >> 8 & 255) - (l.colour >> 8 & 255)) +
                              std::abs((c.colour >> 16 & 255) - (l.colour >> 16 & 255));
                // Ascending keys: the first of equal distances has the smaller key.
                if (best < 0 || d < best) best = d, bestKey = l.colour;
            }
            table_.get()[size_t(c.colour)] = uint32_t(bestKey);
            present_.get()[size_t(c.colour) >> 5] |= 1u << (c.colour & 31);
        }
        return 0;
    }
    // The nearest listed colour of a source colour; 0x1000000 for a colour not in the table.
    uint32_t Lookup(uint8_t red, uint8_t green, uint8_t blue) const {
        const size_t key = size_t(PackColour(red, green, blue));
        return present_.get()[key >> 5] >> (key & 31) & 1u ? table_.get()[key] : 0x1000000u;
    }

private:
    CArray<uint32_t> table_;
    CArray<uint32_t> present_;
};

}  // namespace OZOengine
