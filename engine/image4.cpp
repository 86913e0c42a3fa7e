#include "engine/image4.h"

#include "engine/image_resample.h"
#include "engine/label_takers.h"

namespace OZOengine {

OZO_Image4::OZO_Image4(int w, int h) : OZO_IntImage(w, h, IMG_UINT32) {}

OZO_Image4::OZO_Image4(int w, int h, const OZO_Image* source) : OZO_Image4(w, h) {
    ResampleFrom(source);
}

OZO_Image4::~OZO_Image4() {}

int OZO_Image4::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint32_t>(this, source, 1); }

int OZO_Image4::TakeLabels(const OZO_Image* source) { return TakeLabelsAs<uint32_t>(this, source, true); }

int OZO_Image4::LabelAreas(OZO_Image* source) { return LabelAreasAs<uint32_t>(this, source); }

}  // namespace OZOengine
