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
    // Histogram slots: sorted distinct values.
    void BuildHistogram() override;
    void BuildLuminanceHistogram() override;
    OZO_1dHist* GetHistogram() override;
    uint32_t GetModeCount() override;
    PixelValue GetModeValue() override;
    uint32_t CountPixelsAtLevel(const PixelValue& level) override;
    uint32_t CountPixelsAboveLevel(const PixelValue& level) override;
    // Scanned once for both and kept until the pixels change; NaNs are passed over.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
};

}  // namespace OZOengine
