#pragma once
// Thinning of binary masks to one-pixel skeletons, and the pruning of skeletons. Masks are bytes
// (0 background, anything else foreground), row by row, stride = width.
#include <array>
#include <cstdint>

namespace OZOengine {

// Keep (1) or delete (0) by the 8-neighbour index of a foreground pixel: up 1, up-right 2, right 4,
// down-right 8, down 16, down-left 32, left 64, up-left 128. Sub-pass 0 and 1 of the two-step
// thinning; both keep the pixel of a 2 x 2 square that would otherwise leave nothing.
const std::array<uint8_t, 256>& ThinningTable(int subPass);

// The 8-neighbour index of the pixel at p of a framed buffer of row stride `stride`.
inline int ThinningIndex(const uint8_t* s, int64_t p, int64_t stride) {
    return (s[p - stride] != 0) | (s[p - stride + 1] != 0) << 1 | (s[p + 1] != 0) << 2 |
           (s[p + stride + 1] != 0) << 3 | (s[p + stride] != 0) << 4 | (s[p + stride - 1] != 0) << 5 |
           (s[p - 1] != 0) << 6 | (s[p - stride - 1] != 0) << 7;
}


// Thins the source into the destination (frame background) until a pair of sub-passes deletes
// nothing. 0, or 410 when the work memory cannot be had (the destination is then unwritten).
int ThinToSkeleton(const uint8_t* source, int height, int width, uint8_t* destination);

// Deletes, until nothing changes, every pixel that touched background at the start and now has
// fewer than 2 foreground 8-neighbours; the frame counts as foreground. 0, 410 or 415.
int PruneKernel(const uint8_t* source, int height, int width, uint8_t* destination);

// Traces every line end (one neighbour, or two or three neighbours next to each other around the
// ring) back to where the line meets another, deleting it, for at most 11 rounds or until a round
// changes nothing; the frame counts as foreground. 0 or 410.
int PruneNonClosedKernel(const uint8_t* source, int height, int width, uint8_t* destination);

}  // namespace OZOengine
