#pragma once
#include <cstdint>

#include "operands/display_bitmap.h"

// The overlays of the analysis windows made in one pass over the picture: each row is copied and
// marked where it is read, the rows shared among the threads.

// The overlay becomes a copy of the reference with the pixels of one colour (or, for a range, of
// colours between low and high channel by channel) marked; an 8-bit reference has its colour-table
// entries marked instead. grey: a 24-bit pixel matches by the integer mean of its channels against
// the red channel. The same result as OZO_BMP::CopyBits followed by MarkColour / MarkColourRange;
// ST_BITMAP_COPY_SIZE_DIFFERS when the blocks differ in size, the mark's status otherwise.
int CopyAndMarkColour(OZO_BMP& overlay, const OZO_BMP& reference, uint32_t colour, bool grey);
int CopyAndMarkColourRange(OZO_BMP& overlay, const OZO_BMP& reference, uint32_t low, uint32_t high, bool grey);

// Yellow on dark colours (channel sum at most 384), dark blue on light ones.
uint32_t MarkColourFor(uint32_t colour);

// The values behind a picture, one per pixel, rows from the top.
struct ValuePlane {
    enum Kind { kBytes, kWords, kUInts, kFloats, kDoubles, kComplexPairs };
    Kind kind = kBytes;
    // Complex pairs: the real plane, then the imaginary plane.
    const void* data = nullptr;
    int width = 0;
    int height = 0;
};

// The overlay (24 bits, the reference's size) becomes the reference's colours with the pixels whose
// value v lies in low <= v <= high marked in `mark`: the pixels a histogram's levels hold, however
// many of them share a colour. A complex pair's value is sqrt(re^2 + im^2), as its histogram counts
// it; NaN lies in no range. ST_BITMAP_* when the overlay, reference and values differ in size.
int CopyAndMarkValues(OZO_BMP& overlay, const OZO_BMP& reference, const ValuePlane& values, double low, double high,
                      uint32_t mark);

// An 8-bit overlay of width x height: 1 where first == a and second == b, else 0 (two planes of
// width x height bytes, rows from the top). ST_BITMAP_* when the overlay's size or bits differ.
int MarkCellPixels(OZO_BMP& overlay, const uint8_t* first, const uint8_t* second, int width, int height, int a, int b);
