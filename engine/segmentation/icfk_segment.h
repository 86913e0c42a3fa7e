#pragma once
// Cluster segmentation within an intensity range: clusters grow inside a disc from seeds taken in
// turn from the brightest and the darkest remaining values, adjacent clusters with close means merge
// (the smaller into the larger), clusters smaller than the disc are absorbed by the neighbour with
// the nearest mean, and every pixel becomes its cluster's mean.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/working_memory.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/order_keys.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

namespace OZOengine {

// For each mask cell in raster order holding exactly 1: (row displacement x stride + column
// displacement, squared distance from the centre). Returns the number of entries.
inline int WindowOffsetsWithSquaredDistances(const uint8_t* mask, int height, int width,
                                             std::vector<std::pair<int64_t, int64_t>>& list, int64_t stride) {
    int count = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            if (mask[int64_t(r) * width + c] != 1) continue;
            const int64_t dy = r - height / 2, dx = c - width / 2;
            list.emplace_back(dy * stride + dx, dy * dy + dx * dx);
            ++count;
        }
    return count;
}

// Offsets of the disc of diameter 2 radius + 1 in a plane of the given stride, nearest first (the
// centre first). Returns their number; offsets must hold (2 radius + 1)^2 entries.
inline int SortedDiscOffsets(int radius, int64_t stride, int64_t* offsets) {
    const int side = 2 * radius + 1;
    std::vector<uint8_t> mask(size_t(side) * size_t(side));
    EllipticWindowMask(mask.data(), side, side, 1, 0);
    std::vector<std::pair<int64_t, int64_t>> list;
    const int count = WindowOffsetsWithSquaredDistances(mask.data(), side, side, list, stride);
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (int i = 0; i < count; ++i) offsets[i] = list[size_t(i)].first;
    return count;
}

namespace icfk_detail {

template <class T>
constexpr double Lowest() {
    if constexpr (std::is_floating_point_v<T>) return double(std::numeric_limits<T>::lowest());
    else return 0.0;
}
template <class T>
constexpr double Highest() {
    return double(std::numeric_limits<T>::max());
}

// A cluster mean as a pixel value: truncated for the integer types, nearest for float.
template <class T>
inline T FromMean(double mean) {
    return T(mean);
}

// A bound computed in double, limited to the type and converted to it.
template <class T>
inline T Bound(double v) {
    return T(std::min(std::max(v, Lowest<T>()), Highest<T>()));
}

template <class T>
inline bool IsNaN(T v) {
    if constexpr (std::is_floating_point_v<T>) return v != v;
    else return false;
}

// Closeness of two means for merging: unsigned means are never negative, so this is the
// difference of their magnitudes there too.
inline bool CloseMeans(double a, double b, double tolerance) { return std::abs(a - b) < tolerance; }

// Image positions (padded indices) sorted stably by value: counting for 8 and 16 bits, radix on the
// order keys otherwise. NaN pixels are left out. levelStart gets the first entry of every level.
template <class T>
void LevelMap(const T* source, int height, int width, int64_t stride, int64_t origin, std::vector<int64_t>& order,
              std::vector<int64_t>& levelStart) {
    const int64_t n = int64_t(height) * width;
    if constexpr (sizeof(T) <= 2) {
        constexpr size_t levels = size_t(1) << (8 * sizeof(T));
        std::vector<int64_t> counts(levels + 1, 0);
        for (int64_t i = 0; i < n; ++i) ++counts[size_t(source[i]) + 1];
        for (size_t k = 1; k <= levels; ++k) counts[k] += counts[k - 1];
        std::vector<int64_t> next(counts.begin(), counts.end() - 1);
        order.resize(size_t(n));
        for (int y = 0; y < height; ++y) {
            const T* row = source + int64_t(y) * width;
            const int64_t base = int64_t(y) * stride + origin;
            for (int x = 0; x < width; ++x) order[size_t(next[row[x]]++)] = base + x;
        }
        levelStart.clear();
        for (size_t k = 0; k < levels; ++k)
            if (counts[k + 1] > counts[k]) levelStart.push_back(counts[k]);
        levelStart.push_back(n);
    } else {
        using Key = typename OrderKeyType<T>::type;
        struct Entry {
            Key key;
            int64_t position;
        };
        std::vector<Entry> entries, scratch;
        entries.reserve(size_t(n));
        RadixCounts<Key> counts;
        for (int y = 0; y < height; ++y) {
            const T* row = source + int64_t(y) * width;
            for (int x = 0; x < width; ++x) {
                if (IsNaN(row[x])) continue;
                const Key k = OrderKey(row[x]);
                counts.Add(k);
                entries.push_back({k, int64_t(y) * stride + origin + x});
            }
        }
        scratch.resize(entries.size());
        const Entry* sorted = RadixSort(entries.data(), scratch.data(), entries.size(), counts,
                                        [](const Entry& e) { return e.key; });
        const size_t m = entries.size();
        order.resize(m);
        levelStart.clear();
        for (size_t i = 0; i < m; ++i) {
            order[i] = sorted[i].position;
            if (i == 0 || sorted[i].key != sorted[i - 1].key) levelStart.push_back(int64_t(i));
        }
        levelStart.push_back(int64_t(m));
    }
}

// Cluster tables and the image pixels of every cluster as linked lists, so that a merge relabels
// only the pixels it moves.
struct Clusters {
    std::vector<double> sum;
    std::vector<int64_t> count;
    std::vector<double> mean;
    std::vector<int64_t> head, tail;  // first and last image pixel (padded index), -1 when none
    std::vector<int64_t> next;        // per padded position: the next pixel of its cluster

