#pragma once
// Geometry kernels that move elements without computing new ones. Buffers are height x width
// elements, row by row, with the width as the row stride. Pure functions: no lock, no state.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/row_split.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/swap_quadrants.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace geometry_detail {
// Side of the square tiles of a quarter turn: a tile row is one to four cache lines, a tile at
// most 16 KB.
template <class T>
constexpr int kTurnTile = sizeof(T) <= 4 ? 64 : 32;

// Side of the blocks transposed in registers: one 16-byte register per block row.
template <class T>
constexpr int kTurnBlock = (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8) ? int(16 / sizeof(T)) : 1;

#if defined(__SSE2__)
// 16 x 16 bytes, 8 x 8 halfwords, 4 x 4 words or 2 x 2 quadwords, transposed by interleaving
// neighbouring rows at doubling element widths.
template <int Size>
inline void TransposeBlock(const uint8_t* in, int64_t inStride, uint8_t* out, int64_t outStride) {
    constexpr int N = 16 / Size;
    __m128i r[N];
    for (int i = 0; i < N; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
    // Rows 2i and 2i + 1 interleave into rows i and i + N/2.
    auto pass = [&](auto lo, auto hi) {
        __m128i t[N];
        for (int i = 0; i < N / 2; ++i) {
            t[i] = lo(r[2 * i], r[2 * i + 1]);
            t[i + N / 2] = hi(r[2 * i], r[2 * i + 1]);
        }
        for (int i = 0; i < N; ++i) r[i] = t[i];
    };
    if constexpr (Size == 1) pass([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); },
                                  [](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); });
    if constexpr (Size <= 2) pass([](__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); },
                                  [](__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); });
    if constexpr (Size <= 4) pass([](__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); },
                                  [](__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); });
    pass([](__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); },
         [](__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); });
    // The passes leave column c in row bit-reverse(c).
    for (int i = 0; i < N; ++i) {
        int c = 0;
        for (int bit = 1, rev = N / 2; bit < N; bit <<= 1, rev >>= 1)
            if (i & bit) c |= rev;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c * outStride), r[i]);
    }
}
#endif

// out[a][b] = in[b * inStride + a] for a < cols, b < rows, over whole blocks: rows and cols are
// rounded up to the block side, so the caller keeps the rounded-up edges readable (the tile
// buffers are B x B with B a multiple of the block side); those edges are never copied out.
template <int B, class T>
void TransposeTile(const T* in, int64_t inStride, int rows, int cols, T (&out)[B][B]) {
    constexpr int N = kTurnBlock<T>;
    static_assert(B % N == 0);
#if defined(__SSE2__)
    if constexpr (N > 1) {
        for (int b = 0; b < rows; b += N)
            for (int a = 0; a < cols; a += N)
                TransposeBlock<int(sizeof(T))>(reinterpret_cast<const uint8_t*>(in + b * inStride + a),
                                               int64_t(sizeof(T)) * inStride, reinterpret_cast<uint8_t*>(&out[a][b]),
                                               int64_t(sizeof(T)) * B);
        return;
    }
#endif
    for (int b = 0; b < rows; b += N)
        for (int a = 0; a < cols; a += N)
            for (int x = 0; x < N; ++x)
                for (int y = 0; y < N; ++y) out[a + x][b + y] = in[(b + y) * inStride + a + x];
}
}  // namespace geometry_detail

// Writes the W rows of H elements of a quarter turn of the H x W source, tile by tile. Rows of a
// power-of-two stride share a few cache sets, so a tile walked a column at a time in place would
// evict itself: each tile's source rows are copied into a compact buffer, transposed there in
// register blocks and written out as whole rows, so every line of memory is touched once. The
// turn's reversal is only in the order rows are copied: a right turn reads the tile's source rows
// bottom up, a left turn writes the transposed rows bottom up. Bands of destination rows are split
// over threads; the result is the same on any thread count and split. Left: destination (i, j) =
// source (j, W - 1 - i); right: destination (i, j) = source (H - 1 - j, i).
template <bool Left, class T>
void TurnTiled(const T* source, int H, int W, T* destination) {
    constexpr int B = geometry_detail::kTurnTile<T>;
    const int64_t bands = (int64_t(W) + B - 1) / B;
    ozo::ParallelRowsShared(bands, MinRowsPerThread(int64_t(B) * H), [&](int64_t firstBand, int64_t lastBand) {
        // Zeroed once so the rounded-up block edges never read indeterminate values.
        alignas(64) T in[B][B] = {};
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
                    std::memcpy(in[Left ? r : rh - 1 - r], source + (r0 + r) * W + c0, sizeof(T) * size_t(cw));
                geometry_detail::TransposeTile<B>(&in[0][0], B, rh, cw, out);
                for (int a = 0; a < cw; ++a)
                    std::memcpy(destination + (int64_t(i0) + a) * H + j0, out[Left ? cw - 1 - a : a],
                                sizeof(T) * size_t(rh));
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
