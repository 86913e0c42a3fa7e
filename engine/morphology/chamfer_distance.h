#pragma once
// Chamfer 5-7-11 distance transform of a binary plane: 5 per edge step, 7 per diagonal step, 11 per
// knight's step, in two raster passes. Pure function: no lock, no state.
#include <cstdint>

namespace OZOengine {

// A distance not yet bounded by any background (only with a foreground frame).
constexpr int32_t kChamferUnbounded = 0x3fffffff;

// Gives every non-zero byte of the height x width plane its chamfer distance to the nearest zero
// byte, in the width x height distance plane. A one-pixel frame around the plane counts as
// background when frameBackground is true, as foreground otherwise. largest receives the largest
// distance of the framed plane, the frame included. Returns 0, or 410 when the work memory cannot
// be had; the distance plane is then not written.
int ChamferDistanceKernel(const uint8_t* pixels, int height, int width, int32_t* distances, bool frameBackground,
                          int64_t* largest);

}  // namespace OZOengine
