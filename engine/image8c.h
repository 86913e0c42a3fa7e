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
    PixelValue GetPixelValue(int x, int y) const override;
    std::string GetPixelText(int x, int y) const override;
    std::string GetInfoText() override;
    // Writes the magnitude plane as doubles.
    void ComputeLuminance(void* buffer) const override;
    void RefreshLuminanceCache() override;
    void ComputeArgument(double* buffer) const override;
    void SetBlock5x5(const double* values, const double* imaginaryValues, int x, int y) override;
    bool EqualsImage(const OZO_Image* other) const override;
    // Histogram slots: the histogram is the complex one or the magnitude one, whichever was asked
    // for last; the slots that need the complex one rebuild it.
    void BuildHistogram() override;
    void BuildLuminanceHistogram() override;
    OZO_1dHist* GetHistogram() override;
    uint32_t GetModeCount() override;
    PixelValue GetModeValue() override;
    uint32_t CountPixelsAtLevel(const PixelValue& level) override;
    uint32_t CountPixelsAboveLevel(const PixelValue& level) override;
    // Real and imaginary plane each on its own, scanned once for both and kept until the pixels change.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
};

}  // namespace OZOengine
