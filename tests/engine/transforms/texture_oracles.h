#pragma once
// Independent references for the texture transforms: disc cells listed from their definition, disc
// sums at mirrored coordinates in exact or long double arithmetic, random planes.
#include <cstdint>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

namespace texturetest {

// (dx, dy) of the disc of radius r: inside the circle, plus the four axis tips; row order.
inline std::vector<std::pair<int, int>> DiscCells(int r) {
    std::vector<std::pair<int, int>> cells;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy < r * r || (dy == 0 && (dx == r || dx == -r)) || (dx == 0 && (dy == r || dy == -r)))
                cells.emplace_back(dx, dy);
    return cells;
}

// Reflected about the first and last index without repeating them.
inline int Mirror(int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; }

// The disc sum and the sum of squares at (x, y), each element as long double.
template <class T>
void DiscSums(const std::vector<T>& p, int h, int w, int x, int y, int r, long double& s1, long double& s2) {
    s1 = s2 = 0;
    for (const auto& [dx, dy] : DiscCells(r)) {
        const long double v = (long double)p[size_t(Mirror(y + dy, h)) * size_t(w) + size_t(Mirror(x + dx, w))];
        s1 += v;
        s2 += v * v;
    }
}

// The same exactly, for integer elements.
template <class T>
void ExactDiscSums(const std::vector<T>& p, int h, int w, int x, int y, int r, int64_t& s1, int64_t& s2) {
    s1 = s2 = 0;
    for (const auto& [dx, dy] : DiscCells(r)) {
        const int64_t v = int64_t(p[size_t(Mirror(y + dy, h)) * size_t(w) + size_t(Mirror(x + dx, w))]);
        s1 += v;
        s2 += v * v;
    }
}

template <class T>
std::vector<T> RandomPlane(int h, int w, unsigned seed, double lo, double hi) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<T> v(size_t(h) * size_t(w));
    for (T& x : v) x = T(d(rng));
    return v;
}

}  // namespace texturetest
