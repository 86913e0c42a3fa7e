/*
 * Grows clusters from seed pixels taken alternately from the brightest and the darkest level,
 * merges touching clusters with close means, absorbs those smaller than the disc, and writes each
 * cluster's mean to its pixels. All stages share one label plane with a mirrored margin of h
 * pixels and the sums and counts indexed by label, where 0 means no cluster. The margin lets the
 * disc and the neighbour scan run without bounds checks.
 */
#pragma once
// A slow, literal rendering of cluster segmentation for comparison: ordered maps and sets, a full
// restart after every merge, relabelling and plane comparison by full scans. Merges compare the
// difference of the means, NaN pixels take no part.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace icfktest {

// Mirrors without repeating the edge: for n = 5, -2 gives 2 and 5 gives 3. It folds once only, so
// the margin must be smaller than n.
inline int Reflect(int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; }

// Clamps before the cast, since converting an out-of-range double is undefined. For 8 bits, 250 +
// 12 gives 255 and 4 - 12 gives 0.
template <class T>
T Limit(double v) {
    const double lo = std::is_floating_point_v<T> ? double(std::numeric_limits<T>::lowest()) : 0.0;
    const double hi = double(std::numeric_limits<T>::max());
    return T(v < lo ? lo : v > hi ? hi : v);
}

