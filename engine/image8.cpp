/*
 * Constructs double-precision grey images, sized only or filled by resampling, where a non-zero
 * status becomes a throw.
 */
#include "engine/image8.h"
#include "engine/core/raise_status.h"

namespace OZOengine {

OZO_Image8::OZO_Image8(int w, int h) : OZO_Image(w, h, IMG_DOUBLE) {}

OZO_Image8::OZO_Image8(int w, int h, const OZO_Image* source) : OZO_Image8(w, h) {
    if (const int status = ResampleFrom(source)) RaiseStatus(status);
}

OZO_Image8::~OZO_Image8() {}

}  // namespace OZOengine
