#pragma once
// An independent labelling to check the labeller against.
#include <cstdint>
#include <vector>

namespace ozotest {

// Objects numbered 1..N in raster order of their first pixel, by a flood fill from each unvisited
// foreground pixel in raster order.
inline uint32_t FloodLabels(const std::vector<uint8_t>& mask, int rows, int columns, bool eight, std::vector<uint32_t>& out) {
    out.assign(mask.size(), 0);
    uint32_t n = 0;
    std::vector<int64_t> stack;
    for (int64_t start = 0; start < int64_t(mask.size()); ++start) {
        if (!mask[start] || out[start]) continue;
        out[start] = ++n;
        stack.push_back(start);
        while (!stack.empty()) {
            const int64_t p = stack.back();
            stack.pop_back();
            const int y = int(p / columns), x = int(p % columns);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
                    const int ny = y + dy, nx = x + dx;
                    if (ny < 0 || ny >= rows || nx < 0 || nx >= columns) continue;
                    const int64_t q = int64_t(ny) * columns + nx;
                    if (mask[q] && !out[q]) {
                        out[q] = n;
                        stack.push_back(q);
                    }
                }
            }
        }
    }
    return n;
}

}  // namespace ozotest
