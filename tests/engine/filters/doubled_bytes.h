#pragma once
// The 8-bit doubling worked pixel by pixel in double from its rule: each source pixel's 2 x 2 block
// from its neighbours reflected about the edges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace filtertest {

inline uint8_t Clamped(double v) { return uint8_t(std::min(255.0, std::max(0.0, v))); }

// The block of the pixel c with its neighbours above, below, left and right: top-left, top-right,
// bottom-left, bottom-right.
inline void Block(double c, double u, double d, double l, double r, uint8_t out[4]) {
    const double sum = u + d + l + r, m = std::min(std::min(std::min(c, u), std::min(d, l)), r);
    double v[4] = {c, c, c, c};
    if (c != 0 && c != 255 && m != sum) {
        const double shift = m == 0 ? 2.0 : 0.0;
        const double k = 2.0 * (c + shift) / (sum + 4.0 * shift);
        const double pairs[4] = {u + l, u + r, d + l, d + r};
        for (int q = 0; q < 4; ++q) v[q] = (pairs[q] + 2.0 * shift) * k - shift;
    }
    for (int q = 0; q < 4; ++q) out[q] = Clamped(v[q]);
}

// Each source pixel's block, from its neighbours reflected about the edges.
inline std::vector<uint8_t> Doubled(const std::vector<uint8_t>& s, int h, int w) {
    auto at = [&](int r, int c) {
        r = r < 0 ? (h > 1 ? 1 : 0) : r >= h ? (h > 1 ? h - 2 : 0) : r;
        c = c < 0 ? (w > 1 ? 1 : 0) : c >= w ? (w > 1 ? w - 2 : 0) : c;
        return double(s[size_t(r) * size_t(w) + size_t(c)]);
    };
    std::vector<uint8_t> out(size_t(4) * size_t(h) * size_t(w));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            uint8_t v[4];
            Block(at(i, j), at(i - 1, j), at(i + 1, j), at(i, j - 1), at(i, j + 1), v);
            uint8_t* top = &out[size_t(2 * i) * size_t(2 * w) + size_t(2 * j)];
            uint8_t* bottom = top + 2 * w;
            top[0] = v[0], top[1] = v[1], bottom[0] = v[2], bottom[1] = v[3];
        }
    return out;
}

}  // namespace filtertest
