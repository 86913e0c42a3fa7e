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

    OZO_EVERY_TYPE_SLOTS
    // Labels and object areas of a labelled source, keeping their low 16 bits.
    int TakeLabels(const OZO_Image* source) override;
    int LabelAreas(OZO_Image* source) override;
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
