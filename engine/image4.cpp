/*
 * Constructs 32-bit unsigned grey images; the form with a source resamples it and throws when that
 * fails.
 */
#include "engine/image4.h"
#include "engine/core/raise_status.h"

namespace OZOengine {

OZO_Image4::OZO_Image4(int w, int h) : OZO_IntImage(w, h, IMG_UINT32) {}

OZO_Image4::OZO_Image4(int w, int h, const OZO_Image* source) : OZO_Image4(w, h) {
    if (const int status = ResampleFrom(source)) RaiseStatus(status);
}

OZO_Image4::~OZO_Image4() {}

}  // namespace OZOengine