    // Moves a's pixels to b, relabelling them; answers whether any moved.
    bool MovePixels(uint32_t* labels, uint32_t a, uint32_t b) {
        int64_t p = head[a];
        if (p < 0) return false;
        for (; p >= 0; p = next[size_t(p)]) labels[p] = b;
        if (head[b] < 0) head[b] = head[a];
        else next[size_t(tail[b])] = head[a];
        tail[b] = tail[a];
        head[a] = tail[a] = -1;
        return true;
    }
};

// Adjacency of the labels: for each label in the map its neighbours ascending (compressed rows);
// a label leaves the map by its flag, which also takes it out of every neighbour's set.
struct Adjacency {
    std::vector<int64_t> start;   // per label, size labels + 2
    std::vector<uint32_t> items;
    std::vector<uint8_t> inMap;
};

// Every pair of different non-zero labels of an image pixel and one of its eight neighbours (the
// neighbours outside the image read the margin's labels).
inline void BuildAdjacency(const uint32_t* labels, int height, int width, int64_t stride, int64_t origin,
                           uint32_t labelCount, Adjacency& adjacency) {
    const int64_t s = stride;
    std::vector<std::vector<uint64_t>> rows(static_cast<size_t>(height));
    ozo::ParallelRows(height, 8, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            std::vector<uint64_t>& out = rows[size_t(y)];
            const uint32_t* row = labels + origin + y * s;
            uint64_t previous = 0;
            const auto add = [&](uint32_t a, uint32_t b) {
                if (a == b || a == 0 || b == 0) return;
                const uint64_t edge = a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
                if (edge != previous) out.push_back(previous = edge);
            };
            for (int64_t x = 0; x < width; ++x) {
                const uint32_t own = row[x];
                // The forward half of the ring reaches every pair of image pixels once; pixels of
                // the margin are visited from the image side only.
                add(own, row[x + 1]);
                add(own, row[x + s - 1]);
                add(own, row[x + s]);
                add(own, row[x + s + 1]);
                if (y == 0) {
                    add(own, row[x - s - 1]);
                    add(own, row[x - s]);
                    add(own, row[x - s + 1]);
                } else if (x == width - 1) {
                    add(own, row[x - s + 1]);
                }
                if (x == 0) {
                    add(own, row[x - 1]);
                    if (y != 0) add(own, row[x - s - 1]);
                }
            }
        }
    });
    size_t total = 0;
    for (const auto& r : rows) total += r.size();
    std::vector<uint64_t> edges;
    edges.reserve(total);
    for (auto& r : rows) {
        edges.insert(edges.end(), r.begin(), r.end());
        std::vector<uint64_t>().swap(r);
    }
    {
        std::vector<uint64_t> scratch(edges.size());
        RadixCounts<uint64_t> counts;
        for (const uint64_t e : edges) counts.Add(e);
        uint64_t* sorted = RadixSort(edges.data(), scratch.data(), edges.size(), counts, [](uint64_t e) { return e; });
        if (sorted != edges.data()) std::copy(scratch.begin(), scratch.end(), edges.begin());
    }
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    adjacency.start.assign(size_t(labelCount) + 2, 0);
    adjacency.inMap.assign(size_t(labelCount) + 1, 0);
    for (const uint64_t e : edges) {
        ++adjacency.start[size_t(e >> 32) + 1];
        ++adjacency.start[size_t(e & 0xffffffffu) + 1];
    }
    for (size_t k = 1; k < adjacency.start.size(); ++k) adjacency.start[k] += adjacency.start[k - 1];
    adjacency.items.resize(size_t(adjacency.start.back()));
    std::vector<int64_t> fill(adjacency.start.begin(), adjacency.start.end() - 1);
    // Sorted by the smaller label first, each list receives its smaller neighbours, then its larger
    // ones, both ascending.
    for (const uint64_t e : edges) {
        const uint32_t a = uint32_t(e >> 32), b = uint32_t(e & 0xffffffffu);
        adjacency.items[size_t(fill[a]++)] = b;
        adjacency.items[size_t(fill[b]++)] = a;
        adjacency.inMap[a] = adjacency.inMap[b] = 1;
    }
}

