#pragma once
#include <cstdint>
#include "engine/int_image.h"

namespace OZOengine {

// 24-bit RGB image: three byte planes, red, green, blue.
class OZO_Image3 : public OZO_IntImage {
public:
    OZO_Image3(int width, int height);
    OZO_Image3(int width, int height, const OZO_Image* source);
    ~OZO_Image3() override;

    OZO_EVERY_TYPE_SLOTS
    uint8_t* GetRedPlane() override;
    const uint8_t* GetRedPlaneConst() const override;
    uint8_t* GetGreenPlane() override;
    const uint8_t* GetGreenPlaneConst() const override;
    uint8_t* GetBluePlane() override;
    const uint8_t* GetBluePlaneConst() const override;
    std::string GetInfoText() override;
    // Writes the grey plane (R + G + B) / 3 as bytes.
    void ComputeLuminance(void* buffer) const override;
    void RefreshLuminanceCache() override;
    // The histogram is the colour histogram; the luminance histogram is the grey histogram, which
    // GetHistogram answers. Levels are looked up among the grey levels of the colour histogram.
    unsigned GetHistogramSize() override;
    // Channel by channel, scanned once for both and kept until the pixels change.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
    // The maximum record.
    PixelValue GetDisplayMax() override;
    // Numbers the colour groups into the label plane (black and colours of no group 0) and answers
    // the group count; a failure is thrown as its status and leaves no label plane.
    int LabelHistogramRuns() override;

    virtual void ComplementPlane(const uint8_t* source, uint8_t* output, int64_t count);
    void PixelsChanged() override;
    // Fills each channel count table whose flag is clear from the pixels, then sets its flag.
    void EnsureChannelCounts();

    int64_t planeSize = 0;
    // Channel counts, filled once each by the information text.
    uint32_t redCounts[256] = {};
    uint32_t greenCounts[256] = {};
    uint32_t blueCounts[256] = {};
    bool redCounted = false;
    bool greenCounted = false;
    bool blueCounted = false;
    // Histogram of the grey plane; GetHistogram answers it for an RGB image.
    OZO_1dHist* greyHistogram = nullptr;
};

}  // namespace OZOengine
