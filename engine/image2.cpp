/*
 * Constructs 16-bit grey images by size or by resampling a source, throwing the status if
 * resampling fails.
 */
#include "engine/image2.h"
#include "engine/core/raise_status.h"

namespace OZOengine {

OZO_Image2::OZO_Image2(int w, int h) : OZO_IntImage(w, h, IMG_GREY16) {}

OZO_Image2::OZO_Image2(int w, int h, const OZO_Image* source) : OZO_Image2(w, h) {
    if (const int status = ResampleFrom(source)) RaiseStatus(status);
}

OZO_Image2::~OZO_Image2() {}

}  // namespace OZOengine
