#pragma once
// Hole filling and outlines of binary masks (bytes 0/1, row by row, stride = width).
#include <cstdint>
#include <functional>

namespace OZOengine {

// Frame background seeds of a complemented mask: on the first and last rows every 1 becomes 128 and
// every other byte 0; on the first and last columns of the other rows every 1 becomes 128.
void MarkFrameSeeds(uint8_t* marks, int rows, int64_t stride);

// Fills the holes of a binary source into the destination: the complement of the source (written
// by `complement`: background 1, foreground 0) is flooded from the frame through background pixels
// (4-connected when connectivity is 4, else 8-connected); what the flood reaches becomes 0, the
// rest 1. A mask of 2 rows or columns or fewer is all frame. Throws std::bad_alloc, before the
// destination is written, when its work list cannot be had.
void FillHolesKernel(const uint8_t* source, uint8_t* destination, int height, int width, int connectivity,
                     const std::function<void(const uint8_t*, uint8_t*, int64_t)>& complement);

// The foreground pixels (not 0) with a 4-neighbour whose low bit is 0, the frame counting as
// background, as 1; everything else 0. Source and destination must not overlap.
int OutlineKernel(const uint8_t* source, int height, int width, uint8_t* destination);

}  // namespace OZOengine
