/*
 * Constructs complex images of type IMG_COMPLEX, optionally resampled from a source, with a
 * resampling failure thrown as its status.
 */
#include "engine/image8c.h"
#include "engine/core/raise_status.h"

namespace OZOengine {

OZO_Image8C::OZO_Image8C(int w, int h) : OZO_Image(w, h, IMG_COMPLEX) {}

OZO_Image8C::OZO_Image8C(int w, int h, const OZO_Image* source) : OZO_Image8C(w, h) {
    if (const int status = ResampleFrom(source)) RaiseStatus(status);
}

OZO_Image8C::~OZO_Image8C() {}

}  // namespace OZOengine
