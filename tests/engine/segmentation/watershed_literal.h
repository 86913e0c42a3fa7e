#pragma once
// A slow, literal rendering of the immersion flooding for comparison: a level-wide pass per level
// with a distance array, a FIFO queue with a ring marker, neighbour existence tested per pixel,
// basins counted as founded, then the completion pass in raster order. An image whose pixels all
// lie in the first level floods nothing (no basins, labels -1); a diagonal beyond the image is no
// watershed pixel.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace wstest {

// Labels of an integer level plane (levels 0 .. levelCount - 1) with keys for the completion pass.
template <class Level, class Key>
std::pair<int, std::vector<int32_t>> LiteralWatershed(const std::vector<Level>& level, const std::vector<Key>& key,
                                                      int w, int h, int64_t levelCount) {
    const int64_t n = int64_t(w) * h;
    std::vector<int32_t> lab(static_cast<size_t>(n), -1);
    std::vector<int64_t> count(static_cast<size_t>(levelCount), 0);
    for (int64_t i = 0; i < n; ++i) ++count[size_t(level[size_t(i)])];
    if (levelCount > 0 && count[0] == n) return {0, lab};
    std::vector<std::vector<int64_t>> pixelsOf(static_cast<size_t>(levelCount));
    for (int64_t i = 0; i < n; ++i) pixelsOf[size_t(level[size_t(i)])].push_back(i);
    // Ring order: up-left, up, up-right, right, down-right, down, down-left, left.
    const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    const int dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    const auto neighbour = [&](int64_t p, int j, int64_t& q) {
        const int x = int(p % w) + dx[j], y = int(p / w) + dy[j];
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        q = int64_t(y) * w + x;
        return true;
    };
    constexpr int64_t kMarker = -1;
    std::vector<int32_t> dist(static_cast<size_t>(n), 0);
    std::deque<int64_t> queue;
    int32_t basins = 0;
    for (int64_t k = 0; k < levelCount; ++k) {
        const std::vector<int64_t>& pixels = pixelsOf[size_t(k)];
        if (pixels.empty()) continue;
        for (int64_t p : pixels) lab[size_t(p)] = -2;
        for (int64_t p : pixels) {
            for (int j = 0; j < 8; ++j) {
                int64_t q;
                if (neighbour(p, j, q) && lab[size_t(q)] >= 0) {
                    dist[size_t(p)] = 1;
                    queue.push_back(p);
                    break;
                }
            }
        }
        queue.push_back(kMarker);
        int32_t d = 1;
        for (;;) {
            const int64_t p = queue.front();
            queue.pop_front();
            if (p == kMarker) {
                if (queue.empty()) break;
                queue.push_back(kMarker);
                ++d;
                continue;
            }
            for (int j = 0; j < 8; ++j) {
                int64_t q;
                if (!neighbour(p, j, q)) continue;
                int32_t& lp = lab[size_t(p)];
                const int32_t lq = lab[size_t(q)];
                if (dist[size_t(q)] < d && lq > 0) {
                    if (lp == -2 || lp == 0) lp = lq;
                    else if (lp != lq) lp = 0;
                } else if (dist[size_t(q)] < d && lq == 0) {
                    if (lp == -2) lp = 0;
                } else if (lq == -2 && dist[size_t(q)] == 0) {
                    dist[size_t(q)] = d + 1;
                    queue.push_back(q);
                }
            }
        }
        for (int64_t p : pixels) {
            dist[size_t(p)] = 0;
            if (lab[size_t(p)] != -2) continue;
            lab[size_t(p)] = ++basins;
            queue.push_back(p);
            while (!queue.empty()) {
                const int64_t q = queue.front();
                queue.pop_front();
                for (int j = 0; j < 8; ++j) {
                    int64_t r;
                    if (neighbour(q, j, r) && lab[size_t(r)] == -2) {
                        lab[size_t(r)] = basins;
                        queue.push_back(r);
                    }
                }
            }
        }
    }
    // Completion pass. Directions up, right, down, left are ring places 1, 3, 5, 7; the diagonal
    // clockwise after each is the ring place after it.
    const auto labelAt = [&](int64_t p, int j) {
        int64_t q;
        return neighbour(p, j, q) ? lab[size_t(q)] : -1;
    };
    for (int64_t p = 0; p < n; ++p) {
        if (lab[size_t(p)] == 0) continue;
        int noted[4], m = 0;
        bool touching = false;
        for (int d = 0; d < 4; ++d) {
            int64_t q;
            if (!neighbour(p, 2 * d + 1, q)) continue;
            if (lab[size_t(q)] == lab[size_t(p)]) continue;
            if (lab[size_t(q)] == 0) noted[m++] = d;
            else if (key[size_t(p)] >= key[size_t(q)]) touching = true;
        }
        if (!touching) continue;
        bool keep = false;
        if (m == 2) {
            const int a = noted[0], b = noted[1];
            const int corner = b == a + 1 ? a : (a == 0 && b == 3 ? 3 : -1);
            keep = corner >= 0 && labelAt(p, (2 * corner + 2) % 8) == 0;
        } else if (m >= 3) {
            for (int i = 0; i < 3; ++i) keep = keep || labelAt(p, (2 * noted[i] + 2) % 8) == 0;
        }
        if (!keep) lab[size_t(p)] = 0;
    }
    return {basins, lab};
}

}  // namespace wstest
