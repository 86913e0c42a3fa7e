#pragma once
#include "engine/core/pixel_value.h"

namespace OZOengine {
class OZO_Image;
}
class OZO_Palettizer;

// The range over which an image's values are shown: its smallest and largest values leaving out NaN
// and the infinities (each part of a complex value apart), 0 ... 0 when it has no finite value.
// Integral and RGB images answer their extremes as they are.
struct DisplayRange {
    OZOengine::PixelValue minimum;
    OZOengine::PixelValue maximum;
};
DisplayRange FiniteValueRange(OZOengine::OZO_Image& image);

// Sets the palettizer's range to the image's finite range: 0, or 12108 (a range of one value, which
// leaves the palettizer's range as it was).
int SetRangeFromImage(OZO_Palettizer& palettizer, OZOengine::OZO_Image& image);
