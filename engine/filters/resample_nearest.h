#pragma once
#include <cstdint>
#include <cstring>

namespace OZOengine {

// Nearest-neighbour resampling of one plane: output (i, j) takes source (trunc(i * ry), trunc(j * rx))
// with the scale factors and products in single precision. Fills every destination element; always 0.
template <class T>
int ResampleNearest(const T* src, int srcHeight, int srcWidth, T* dst, int dstHeight, int dstWidth) {
    if (dstHeight <= 0 || dstWidth <= 0 || srcHeight <= 0 || srcWidth <= 0) return 0;
    const float rx = float(srcWidth) / float(dstWidth);
    const float ry = float(srcHeight) / float(dstHeight);
    // Source column of every output column, computed once for all rows.
    int32_t stackColumns[1024];
    int32_t* columns = dstWidth <= 1024 ? stackColumns : new int32_t[static_cast<size_t>(dstWidth)];
    for (int j = 0; j < dstWidth; ++j) {
        int c = int(float(j) * rx);
        columns[j] = c < srcWidth ? c : srcWidth - 1;
    }
    int previousRow = -1;
    for (int i = 0; i < dstHeight; ++i) {
        int r = int(float(i) * ry);
        if (r >= srcHeight) r = srcHeight - 1;
        T* out = dst + int64_t(i) * dstWidth;
        if (r == previousRow) {
            std::memcpy(out, out - dstWidth, sizeof(T) * size_t(dstWidth));
            continue;
        }
        const T* in = src + int64_t(r) * srcWidth;
        for (int j = 0; j < dstWidth; ++j) out[j] = in[columns[j]];
        previousRow = r;
    }
    if (columns != stackColumns) delete[] columns;
    return 0;
}

}  // namespace OZOengine
