#pragma once
// Geometry kernels that move elements without computing new ones. Buffers are height x width
// elements, row by row, with the width as the row stride. Pure functions: no lock, no state.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/kernels/swap_quadrants.h"

namespace OZOengine {

namespace geometry_detail {
// Square tiles small enough that a tile of the source and one of the destination stay in L1 for
// every element size up to double, so neither side is walked a column at a time across memory.
constexpr int kTurnTile = 32;
}  // namespace geometry_detail

// Writes the W rows of H elements of a quarter turn, destination (i, j) = source[at(i, j)], in
// tiles so that neither side is walked a column at a time across memory.
template <class T, class At>
void TurnTiled(const T* source, int H, int W, T* destination, At at) {
    constexpr int tile = geometry_detail::kTurnTile;
    for (int i0 = 0; i0 < W; i0 += tile) {
        const int i1 = std::min(W, i0 + tile);
        for (int j0 = 0; j0 < H; j0 += tile) {
            const int j1 = std::min(H, j0 + tile);
            for (int i = i0; i < i1; ++i) {
                T* out = destination + int64_t(i) * H;
                for (int j = j0; j < j1; ++j) out[j] = source[at(i, j)];
            }
        }
    }
}

// Counter-clockwise quarter turn: the destination has W rows of H elements and
// destination (i, j) = source (j, W - 1 - i).
template <class T>
void RotateLeft90Kernel(const T* source, int H, int W, T* destination) {
    TurnTiled(source, H, W, destination, [W](int i, int j) { return int64_t(j) * W + (W - 1 - i); });
}

// Clockwise quarter turn: the destination has W rows of H elements and
// destination (i, j) = source (H - 1 - j, i).
template <class T>
void RotateRight90Kernel(const T* source, int H, int W, T* destination) {
    TurnTiled(source, H, W, destination, [H, W](int i, int j) { return int64_t(H - 1 - j) * W + i; });
}

// Destination (y, x) = source ((y + H/2) mod H, (x + W/2) mod W); 1606 with nothing written for an
// odd side. Source and destination may be the same buffer.
template <class T>
int ShiftHalfKernel(const T* source, int height, int width, T* destination) {
    return SwapQuadrants(source, height, width, destination);
}

// Fills the margins around a source already placed in the middle of the destination (at row
// (dh - H) / 2, column (dw - W) / 2) by repeating the edge elements outward: rows above and below
// repeat the first and last rows, columns left and right the first and last elements of their row,
// corners the corner elements. 2011 with nothing written when a margin is negative.
template <class T>
int ExpandReplicateKernel(const T* source, int H, int W, T* destination, int dh, int dw) {
    const int64_t mx = (int64_t(dw) - W) / 2, my = (int64_t(dh) - H) / 2;
    if (mx < 0 || my < 0) return ST_MIRROR_BORDER_TOO_WIDE;
    if (H <= 0 || W <= 0) return 0;
    const int64_t right = dw - W - mx, bottom = dh - H - my;
    // Image rows: the side margins repeat the row's ends.
    for (int64_t r = 0; r < H; ++r) {
        T* out = destination + (my + r) * dw;
        const T* in = source + r * W;
        std::fill(out, out + mx, in[0]);
        std::fill(out + mx + W, out + mx + W + right, in[W - 1]);
    }
    // Rows above and below are whole copies of the first and last framed rows.
    const T* first = destination + my * dw;
    const T* last = destination + (my + H - 1) * dw;
    for (int64_t r = 0; r < my; ++r) std::memcpy(destination + r * dw, first, sizeof(T) * size_t(dw));
    for (int64_t r = 0; r < bottom; ++r) std::memcpy(destination + (my + H + r) * dw, last, sizeof(T) * size_t(dw));
    return 0;
}

}  // namespace OZOengine
