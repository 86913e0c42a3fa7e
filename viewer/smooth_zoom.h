#pragma once
#include <cstdint>
#include <memory>

#include "operands/display_bitmap.h"

// The smooth doubling of display bitmaps: every line of n samples becomes 2n, the even samples the
// originals, each odd one the six-tap half-position value after its even neighbour, the ends mirrored
// about the half-sample point beyond them. Products come from single-precision tables; the sum is
// clamped to 0..255 and truncated toward zero. The coefficients sum, doubled, to just under 1, so the
// half positions of a constant line of v > 0 read v - 1.

// The value at position a + 1/2 of a line, from its six neighbours p[a-2] .. p[a+3].
uint8_t HalfPositionValue(uint8_t m2, uint8_t m1, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3);

// lines rows of length samples each into rows of 2 x length; ST_ZOOM_WIDTH_TOO_SMALL below 3 samples.
int SmoothDoubleRows(const uint8_t* source, int lines, int length, uint8_t* destination);
// Every column (length samples, rows rowLength bytes apart) into 2 x length rows of rowLength bytes;
// ST_ZOOM_HEIGHT_TOO_SMALL below 3 samples.
int SmoothDoubleColumns(const uint8_t* source, int length, int rowLength, uint8_t* destination);
// An unpadded width x height plane into an unpadded 2 width x 2 height plane.
int SmoothDoublePlane(const uint8_t* source, int height, int width, uint8_t* destination);

// The doubled bitmap of an 8-bit (colour table kept) or 24-bit bitmap, rows padded to 4 bytes. The
// 8-bit bitmap is doubled in its stored row order, the 24-bit one top-down, channel by channel.
// Null with the status for other bit counts or sides below 3 (ST_NO_MEMORY when memory runs out).
std::unique_ptr<OZO_BMP> SmoothDoubleBitmap(const OZO_BMP& source, int* status = nullptr);
