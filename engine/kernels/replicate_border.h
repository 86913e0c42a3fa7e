#pragma once
#include <cstdint>
#include <cstring>

#include "engine/core/status_codes.h"

namespace OZOengine {

// Fills the frame around an image already copied into the framed buffer at (top, left): rows above
// repeat image row 0, rows below the last row, columns to the sides the first or last pixel of their
// row, corners the corner pixels. The source argument is not read; the framed buffer holds the image.
// The status ReplicateBorderPad answers for these sizes, without touching a buffer.
inline int ReplicateBorderStatus(int height, int width, int framedHeight, int framedWidth, int top, int left) {
    if (top < 0) return ST_SUBIMAGE_NEGATIVE_Y;
    if (left < 0) return ST_SUBIMAGE_NEGATIVE_X;
    const int right = framedWidth - width - left;
    const int bottom = framedHeight - height - top;
    if (right < 0) return ST_SUBIMAGE_OUTSIDE_HORIZONTALLY;
    if (bottom < 0) return ST_SUBIMAGE_OUTSIDE_VERTICALLY;
    if (top >= height || left >= width) return ST_MIRROR_BORDER_TOO_WIDE;
    return 0;
}

template <class T>
int ReplicateBorderPad(const T* /*source*/, int height, int width, int framedHeight, int framedWidth, int top,
                       int left, T* framed) {
    if (const int status = ReplicateBorderStatus(height, width, framedHeight, framedWidth, top, left)) return status;
    const int64_t stride = framedWidth;
    for (int r = top; r < top + height; ++r) {
        T* row = framed + r * stride;
        const T first = row[left];
        const T last = row[left + width - 1];
        for (int c = 0; c < left; ++c) row[c] = first;
        for (int c = left + width; c < framedWidth; ++c) row[c] = last;
    }
    const T* firstRow = framed + top * stride;
    const T* lastRow = framed + (int64_t(top) + height - 1) * stride;
    for (int r = 0; r < top; ++r) std::memcpy(framed + r * stride, firstRow, sizeof(T) * size_t(framedWidth));
    for (int r = top + height; r < framedHeight; ++r)
        std::memcpy(framed + r * stride, lastRow, sizeof(T) * size_t(framedWidth));
    return 0;
}

}  // namespace OZOengine
