#include "engine/image_f.h"

#include "engine/image_resample.h"

namespace OZOengine {

OZO_ImageF::OZO_ImageF(int w, int h) : OZO_Image(w, h, IMG_FLOAT) {}

OZO_ImageF::OZO_ImageF(int w, int h, const OZO_Image* source) : OZO_ImageF(w, h) {
    ResampleFrom(source);
}

OZO_ImageF::~OZO_ImageF() {}

int OZO_ImageF::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<float>(this, source, 1); }

}  // namespace OZOengine
