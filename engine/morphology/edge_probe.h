#pragma once
#include <cstdint>
#include <cstring>

namespace OZOengine {

// A binary image of one border line: kind 0 the first row, 1 the last row, 2 the first column,
// 3 the last column; any other kind leaves all 0.
inline void EdgeProbeKernel(int kind, uint8_t* destination, int height, int width) {
    const int64_t w = width;
    std::memset(destination, 0, size_t(int64_t(height) * w));
    if (height <= 0 || width <= 0) return;
    switch (kind) {
    case 0: std::memset(destination, 1, size_t(w)); break;
    case 1: std::memset(destination + (int64_t(height) - 1) * w, 1, size_t(w)); break;
    case 2:
        for (int y = 0; y < height; ++y) destination[y * w] = 1;
        break;
    case 3:
        for (int y = 0; y < height; ++y) destination[y * w + w - 1] = 1;
        break;
    default: break;
    }
}

}  // namespace OZOengine
