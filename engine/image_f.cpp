/*
 * Constructs float images, empty or resampled from a source.
 */
#include "engine/image_f.h"
#include "engine/core/raise_status.h"

namespace OZOengine {

OZO_ImageF::OZO_ImageF(int w, int h) : OZO_Image(w, h, IMG_FLOAT) {}

OZO_ImageF::OZO_ImageF(int w, int h, const OZO_Image* source) : OZO_ImageF(w, h) {
    // The delegated constructor has finished, so a throw here still runs the destructor.
    if (const int status = ResampleFrom(source)) RaiseStatus(status);
}

OZO_ImageF::~OZO_ImageF() {}

}  // namespace OZOengine
