#pragma once
// Bayer demosaicking of a 16-bit mosaic laid out G R / B G (even rows G R G R ..., odd rows
// B G B G ...): a linear, gradient-corrected 5 x 5 scheme with integer weights over a copy padded
// by two mirrored rows and columns.
#include <cstdint>

namespace OZOengine {

// Fills the red, green and blue planes (any may be null to skip it) from the mosaic, each
// interpolated sample cut to [0, whiteLevel]; the site's own colour is copied. Rows are split over
// threads; each block of rows is computed from its own padded window of the mosaic, so any thread
// count gives the same planes. 420 when a window cannot be had; the mosaic must be at least 3 x 3
// (2011 otherwise, as the mirroring needs).
int DemosaicBayer16(const uint16_t* mosaic, int height, int width, int whiteLevel, uint16_t* red, uint16_t* green,
                    uint16_t* blue);

}  // namespace OZOengine