// Labels waiting for a look, taken smallest first: a bit per label and a bit per word of them.
class PendingLabels {
public:
    explicit PendingLabels(size_t size) : words_((size + 63) / 64, 0), summary_((words_.size() + 63) / 64, 0) {}

    void Add(uint32_t x) {
        words_[x >> 6] |= uint64_t(1) << (x & 63);
        summary_[x >> 12] |= uint64_t(1) << ((x >> 6) & 63);
        low_ = std::min(low_, size_t(x >> 12));
    }
    // Takes the smallest waiting label into x; false when none waits.
    bool TakeSmallest(uint32_t& x) {
        for (size_t s = low_; s < summary_.size(); ++s) {
            if (!summary_[s]) continue;
            low_ = s;
            const size_t w = s * 64 + size_t(std::countr_zero(summary_[s]));
            const uint64_t bits = words_[w];
            x = uint32_t(w * 64 + size_t(std::countr_zero(bits)));
            words_[w] = bits & (bits - 1);
            if (!words_[w]) summary_[s] &= ~(uint64_t(1) << (w & 63));
            return true;
        }
        low_ = summary_.size();
        return false;
    }

private:
    std::vector<uint64_t> words_;
    std::vector<uint64_t> summary_;
    size_t low_ = 0;  // no summary word below it holds a bit
};

// The first neighbour (ascending) that takes a in: close mean and strictly more pixels; 0 if none.
inline uint32_t MergeTarget(const Adjacency& adjacency, const Clusters& clusters, uint32_t a, double tolerance) {
    for (int64_t i = adjacency.start[a]; i < adjacency.start[size_t(a) + 1]; ++i) {
        const uint32_t b = adjacency.items[size_t(i)];
        if (!adjacency.inMap[b]) continue;
        if (CloseMeans(clusters.mean[a], clusters.mean[b], tolerance) && clusters.count[a] < clusters.count[b]) return b;
    }
    return 0;
}

// The image in its mirrored frame of h pixels on each side, one row every s elements.
struct PaddedFrame {
    int height, width, h;
    int64_t s, paddedHeight, paddedCount, origin;

    PaddedFrame(int imageHeight, int imageWidth, int half)
        : height(imageHeight), width(imageWidth), h(half), s(int64_t(imageWidth) + 2 * half),
          paddedHeight(int64_t(imageHeight) + 2 * half), paddedCount(s * paddedHeight), origin(int64_t(half) * s + half) {}
};

// The disc around p: unlabelled pixels within tol of the mean of p's cluster (of p's value when it
// has none, then a new cluster; a NaN founds none) join it.
template <class T>
void GrowFrom(int64_t p, const T* pix, uint32_t* lab, const std::vector<int64_t>& offsets, int K, double tol,
              Clusters& clusters, uint32_t& labelCount) {
    uint32_t v = lab[p];
    T m;
    if (v != 0) m = FromMean<T>(clusters.sum[v] / double(clusters.count[v]));
    else {
        m = pix[p];
        if (IsNaN(m)) return;
    }
    const T lo = Bound<T>(double(m) - tol), hi = Bound<T>(double(m) + tol);
    int first = 1;
    if (v == 0) {
        v = ++labelCount;
        clusters.sum.push_back(0.0);
        clusters.count.push_back(0);
        first = 0;
    }
    double sum = clusters.sum[v];
    int64_t count = clusters.count[v];
    for (int i = first; i < K; ++i) {
        const int64_t q = p + offsets[size_t(i)];
        const T value = pix[q];
        if (lab[q] == 0 && lo <= value && value <= hi) {
            lab[q] = v;
            sum += double(value);
            ++count;
        }
    }
    clusters.sum[v] = sum;
    clusters.count[v] = count;
}

