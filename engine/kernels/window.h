#pragma once
// Window masks and offset lists for neighbourhood filters. A mask is height x width bytes, row by
// row; a cell is in the window when its byte is 1. The centre cell is at row (height - 1) / 2 and
// column (width - 1) / 2, so an even window reaches one cell further right and down. Pure
// functions: no lock, no state.
#include <cstdint>

#include "engine/core/status_codes.h"

namespace OZOengine {

// The mask of the ellipse inscribed in a width x height window: inside or outside per cell. 750 for
// a zero width, 752 for a zero height; a window 1 wide or 1 high is all ones.
inline int EllipticWindowMask(uint8_t* mask, int width, int height, uint8_t inside, uint8_t outside) {
    if (width == 0) return ST_ELLIPSE_ZERO_X_AXIS;
    if (height == 0) return ST_ELLIPSE_ZERO_Y_AXIS;
    if (width < 0 || height < 0) return 0;
    if (width == 1 || height == 1) {
        for (int64_t i = 0; i < int64_t(width) * height; ++i) mask[i] = 1;
        return 0;
    }
    const bool oddWidth = width % 2 == 1, oddHeight = height % 2 == 1;
    // Odd sides sample integer offsets with semi-axis side / 2; even sides half-integer offsets with
    // a semi-axis a little longer than half the side, so that 2 x 2 is full.
    const double semiX2 = oddWidth ? double(width / 2) * double(width / 2) : (double(width - 1) * (width - 1) + 1) / 4;
    const double semiY2 =
        oddHeight ? double(height / 2) * double(height / 2) : (double(height - 1) * (height - 1) + 1) / 4;
    for (int row = 0; row < height; ++row) {
        const double y = oddHeight ? double(row - height / 2) : double(row - height / 2) + 0.5;
        const double termY = y == 0.0 ? 0.0 : y * y / semiY2;
        for (int column = 0; column < width; ++column) {
            const double x = oddWidth ? double(column - width / 2) : double(column - width / 2) + 0.5;
            const double s = (x == 0.0 ? 0.0 : x * x / semiX2) + termY;
            bool out;
            if (oddWidth && oddHeight) out = s > 1.0 || (s == 1.0 && x != 0.0 && y != 0.0);
            else if (!oddWidth && !oddHeight) out = s - 0.000001 > 1.0;
            else if (!oddWidth) out = s - 0.000001 > 1.0 || (s == 1.0 && y != 0.0);
            else out = s - 0.000001 > 1.0 || (s == 1.0 && x != 0.0);
            mask[int64_t(row) * width + column] = out ? outside : inside;
        }
    }
    return 0;
}

// For each cell of the mask holding 1, in row order, its buffer offset from the window's centre in
// a buffer of the given row stride. Returns how many it wrote.
inline int WindowOffsets(const uint8_t* mask, int height, int width, int64_t* offsets, int64_t stride) {
    int count = 0;
    const int top = (height - 1) / 2, left = (width - 1) / 2;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (mask[int64_t(row) * width + column] == 1) offsets[count++] = (row - top) * stride + (column - left);
    return count;
}

namespace window_detail {
// 1 where the cell is set and its neighbour (dy, dx) is not or lies outside the window.
inline void EdgeMask(const uint8_t* mask, int height, int width, uint8_t* result, int dy, int dx) {
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const int64_t i = int64_t(row) * width + column;
            const int r = row + dy, c = column + dx;
            const bool neighbour = r >= 0 && r < height && c >= 0 && c < width && mask[int64_t(r) * width + c] == 1;
            result[i] = mask[i] == 1 && !neighbour ? 1 : 0;
        }
    }
}
}  // namespace window_detail

// Cells that leave the window when it moves one column right (offsets relative to the old place).
inline void LeftEdgeMask(const uint8_t* mask, int height, int width, uint8_t* result) {
    window_detail::EdgeMask(mask, height, width, result, 0, -1);
}
// Cells that enter the window when it moves one column right (relative to the new place).
inline void RightEdgeMask(const uint8_t* mask, int height, int width, uint8_t* result) {
    window_detail::EdgeMask(mask, height, width, result, 0, 1);
}
// Cells that leave the window when it moves one row down.
inline void TopEdgeMask(const uint8_t* mask, int height, int width, uint8_t* result) {
    window_detail::EdgeMask(mask, height, width, result, -1, 0);
}
// Cells that enter the window when it moves one row down.
inline void BottomEdgeMask(const uint8_t* mask, int height, int width, uint8_t* result) {
    window_detail::EdgeMask(mask, height, width, result, 1, 0);
}

// The four edge masks at once; a running window sum subtracts the pixels under the leaving cells
// and adds those under the entering ones.
inline void WindowEdgeMasks(const uint8_t* mask, int height, int width, uint8_t* left, uint8_t* right, uint8_t* top,
                            uint8_t* bottom) {
    LeftEdgeMask(mask, height, width, left);
    RightEdgeMask(mask, height, width, right);
    TopEdgeMask(mask, height, width, top);
    BottomEdgeMask(mask, height, width, bottom);
}

}  // namespace OZOengine
