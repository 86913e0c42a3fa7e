#pragma once
#include <cstdint>
#include <vector>

#include "operands/display_bitmap.h"
#include "operands/palettizer.h"

namespace OZOengine {
class OZO_Image;
struct PixelValue;
}  // namespace OZOengine

// What the viewer draws into display bitmaps beyond the workbench's own mapping: planes through a
// level map, copies and shrinks of byte planes, white fills, vertical lines, colour marks, and the
// colour in which the display shows one level value.

// Thresholds from values to display levels.
struct LevelMap {
    double minimum = 0;       // value of level 0
    double range = 0;         // maximum - minimum
    double scale = 0;         // (levels - 1) / range; 0 for a range of 0
    uint32_t levels = 256;
    std::vector<double> table;  // entry k: the lowest value shown at level k
    double gamma = 1.0;
    bool uniform = false;
};

// One bin of a histogram window: the lowest and the highest level it holds.
struct HistogramBin {
    double lowest = 0;
    double highest = 0;
};

// 256 equal-population thresholds from the bins: entry i is the highest level of bin trunc(i x N / 256)
// (the step summed in single precision), the last bin's past the end. No bins leave the map alone.
void BuildUniformLookup(LevelMap& map, const std::vector<HistogramBin>& bins);

// The level of a value: by bisection of the table for uniform and gamma maps, else
// trunc((v - minimum) x scale). NaN, and levels below the int range, give 0; levels above it give
// levels - 1; other levels are returned as they are (the fills keep their low 8 bits).
int64_t LevelOf(const LevelMap& map, double v);

// Each answers 0 or a status and leaves the bitmap as far as it got.
// Planes are top-down, width x height; the bitmap's rows are bottom-up.
int FillFromDoubles(OZO_BMP& bitmap, int width, int height, const double* plane, const LevelMap& map);
int FillFromBytes(OZO_BMP& bitmap, int width, int height, const uint8_t* plane, const LevelMap& map);
int CopyPlane(OZO_BMP& bitmap, int width, int height, const uint8_t* plane);
// One plane (8-bit bitmap) or three planes red, green, blue (24-bit) of width x height bytes, copied
// when the sizes agree, else shrunk by nearest-neighbour sampling.
int ResamplePlanes(OZO_BMP& bitmap, int width, int height, const uint8_t* planes);
int FillWhite(OZO_BMP& bitmap);
// The byte at the column in the first `length` stored rows (from the picture's bottom).
int DrawVerticalLine(OZO_BMP& bitmap, int column, int length, uint8_t value);
// The byte at the column in the stored rows first .. end - 1.
int DrawVerticalSegment(OZO_BMP& bitmap, int column, int firstRow, int endRow, uint8_t value);
// Colours are 0x00RRGGBB. An 8-bit reference marks entries of the overlay's colour table; a 24-bit
// one marks the overlay's pixels where the reference's match.
int MarkColour(OZO_BMP& overlay, uint32_t colour, int referenceBits, const OZO_BMP& reference, bool grey);
int MarkColourRange(OZO_BMP& overlay, uint32_t low, uint32_t high, int referenceBits, const OZO_BMP& reference,
                    bool grey);

// The smallest and largest magnitude of a complex image, for the level colours of complex images.
struct MagnitudeRange {
    double minimum = 0;
    double maximum = 0;
};

// The colour (blue | green << 8 | red << 16) in which the display shows level value v of an image of
// the type code; 0 or ST_COLOUR_INDEX_OUTSIDE_PALETTE. Under look-up methods 2 to 4 the colour is
// the palettizer's own for a one-pixel image of v.
int LevelColour(const OZO_Palettizer& palettizer, double v, int typeCode, uint32_t& colour,
                const MagnitudeRange& magnitudes = {});

// The palettizer's mapping of the image into its display bitmap; the bitmap is marked ready on success.
int MapImageToBitmap(OZO_Palettizer& palettizer, OZO_BMP& bitmap, const OZOengine::OZO_Image& image);

// A pixel value reduced to one number: the real part, the mean of RGB channels, the mean of three.
double ScalarOf(const OZOengine::PixelValue& value);