// Growing: the high cursor and the low cursor over the levels take turns, the high one first; a
// cursor whose level is used up moves on, grows from the top-left pixel and keeps the turn.
// Answers the number of clusters.
template <class T>
uint32_t GrowClusters(const T* pix, uint32_t* lab, const std::vector<int64_t>& offsets, int K, double tol,
                      const std::vector<int64_t>& order, const std::vector<int64_t>& levelStart, int64_t origin,
                      Clusters& clusters) {
    uint32_t labelCount = 0;
    clusters.sum.push_back(0.0);
    clusters.count.push_back(0);
    const int64_t levels = int64_t(levelStart.size()) - 1;
    if (levels <= 0) return labelCount;
    std::vector<int64_t> top(levelStart.begin() + 1, levelStart.end());
    int64_t high = levels - 1, low = 0;
    bool highTurn = true;
    while (high >= low && high >= 0 && low < levels) {
        int64_t& cursor = highTurn ? high : low;
        if (top[size_t(cursor)] > levelStart[size_t(cursor)]) {
            GrowFrom(order[size_t(--top[size_t(cursor)])], pix, lab, offsets, K, tol, clusters, labelCount);
            highTurn = !highTurn;
        } else {
            cursor += highTurn ? -1 : 1;
            GrowFrom(origin, pix, lab, offsets, K, tol, clusters, labelCount);
        }
    }
    return labelCount;
}

// The margin takes the mirrored image labels once; later merges relabel image pixels only.
inline void MirrorLabels(uint32_t* lab, const PaddedFrame& f) {
    std::unique_ptr<uint32_t[]> inner(new uint32_t[size_t(int64_t(f.height) * f.width)]);
    ExtractSubImage(lab, int(f.paddedHeight), int(f.s), f.h, f.h, inner.get(), f.height, f.width);
    PadMirrored(inner.get(), f.height, f.width, int(f.paddedHeight), int(f.s), lab);
}

// Each cluster's mean and its image pixels chained in raster order.
inline void ChainClusters(const uint32_t* lab, const PaddedFrame& f, uint32_t labelCount, Clusters& clusters) {
    const size_t tableSize = size_t(labelCount) + 1;
    clusters.mean.assign(tableSize, 0.0);
    for (size_t c = 1; c < tableSize; ++c) clusters.mean[c] = clusters.sum[c] / double(clusters.count[c]);
    clusters.head.assign(tableSize, -1);
    clusters.tail.assign(tableSize, -1);
    clusters.next.assign(size_t(f.paddedCount), -1);
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const int64_t p = f.origin + int64_t(y) * f.s + x;
            const uint32_t c = lab[p];
            if (c == 0) continue;
            if (clusters.head[c] < 0) clusters.head[c] = p;
            else clusters.next[size_t(clusters.tail[c])] = p;
            clusters.tail[c] = p;
        }
    }
}

// Merge passes. A pass merges, while any label qualifies, the smallest one that does into its first
// qualifying neighbour; after a merge only the target and the labels beside it can answer
// differently, so only they are looked at again. Leaves the last pass's adjacency.
inline void MergeCloseClusters(uint32_t* lab, const PaddedFrame& f, uint32_t labelCount, double tol, Clusters& clusters,
                               Adjacency& adjacency) {
    for (int pass = 1; pass <= 11; ++pass) {
        BuildAdjacency(lab, f.height, f.width, f.s, f.origin, labelCount, adjacency);
        PendingLabels work(size_t(labelCount) + 1);
        for (uint32_t c = 1; c <= labelCount; ++c)
            if (adjacency.inMap[c]) work.Add(c);
        bool relabelled = false;
        uint32_t a = 0;
        while (work.TakeSmallest(a)) {
            if (!adjacency.inMap[a]) continue;
            const uint32_t b = MergeTarget(adjacency, clusters, a, tol);
            if (b == 0) continue;
            clusters.count[b] += clusters.count[a];
            clusters.sum[b] += clusters.sum[a];
            clusters.mean[b] = clusters.sum[b] / double(clusters.count[b]);
            clusters.count[a] = 0;
            clusters.sum[a] = 0;
            relabelled |= clusters.MovePixels(lab, a, b);
            adjacency.inMap[a] = 0;
            work.Add(b);
            for (int64_t i = adjacency.start[b]; i < adjacency.start[size_t(b) + 1]; ++i) {
                const uint32_t x = adjacency.items[size_t(i)];
                if (adjacency.inMap[x]) work.Add(x);
            }
        }
        // The plane equals the copy of the pass before when no merge of this pass moved a pixel.
        if (pass >= 2 && !relabelled) break;
    }
}

