#pragma once
#include <cstdint>
#include "engine/int_image.h"

namespace OZOengine {

// 8-bit grey image; also the base of the binary image.
class OZO_Image1 : public OZO_IntImage {
public:
    OZO_Image1(int width, int height);
    OZO_Image1(int width, int height, const OZO_Image* source);
    ~OZO_Image1() override;

    OZO_EVERY_TYPE_SLOTS
    // Labels and object areas of a labelled source, keeping their low 8 bits.
    int TakeLabels(const OZO_Image* source) override;
    int LabelAreas(OZO_Image* source) override;
    unsigned CountOccupiedLevels() override;
    // Numbers the runs of the histogram into the label plane and answers the run count; a failure is
    // thrown as its status and leaves no label plane.
    int LabelHistogramRuns() override;

    virtual int ReservedCountQuery();
    virtual int ReconstructBuffer(const uint8_t* mask, int height, int width, const uint8_t* marker, uint8_t* output);
    virtual void ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count);
    virtual int DilateBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                             int maskHeight, int maskWidth);
    virtual int ErodeBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                            int maskHeight, int maskWidth);
};

}  // namespace OZOengine
