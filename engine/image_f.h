#pragma once
#include <cstdint>
#include "engine/image.h"

namespace OZOengine {

// 32-bit float image.
class OZO_ImageF : public OZO_Image {
public:
    OZO_ImageF(int width, int height);
    OZO_ImageF(int width, int height, const OZO_Image* source);
    ~OZO_ImageF() override;

    OZO_EVERY_TYPE_SLOTS
    // Scanned once for both and kept until the pixels change; NaNs are passed over.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
};

}  // namespace OZOengine
