#include "engine/image2.h"

#include "engine/image_resample.h"
#include "engine/label_takers.h"
#include "engine/pixel_access.h"

namespace OZOengine {

OZO_Image2::OZO_Image2(int w, int h) : OZO_IntImage(w, h, IMG_GREY16) {}

OZO_Image2::OZO_Image2(int w, int h, const OZO_Image* source) : OZO_Image2(w, h) {
    ResampleFrom(source);
}

OZO_Image2::~OZO_Image2() {}

int OZO_Image2::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint16_t>(this, source, 1); }

PixelValue OZO_Image2::GetPixelValue(int x, int y) const { return GreyPixelValue<uint16_t>(*this, x, y); }

std::string OZO_Image2::GetPixelText(int x, int y) const { return GreyPixelText<uint16_t>(*this, x, y); }

void OZO_Image2::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<uint16_t, 1>(*this, {values}, x, y);
}

bool OZO_Image2::EqualsImage(const OZO_Image* other) const { return EqualPixels<uint16_t>(*this, other, 1); }
int OZO_Image2::TakeLabels(const OZO_Image* source) { return TakeLabelsAs<uint16_t>(this, source, false); }

int OZO_Image2::LabelAreas(OZO_Image* source) { return LabelAreasAs<uint16_t>(this, source); }

}  // namespace OZOengine
