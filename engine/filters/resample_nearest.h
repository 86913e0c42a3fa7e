#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace OZOengine {

// Nearest-neighbour resampling of one plane: output (i, j) takes source (trunc(i * ry), trunc(j * rx))
// with the scale factors and products in single precision. Fills every destination element; always 0.
template <class T>
int ResampleNearest(const T* src, int srcHeight, int srcWidth, T* dst, int dstHeight, int dstWidth) {
    if (dstHeight <= 0 || dstWidth <= 0 || srcHeight <= 0 || srcWidth <= 0) return 0;
    const float rx = float(srcWidth) / float(dstWidth);
    const float ry = float(srcHeight) / float(dstHeight);
    // Source column of every output column, computed once for all rows.
    std::vector<int32_t> columns(static_cast<size_t>(dstWidth));
    bool everySecond = true, eachTwice = true;
    for (int j = 0; j < dstWidth; ++j) {
        const int c = int(float(j) * rx);
        columns[size_t(j)] = c < srcWidth ? c : srcWidth - 1;
        everySecond &= columns[size_t(j)] == 2 * j;
        eachTwice &= columns[size_t(j)] == j / 2;
    }
    // Halving and doubling, the two uses that matter for speed, get loops without the column table.
    auto fillRow = [&](const T* in, T* out) {
        if (everySecond) {
            for (int j = 0; j < dstWidth; ++j) out[j] = in[2 * j];
        } else if (eachTwice) {
            const int pairs = dstWidth / 2;
            for (int k = 0; k < pairs; ++k) out[2 * k] = out[2 * k + 1] = in[k];
            if (dstWidth % 2) out[dstWidth - 1] = in[pairs];
        } else {
            for (int j = 0; j < dstWidth; ++j) out[j] = in[columns[size_t(j)]];
        }
    };
    // Memory-bound: one thread keeps up with the memory, so the rows are not split.
    int previousRow = -1;
    for (int64_t i = 0; i < dstHeight; ++i) {
        int r = int(float(i) * ry);
        if (r >= srcHeight) r = srcHeight - 1;
        T* out = dst + i * dstWidth;
        // An enlarged row that maps to the source row of the row above repeats it.
        if (r == previousRow) {
            std::memcpy(out, out - dstWidth, sizeof(T) * size_t(dstWidth));
            continue;
        }
        fillRow(src + int64_t(r) * srcWidth, out);
        previousRow = r;
    }
    return 0;
}

}  // namespace OZOengine
