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

    OZO_EVERY_TYPE_SLOTS
    double* GetRealPlane() override;
    const double* GetRealPlaneConst() const override;
    double* GetImaginaryPlane() override;
    const double* GetImaginaryPlaneConst() const override;
    std::string GetInfoText() override;
    // Writes the magnitude plane as doubles.
    void ComputeLuminance(void* buffer) const override;
    void RefreshLuminanceCache() override;
    void ComputeArgument(double* buffer) const override;
    // The cached histogram is the complex one or the magnitude one, whichever was asked for last;
    // the slots that need the complex one rebuild it.
    // Real and imaginary plane each on its own, scanned once for both and kept until the pixels change.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
};

}  // namespace OZOengine
