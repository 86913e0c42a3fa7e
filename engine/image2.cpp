#include "engine/image2.h"

#include "engine/image_resample.h"
#include "engine/label_takers.h"

namespace OZOengine {

OZO_Image2::OZO_Image2(int w, int h) : OZO_IntImage(w, h, IMG_GREY16) {}

OZO_Image2::OZO_Image2(int w, int h, const OZO_Image* source) : OZO_Image2(w, h) {
    ResampleFrom(source);
}

OZO_Image2::~OZO_Image2() {}

int OZO_Image2::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint16_t>(this, source, 1); }

int OZO_Image2::TakeLabels(const OZO_Image* source) { return TakeLabelsAs<uint16_t>(this, source, false); }

int OZO_Image2::LabelAreas(OZO_Image* source) { return LabelAreasAs<uint16_t>(this, source); }

}  // namespace OZOengine
