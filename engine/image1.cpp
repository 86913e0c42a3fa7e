/*
 * Implements the 8-bit grey image: construction by size or by resampling a source, and the buffer
 * helpers for dilation, erosion and complement. The helpers work on the caller's buffers alone and
 * are virtual, so the binary image can replace them with its own rules.
 */
#include "engine/image1.h"

#include "engine/core/raise_status.h"
#include "engine/morphology/grey_morphology.h"

namespace OZOengine {

OZO_Image1::OZO_Image1(int w, int h) : OZO_IntImage(w, h, IMG_GREY8) {}

OZO_Image1::OZO_Image1(int w, int h, const OZO_Image* source) : OZO_Image1(w, h) {
    // The delegated constructor has finished by now, so a throw here still runs the destructor.
    if (const int status = ResampleFrom(source)) RaiseStatus(status);
}

OZO_Image1::~OZO_Image1() {}

int OZO_Image1::ReservedCountQuery() { return NOT_COUNTED; }

// Grey dilation and erosion over the whole rectangle, the mask's bytes being the element values.
int OZO_Image1::DilateBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                             int maskHeight, int maskWidth) {
    return GreyDilateRectKernel(source, height, width, output, mask, maskHeight, maskWidth);
}

int OZO_Image1::ErodeBuffer(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                            int maskHeight, int maskWidth) {
    return GreyErodeRectKernel(source, height, width, output, mask, maskHeight, maskWidth);
}

void OZO_Image1::ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count) {
    // Mirrors the grey scale: 0 becomes 255, 200 becomes 55.
    for (int64_t i = 0; i < count; ++i) output[i] = uint8_t(255 - source[i]);
}

}  // namespace OZOengine
