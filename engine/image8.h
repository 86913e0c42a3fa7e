#pragma once
#include <cstdint>
#include "engine/image.h"

namespace OZOengine {

// 64-bit double image.
class OZO_Image8 : public OZO_Image {
public:
    OZO_Image8(int width, int height);
    OZO_Image8(int width, int height, const OZO_Image* source);
    ~OZO_Image8() override;

    OZO_EVERY_TYPE_SLOTS
    // Scanned once for both and kept until the pixels change; NaNs are passed over.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
};

}  // namespace OZOengine
