#include "engine/image4.h"

#include "engine/image_resample.h"
#include "engine/label_takers.h"
#include "engine/pixel_access.h"

namespace OZOengine {

OZO_Image4::OZO_Image4(int w, int h) : OZO_IntImage(w, h, IMG_UINT32) {}

OZO_Image4::OZO_Image4(int w, int h, const OZO_Image* source) : OZO_Image4(w, h) {
    ResampleFrom(source);
}

OZO_Image4::~OZO_Image4() {}

int OZO_Image4::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint32_t>(this, source, 1); }

PixelValue OZO_Image4::GetPixelValue(int x, int y) const { return GreyPixelValue<uint32_t>(*this, x, y); }

std::string OZO_Image4::GetPixelText(int x, int y) const { return GreyPixelText<uint32_t>(*this, x, y); }

void OZO_Image4::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<uint32_t, 1>(*this, {values}, x, y);
}

bool OZO_Image4::EqualsImage(const OZO_Image* other) const { return EqualPixels<uint32_t>(*this, other, 1); }
int OZO_Image4::TakeLabels(const OZO_Image* source) { return TakeLabelsAs<uint32_t>(this, source, true); }

int OZO_Image4::LabelAreas(OZO_Image* source) { return LabelAreasAs<uint32_t>(this, source); }

}  // namespace OZOengine
