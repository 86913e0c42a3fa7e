#pragma once
#include <cstdint>
#include "engine/image.h"

namespace OZOengine {

// Complex image (types 8 and 9): a real and an imaginary plane of doubles.
class OZO_Image8C : public OZO_Image {
public:
    OZO_Image8C(int width, int height);
    OZO_Image8C(int width, int height, const OZO_Image* source);
    ~OZO_Image8C() override;

    int ResampleFrom(const OZO_Image* source) override;
    double* GetRealPlane() override;
    const double* GetRealPlaneConst() const override;
    double* GetImaginaryPlane() override;
    const double* GetImaginaryPlaneConst() const override;
};

}  // namespace OZOengine
