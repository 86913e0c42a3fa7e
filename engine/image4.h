#pragma once
#include <cstdint>
#include "engine/int_image.h"

namespace OZOengine {

// 32-bit unsigned grey image.
class OZO_Image4 : public OZO_IntImage {
public:
    OZO_Image4(int width, int height);
    OZO_Image4(int width, int height, const OZO_Image* source);
    ~OZO_Image4() override;

    int ResampleFrom(const OZO_Image* source) override;
    PixelValue GetPixelValue(int x, int y) const override;
    std::string GetPixelText(int x, int y) const override;
    void SetBlock5x5(const double* values, const double* imaginaryValues, int x, int y) override;
    bool EqualsImage(const OZO_Image* other) const override;
    // Labels and object areas of a labelled binary source.
    int TakeLabels(const OZO_Image* source) override;
    int LabelAreas(OZO_Image* source) override;
    // Histogram slots: sorted distinct values.
    void BuildHistogram() override;
    void BuildLuminanceHistogram() override;
    OZO_1dHist* GetHistogram() override;
    uint32_t GetModeCount() override;
    PixelValue GetModeValue() override;
    uint32_t CountPixelsAtLevel(const PixelValue& level) override;
    uint32_t CountPixelsAboveLevel(const PixelValue& level) override;
    // Scanned on every call.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
    // Numbers the runs of the histogram into the label plane and answers the run count; a failure is
    // thrown as its status and leaves no label plane.
    int LabelHistogramRuns() override;
};

}  // namespace OZOengine
