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

    OZO_EVERY_TYPE_SLOTS
    // Labels and object areas of a labelled binary source.
    int TakeLabels(const OZO_Image* source) override;
    int LabelAreas(OZO_Image* source) override;
    // Scanned on every call.
    PixelValue GetMinValue() override;
    PixelValue GetMaxValue() override;
    // Numbers the runs of the histogram into the label plane and answers the run count; a failure is
    // thrown as its status and leaves no label plane.
    int LabelHistogramRuns() override;
};

}  // namespace OZOengine