template <class T>
std::vector<T> LiteralIcfk(const std::vector<T>& src, int H, int W, int h, T tol) {
    const int S = W + 2 * h, PH = H + 2 * h;
    std::vector<T> pix(size_t(S) * PH);
    for (int r = 0; r < PH; ++r)
        for (int c = 0; c < S; ++c) pix[size_t(r) * S + c] = src[size_t(Reflect(r - h, H)) * W + Reflect(c - h, W)];
    std::vector<uint32_t> lab(pix.size(), 0);
    // The disc: inside the circle of radius h, points on it only on the axes; the centre first.
    std::vector<long> offsets{0};
    for (int dy = -h; dy <= h; ++dy)
        for (int dx = -h; dx <= h; ++dx) {
            // Radii 1, 2 and 3 give 5, 13 and 29 points. At radius 5 the point (3, 4) has d = 25
            // and is left out, while (5, 0) stays.
            const int d = dx * dx + dy * dy;
            if ((dx || dy) && (d < h * h || (d == h * h && (dx == 0 || dy == 0)))) offsets.push_back(long(dy) * S + dx);
        }
    const int K = int(offsets.size());
    std::map<T, std::vector<std::pair<int, int>>> levels;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const T v = src[size_t(r) * W + c];
            if (v == v) levels[v].push_back({c, r});
        }
    // Entry 0 is a placeholder, so that labels start at 1.
    std::vector<double> sum{0}, mean;
    std::vector<double> count{0};
    // Grows from one pixel. An unlabelled seed opens a cluster around its own value; a labelled
    // one extends its cluster around the current mean, cast to T, and skips the centre. The range
    // is fixed before the loop, so pixels added here do not shift it.
    const auto process = [&](int c, int r) {
        const long p = long(r + h) * S + (c + h);
        uint32_t v = lab[size_t(p)];
        T m = v ? T(sum[v] / count[v]) : pix[size_t(p)];
        if (!v && m != m) return;
        const T lo = Limit<T>(double(m) - double(tol)), hi = Limit<T>(double(m) + double(tol));
        size_t first = 1;
        if (!v) {
            v = uint32_t(sum.size());
            sum.push_back(0);
            count.push_back(0);
            first = 0;
        }
        for (size_t i = first; i < offsets.size(); ++i) {
            const long q = p + offsets[i];
            // Margin pixels are labelled and summed too, so mirrored copies weigh in the mean. A
            // NaN fails both comparisons.
            if (lab[size_t(q)] == 0 && lo <= pix[size_t(q)] && pix[size_t(q)] <= hi) {
                lab[size_t(q)] = v;
                sum[v] += double(pix[size_t(q)]);
                count[v] += 1;
            }
        }
    };
    std::vector<T> keys;
    for (const auto& [k, list] : levels) keys.push_back(k);
    long high = long(keys.size()) - 1, low = 0;
    bool highTurn = true;
    // The turn passes to the other end only after a pixel was taken; an empty level moves its end
    // inward and keeps the turn. Both ends may draw from the same last level.
    while (!keys.empty() && high >= low && high >= 0 && low < long(keys.size())) {
        long& cur = highTurn ? high : low;
        auto& list = levels[keys[size_t(cur)]];
        if (!list.empty()) {
            const auto [c, r] = list.back();
            list.pop_back();
            process(c, r);
            highTurn = !highTurn;
        } else {
            cur += highTurn ? -1 : 1;
            // This extra step on the top left pixel can label more pixels and so belongs to the
            // sequence. It may meet a NaN there, which process turns away.
            process(0, 0);
        }
    }
    // The margin takes the mirrored image labels.
    std::vector<uint32_t> inner(size_t(H) * W);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) inner[size_t(r) * W + c] = lab[size_t(r + h) * S + c + h];
    for (int r = 0; r < PH; ++r)
        for (int c = 0; c < S; ++c) lab[size_t(r) * S + c] = inner[size_t(Reflect(r - h, H)) * W + Reflect(c - h, W)];
    mean.assign(sum.size(), 0);
    for (size_t c = 1; c < sum.size(); ++c) mean[c] = sum[c] / count[c];
    // Changes image pixels only; the margin keeps its labels, so a later pass can still meet a
    // merged label there.
    const auto relabel = [&](uint32_t a, uint32_t b) {
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c)
                if (lab[size_t(r + h) * S + c + h] == a) lab[size_t(r + h) * S + c + h] = b;
    };
    std::map<uint32_t, std::set<uint32_t>> adj;
    std::vector<uint32_t> copy;
    for (int pass = 1; pass <= 11; ++pass) {
        adj.clear();
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                const uint32_t a = lab[size_t(r + h) * S + c + h];
                // Looks one pixel into the margin, so h must be at least 1.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const uint32_t b = lab[size_t(r + h + dy) * S + c + h + dx];
                        if (a != b && a && b) {
                            adj[a].insert(b);
                            adj[b].insert(a);
                        }
                    }
            }
        for (auto it = adj.begin(); it != adj.end();) {
            const uint32_t a = it->first;
            uint32_t target = 0;
            // Takes the lowest label that is strictly larger in count and strictly closer than the
            // tolerance. Equal counts never merge, nor does anything at tolerance 0.
            for (const uint32_t b : it->second)
                if (std::abs(mean[a] - mean[b]) < double(tol) && count[a] < count[b]) {
                    target = b;
                    break;
                }
            if (!target) {
                ++it;
                continue;
            }
            count[target] += count[a];
            sum[target] += sum[a];
            mean[target] = sum[target] / count[target];
            count[a] = 0;
            sum[a] = 0;
            relabel(a, target);
            for (const uint32_t b : it->second) adj[b].erase(a);
            adj.erase(it);
            it = adj.begin();
        }
        // The first pass has nothing to compare with, so at least two passes run.
        if (pass == 1) copy = lab;
        else if (lab == copy) break;
        else copy = lab;
    }
    for (auto it = adj.begin(); it != adj.end();) {
        const uint32_t a = it->first;
        // Clusters below the disc's pixel count go to the neighbour with the nearest mean, the
        // lowest label on a tie.
        if (count[a] >= K || it->second.empty()) {
            ++it;
            continue;
        }
        uint32_t b = *it->second.begin();
        for (const uint32_t c : it->second)
            if (std::abs(mean[c] - mean[a]) < std::abs(mean[b] - mean[a])) b = c;
        count[b] += count[a];
        // Adds the absorbed pixels at the target's mean, which leaves that mean as it was: 200
        // over 20 pixels plus 3 at 10 is 230 over 23, still 10.
        sum[b] += count[a] * mean[b];
        mean[b] = sum[b] / count[b];
        count[a] = 0;
        sum[a] = 0;
        relabel(a, b);
        for (const uint32_t x : it->second) adj[x].erase(a);
        adj.erase(it);
        it = adj.begin();
    }
    std::vector<T> out(size_t(H) * W);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const uint32_t l = lab[size_t(r + h) * S + c + h];
            out[size_t(r) * W + c] = l ? T(mean[l]) : src[size_t(r) * W + c];
        }
    return out;
}

}  // namespace icfktest
