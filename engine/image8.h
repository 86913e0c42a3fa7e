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

    int ResampleFrom(const OZO_Image* source) override;
    PixelValue GetPixelValue(int x, int y) const override;
    std::string GetPixelText(int x, int y) const override;
    void SetBlock5x5(const double* values, const double* imaginaryValues, int x, int y) override;
    bool EqualsImage(const OZO_Image* other) const override;
};

}  // namespace OZOengine
