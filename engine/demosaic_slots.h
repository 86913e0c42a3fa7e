#pragma once
#include "engine/basic_image.h"

namespace OZOengine {

// The largest value an interpolated sample of the mosaic may take: 255 for a mosaic whose maximum M
// is not above 0; else 2^n - 1 with n = trunc(log2 M + 0.5), or M itself when it is larger.
int DemosaicWhiteLevel(OZO_BasicImage& mosaic);

}  // namespace OZOengine
