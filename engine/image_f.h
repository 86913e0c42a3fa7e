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

    int ResampleFrom(const OZO_Image* source) override;
};

}  // namespace OZOengine
