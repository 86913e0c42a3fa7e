#pragma once
#include <cstdint>
#include "engine/int_image.h"

namespace OZOengine {

// 16-bit grey image.
class OZO_Image2 : public OZO_IntImage {
public:
    OZO_Image2(int width, int height);
    OZO_Image2(int width, int height, const OZO_Image* source);
    ~OZO_Image2() override;

    int ResampleFrom(const OZO_Image* source) override;
    PixelValue GetPixelValue(int x, int y) const override;
    std::string GetPixelText(int x, int y) const override;
    void SetBlock5x5(const double* values, const double* imaginaryValues, int x, int y) override;
    bool EqualsImage(const OZO_Image* other) const override;
    // Labels and object areas of a labelled source, keeping their low 16 bits.
    int TakeLabels(const OZO_Image* source) override;
    int LabelAreas(OZO_Image* source) override;
    // Histogram slots: one bin per level up to the maximum.
    void BuildHistogram() override;
    void BuildLuminanceHistogram() override;
    OZO_1dHist* GetHistogram() override;
    uint32_t GetModeCount() override;
    PixelValue GetModeValue() override;
    uint32_t CountPixelsAtLevel(const PixelValue& level) override;
    uint32_t CountPixelsAboveLevel(const PixelValue& level) override;
    // At least the maximum level + 1, so that every level has a display level.
    unsigned CountDisplayLevels() override;
    // Scanned on every call.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
    // Numbers the runs of the histogram into the label plane and answers the run count; a failure is
    // thrown as its status and leaves no label plane.
    int LabelHistogramRuns() override;

    // Largest level found by the last scan for the maximum.
    uint16_t maxLevel = 0;
};

}  // namespace OZOengine
