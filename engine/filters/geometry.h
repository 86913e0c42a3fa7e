#pragma once
// Geometry kernels that move elements without computing new ones. Buffers are height x width
// elements, row by row, with the width as the row stride. Pure functions: no lock, no state.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/status_codes.h"
#include "engine/filters/row_split.h"
#include "engine/kernels/swap_quadrants.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace geometry_detail {
// Side of the square tiles of a quarter turn: a tile row is one to four cache lines, a tile at
// most 16 KB.
template <class T>
constexpr int kTurnTile = sizeof(T) <= 4 ? 64 : 32;
}  // namespace geometry_detail

// Writes the W rows of H elements of a quarter turn of the H x W source, tile by tile. Rows of a
// power-of-two stride share a few cache sets, so a tile walked a column at a time in place would
// evict itself: each tile's source rows are copied into a compact buffer, turned there and written
// out as whole rows, so every line of memory is touched once. Bands of destination rows are split
// over threads; the result is the same on any thread count. Left: destination (i, j) =
// source (j, W - 1 - i); right: destination (i, j) = source (H - 1 - j, i).
template <bool Left, class T>
void TurnTiled(const T* source, int H, int W, T* destination) {
    constexpr int B = geometry_detail::kTurnTile<T>;
    const int64_t bands = (int64_t(W) + B - 1) / B;
    ozo::ParallelRows(bands, MinRowsPerThread(int64_t(B) * H), [&](int64_t firstBand, int64_t lastBand) {
        alignas(64) T in[B][B];
        alignas(64) T out[B][B];
        for (int64_t band = firstBand; band < lastBand; ++band) {
            const int i0 = int(band) * B, cw = std::min(W - i0, B);
            // Source columns of the band's destination rows.
            const int64_t c0 = Left ? int64_t(W) - i0 - cw : i0;
            for (int j0 = 0; j0 < H; j0 += B) {
                const int rh = std::min(H - j0, B);
                // Source rows of the tile's destination columns.
                const int64_t r0 = Left ? j0 : int64_t(H) - j0 - rh;
                for (int r = 0; r < rh; ++r)
                    std::memcpy(in[r], source + (r0 + r) * W + c0, sizeof(T) * size_t(cw));
                for (int a = 0; a < cw; ++a)
                    for (int b = 0; b < rh; ++b) out[a][b] = Left ? in[b][cw - 1 - a] : in[rh - 1 - b][a];
                for (int a = 0; a < cw; ++a)
                    std::memcpy(destination + (int64_t(i0) + a) * H + j0, out[a], sizeof(T) * size_t(rh));
            }
        }
    });
}

// Counter-clockwise quarter turn: the destination has W rows of H elements and
// destination (i, j) = source (j, W - 1 - i).
template <class T>
void RotateLeft90Kernel(const T* source, int H, int W, T* destination) {
    TurnTiled<true>(source, H, W, destination);
}

// Clockwise quarter turn: the destination has W rows of H elements and
// destination (i, j) = source (H - 1 - j, i).
template <class T>
void RotateRight90Kernel(const T* source, int H, int W, T* destination) {
    TurnTiled<false>(source, H, W, destination);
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
