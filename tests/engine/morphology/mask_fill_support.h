#pragma once
// Fixtures of the fillings under a mask: masks of random discs, images of random values, and the
// chamfer layers computed again by Dijkstra-free means (a brute-force scan) for the references.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/image_b.h"
#include "tests/support/images.h"

namespace masktest {

// A binary image of the given bytes.
inline std::unique_ptr<OZOengine::OZO_ImageB> MaskOf(int width, int height, const std::vector<uint8_t>& bytes) {
    auto mask = std::make_unique<OZOengine::OZO_ImageB>(width, height);
    std::copy(bytes.begin(), bytes.end(), mask->store->buffer);
    return mask;
}

// The union of `count` discs of radius up to `radius` at random places.
inline std::vector<uint8_t> DiscMask(int width, int height, int count, int radius, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> bytes(size_t(width) * height, 0);
    for (int d = 0; d < count; ++d) {
        const int cx = int(random() % unsigned(width)), cy = int(random() % unsigned(height));
        const int r = 1 + int(random() % unsigned(radius));
        for (int y = std::max(0, cy - r); y <= std::min(height - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(width - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) bytes[size_t(y) * width + x] = 1;
    }
    return bytes;
}

template <class T>
std::vector<T> RandomValues(size_t n, double low, double high, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> pick(low, high);
    std::vector<T> values(n);
    for (T& v : values) v = T(pick(random));
    return values;
}

// Index i of a line of n reflected about its ends without repeating them.
inline int Reflect(int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; }

// Layer indices (chamfer distance / 5, the outside as background) of the mask, by taking for every
// pixel the least chamfer distance to any background pixel or to the frame.
inline std::vector<int> LayerIndices(const std::vector<uint8_t>& mask, int width, int height) {
    auto metric = [](int dx, int dy) {
        const int a = std::max(std::abs(dx), std::abs(dy)), b = std::min(std::abs(dx), std::abs(dy));
        return a >= 2 * b ? 11 * b + 5 * (a - 2 * b) : 11 * (a - b) + 7 * (2 * b - a);
    };
    std::vector<int> index(mask.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!mask[size_t(y) * width + x]) continue;
            int best = 1 << 30;
            for (int v = -1; v <= height; ++v)
                for (int u = -1; u <= width; ++u) {
                    const bool outside = v < 0 || u < 0 || v >= height || u >= width || !mask[size_t(v) * width + u];
                    if (outside) best = std::min(best, metric(u - x, v - y));
                }
            index[size_t(y) * width + x] = best / 5;
        }
    return index;
}

}  // namespace masktest
