#pragma once
// Fixtures and an independent oracle for the watershed tests: smoothed random fields and the
// regional minima of a plane (8-connected plateaus without a lower neighbour) by flood fill.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/images.h"
#include "tests/support/images.h"

namespace wstest {

// Uniform noise smoothed by two 3 x 3 box passes (edges replicated), scaled to [0, top].
inline std::vector<double> SmoothField(int w, int h, unsigned seed, double top) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> a(size_t(w) * h), b(a.size());
    for (double& v : a) v = u(rng);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int yy = std::min(std::max(y + dy, 0), h - 1), xx = std::min(std::max(x + dx, 0), w - 1);
                        s += a[size_t(yy) * w + xx];
                    }
                b[size_t(y) * w + x] = s / 9;
            }
        a.swap(b);
    }
    for (double& v : a) v = (v - 0.25) * 2 * top;
    for (double& v : a) v = std::min(std::max(v, 0.0), top);
    return a;
}

// Regional minima of a plane compared by less(): each pixel's minimum number (1..m) or 0.
template <class V, class Less>
std::vector<int> RegionalMinima(const std::vector<V>& v, int w, int h, Less less, int* count) {
    std::vector<int> id(v.size(), -1);
    std::vector<int> result(v.size(), 0);
    int m = 0;
    for (size_t start = 0; start < v.size(); ++start) {
        if (id[start] != -1) continue;
        // The plateau of equal values through start, and whether a lower pixel touches it.
        std::vector<size_t> plateau{start}, stack{start};
        id[start] = 0;
        bool lower = false;
        while (!stack.empty()) {
            const size_t p = stack.back();
            stack.pop_back();
            const int px = int(p % size_t(w)), py = int(p / size_t(w));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = px + dx, y = py + dy;
                    if ((dx == 0 && dy == 0) || x < 0 || y < 0 || x >= w || y >= h) continue;
                    const size_t q = size_t(y) * w + x;
                    if (less(v[q], v[p])) lower = true;
                    else if (!less(v[p], v[q]) && id[q] == -1) {
                        id[q] = 0;
                        plateau.push_back(q);
                        stack.push_back(q);
                    }
                }
        }
        if (!lower) {
            ++m;
            for (size_t q : plateau) result[q] = m;
        }
    }
    *count = m;
    return result;
}

// Floods the image and takes its labels into a 32-bit image: (basin count, labels).
inline std::pair<int, std::vector<int32_t>> Flood(OZOengine::OZO_Image& image) {
    const int count = image.ComputeWatershed();
    std::unique_ptr<OZOengine::OZO_Image> labels(
        OZOengine::CreateImageOfType(image.width, image.height, OZOengine::IMG_UINT32));
    EXPECT_EQ(labels->TakeWatershedLabels(&image), 0);
    std::vector<int32_t> out;
    for (uint32_t v : ozotest::ElementsOf<uint32_t>(*labels)) out.push_back(int32_t(v));
    return {count, out};
}

}  // namespace wstest
