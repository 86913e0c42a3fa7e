#pragma once
// Rectangular blocks between buffers and mirrored margins. A buffer is height x width elements, row
// by row, with the width as the row stride. Pure functions: no lock, no state; filters call them
// from inside parallel loops.
#include <cstdint>
#include <cstring>

#include "engine/core/status_codes.h"

namespace OZOengine {

// Copies blockHeight x blockWidth elements from (sourceRow, sourceColumn) of the source to
// (destinationRow, destinationColumn) of the destination, one row per memory copy. A block that does
// not lie inside the source gives 2556 (columns) or 2557 (rows), inside the destination 2656 or
// 2657; a negative origin counts as not inside. Nothing is written then.
template <class T>
int CopyBlock(const T* source, int sourceHeight, int sourceWidth, int sourceColumn, int sourceRow, int blockHeight,
              int blockWidth, T* destination, int destinationHeight, int destinationWidth, int destinationRow,
              int destinationColumn) {
    if (sourceColumn < 0 || int64_t(sourceWidth) < int64_t(sourceColumn) + blockWidth) return ST_SUBIMAGE_TOO_WIDE;
    if (sourceRow < 0 || int64_t(sourceHeight) < int64_t(sourceRow) + blockHeight) return ST_SUBIMAGE_TOO_HIGH;
    if (destinationColumn < 0 || int64_t(destinationWidth) < int64_t(blockWidth) + destinationColumn)
        return ST_PLACED_SUBIMAGE_TOO_WIDE;
    if (destinationRow < 0 || int64_t(destinationHeight) < int64_t(blockHeight) + destinationRow)
        return ST_PLACED_SUBIMAGE_TOO_HIGH;
    if (blockWidth <= 0) return 0;
    for (int r = 0; r < blockHeight; ++r) {
        std::memcpy(destination + (int64_t(destinationRow) + r) * destinationWidth + destinationColumn,
                    source + (int64_t(sourceRow) + r) * sourceWidth + sourceColumn, sizeof(T) * size_t(blockWidth));
    }
    return 0;
}

// Copies the destinationHeight x destinationWidth elements at row y, column x of the source into
// the compact destination. 2556 / 2557 when the sub-image leaves the source (a negative origin too).
template <class T>
int ExtractSubImage(const T* source, int sourceHeight, int sourceWidth, int x, int y, T* destination,
                    int destinationHeight, int destinationWidth) {
    if (x < 0 || int64_t(x) + destinationWidth > sourceWidth) return ST_SUBIMAGE_TOO_WIDE;
    if (y < 0 || int64_t(y) + destinationHeight > sourceHeight) return ST_SUBIMAGE_TOO_HIGH;
    if (destinationWidth <= 0) return 0;
    for (int r = 0; r < destinationHeight; ++r) {
        std::memcpy(destination + int64_t(r) * destinationWidth, source + (int64_t(y) + r) * sourceWidth + x,
                    sizeof(T) * size_t(destinationWidth));
    }
    return 0;
}

// Index i of a line of n elements reflected about its first and last element, which are not
// repeated: -1 -> 1, n -> n - 2. Valid for -(n - 1) <= i <= 2(n - 1).
inline int64_t ReflectIndex(int64_t i, int64_t n) {
    if (i < 0) return -i;
    if (i >= n) return 2 * (n - 1) - i;
    return i;
}

// Fills the margin of a destination that holds the source in its middle, from row
// t = (destinationHeight - sourceHeight) / 2 and column l likewise; an odd total padding gives the
// bottom and right margins one more. The margin reflects the source about its first and last rows
// and columns without repeating them; corners take both reflections. The image area is not
// written. A margin that would read beyond the source (negative, or wider than the source minus
// one) gives 2011 before anything is written.
template <class T>
int MirrorBorder(const T* source, int sourceHeight, int sourceWidth, T* destination, int destinationHeight,
                 int destinationWidth) {
    const int64_t H = sourceHeight, W = sourceWidth;
    const int64_t t = (int64_t(destinationHeight) - H) / 2, l = (int64_t(destinationWidth) - W) / 2;
    const int64_t b = destinationHeight - H - t, r = destinationWidth - W - l;
    if (t < 0 || l < 0) return ST_MIRROR_BORDER_TOO_WIDE;
    if (t > H - 1 || b > H - 1 || l > W - 1 || r > W - 1) return ST_MIRROR_BORDER_TOO_WIDE;
    const int64_t dw = destinationWidth;
    for (int64_t dy = 0; dy < destinationHeight; ++dy) {
        const T* in = source + ReflectIndex(dy - t, H) * W;
        T* out = destination + dy * dw;
        const bool imageRow = dy >= t && dy < t + H;
        for (int64_t dx = 0; dx < l; ++dx) out[dx] = in[ReflectIndex(dx - l, W)];
        // The middle of a margin row is a plain copy of the reflected source row; in an image row
        // it is the image itself and stays as it is. A destination narrower than the source ends
        // before the image's right edge.
        const int64_t middleEnd = l + W < dw ? l + W : dw;
        if (!imageRow && middleEnd > l) std::memcpy(out + l, in, sizeof(T) * size_t(middleEnd - l));
        for (int64_t dx = l + W; dx < dw; ++dx) out[dx] = in[ReflectIndex(dx - l, W)];
    }
    return 0;
}

// Places the source in the middle of the larger destination (CopyBlock; 2656 / 2657 when the
// destination is smaller) and mirrors it into the margin (MirrorBorder).
template <class T>
int PadMirrored(const T* source, int sourceHeight, int sourceWidth, int destinationHeight, int destinationWidth,
                T* destination) {
    const int status = CopyBlock(source, sourceHeight, sourceWidth, 0, 0, sourceHeight, sourceWidth, destination,
                                 destinationHeight, destinationWidth, (destinationHeight - sourceHeight) / 2,
                                 (destinationWidth - sourceWidth) / 2);
    if (status) return status;
    return MirrorBorder(source, sourceHeight, sourceWidth, destination, destinationHeight, destinationWidth);
}

}  // namespace OZOengine
