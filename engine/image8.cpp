#include "engine/image8.h"

#include "engine/image_resample.h"

namespace OZOengine {

OZO_Image8::OZO_Image8(int w, int h) : OZO_Image(w, h, IMG_DOUBLE) {}

OZO_Image8::OZO_Image8(int w, int h, const OZO_Image* source) : OZO_Image8(w, h) {
    ResampleFrom(source);
}

OZO_Image8::~OZO_Image8() {}

int OZO_Image8::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<double>(this, source, 1); }

}  // namespace OZOengine