// Clusters of fewer than K pixels go to the neighbour with the nearest mean; an absorption makes no
// smaller label absorbable, so one scan suffices.
inline void AbsorbSmallClusters(uint32_t* lab, uint32_t labelCount, int K, Clusters& clusters, Adjacency& adjacency) {
    for (uint32_t a = 1; a <= labelCount && !adjacency.start.empty(); ++a) {
        if (!adjacency.inMap[a] || clusters.count[a] >= K) continue;
        uint32_t b = 0;
        double best = 0;
        for (int64_t i = adjacency.start[a]; i < adjacency.start[size_t(a) + 1]; ++i) {
            const uint32_t c = adjacency.items[size_t(i)];
            if (!adjacency.inMap[c]) continue;
            const double d = std::abs(clusters.mean[c] - clusters.mean[a]);
            if (b == 0 || d < best) {
                b = c;
                best = d;
            }
        }
        if (b == 0) continue;
        clusters.count[b] += clusters.count[a];
        clusters.sum[b] += double(clusters.count[a]) * clusters.mean[b];
        clusters.mean[b] = clusters.sum[b] / double(clusters.count[b]);
        clusters.count[a] = 0;
        clusters.sum[a] = 0;
        clusters.MovePixels(lab, a, b);
        adjacency.inMap[a] = 0;
    }
}

// Every pixel its cluster's mean; a pixel in no cluster (NaN) keeps its value.
template <class T>
void PaintMeans(const T* source, const uint32_t* lab, const PaddedFrame& f, uint32_t labelCount, const Clusters& clusters,
                T* destination) {
    const size_t tableSize = size_t(labelCount) + 1;
    std::vector<T> means(tableSize);
    for (size_t c = 1; c < tableSize; ++c) means[c] = FromMean<T>(clusters.mean[c]);
    ozo::ParallelRows(f.height, 16, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const uint32_t* row = lab + f.origin + y * f.s;
            const T* in = source + y * f.width;
            T* out = destination + y * f.width;
            for (int x = 0; x < f.width; ++x) out[x] = row[x] ? means[row[x]] : in[x];
        }
    });
}

}  // namespace icfk_detail

// The kernel: source and destination height x width, half window h, tolerance in the pixel type.
// 2011 when the half window does not fit the image, 408 / 422 when memory runs out; the destination
// is written only on success.
template <class T>
int IcfkSegment(const T* source, int height, int width, int h, T tolerance, T* destination) {
    using namespace icfk_detail;
    if (h < 0 || h >= height || h >= width) return ST_MIRROR_BORDER_TOO_WIDE;
    const PaddedFrame f(height, width, h);
    std::unique_ptr<T[]> padded;
    std::unique_ptr<uint32_t[]> labelPlane;
    // The frame and its labels grow to nine times the image with the window, its offsets to four:
    // weighed before they are touched.
    const uint64_t side = 2 * uint64_t(h) + 1;
    if (!WorkingMemoryAvailable(uint64_t(f.paddedCount) * (sizeof(T) + sizeof(uint32_t)) + side * side * sizeof(int64_t)))
        return ST_NO_MEMORY;
    try {
        padded.reset(new T[size_t(f.paddedCount)]);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    try {
        labelPlane.reset(new uint32_t[size_t(f.paddedCount)]());
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_32BIT;
    }
    if (const int status = PadMirrored(source, height, width, int(f.paddedHeight), int(f.s), padded.get())) return status;
    try {
        uint32_t* lab = labelPlane.get();
        std::vector<int64_t> offsets(size_t(side) * size_t(side));
        const int K = SortedDiscOffsets(h, f.s, offsets.data());
        const double tol = double(tolerance);
        Clusters clusters;
        uint32_t labelCount = 0;
        {
            std::vector<int64_t> order, levelStart;
            LevelMap(source, height, width, f.s, f.origin, order, levelStart);
            labelCount = GrowClusters(padded.get(), lab, offsets, K, tol, order, levelStart, f.origin, clusters);
        }
        MirrorLabels(lab, f);
        ChainClusters(lab, f, labelCount, clusters);
        Adjacency adjacency;
        MergeCloseClusters(lab, f, labelCount, tol, clusters, adjacency);
        AbsorbSmallClusters(lab, labelCount, K, clusters, adjacency);
        PaintMeans(source, lab, f, labelCount, clusters, destination);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_32BIT;
    }
    return 0;
}

}  // namespace OZOengine
