#include "engine/image3.h"

#include "engine/image_resample.h"
#include "engine/statistics/hist_1d.h"
namespace OZOengine {

OZO_Image3::OZO_Image3(int w, int h) : OZO_IntImage(w, h, IMG_RGB24) {
    planeSize = PixelCount();}

OZO_Image3::OZO_Image3(int w, int h, const OZO_Image* source) : OZO_Image3(w, h) {
    ResampleFrom(source);
}

OZO_Image3::~OZO_Image3() {
    delete greyHistogram;
    greyHistogram = nullptr;
}

int OZO_Image3::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint8_t>(this, source, 3); }

uint8_t* OZO_Image3::GetRedPlane() { return store->channels >= 1 ? store->buffer : nullptr; }
const uint8_t* OZO_Image3::GetRedPlaneConst() const { return store->channels >= 1 ? store->buffer : nullptr; }
uint8_t* OZO_Image3::GetGreenPlane() { return store->channels > 1 && store->buffer ? store->buffer + planeSize : nullptr; }
const uint8_t* OZO_Image3::GetGreenPlaneConst() const {
    return store->channels > 1 && store->buffer ? store->buffer + planeSize : nullptr;
}
uint8_t* OZO_Image3::GetBluePlane() {
    return store->channels > 2 && store->buffer ? store->buffer + 2 * planeSize : nullptr;
}
const uint8_t* OZO_Image3::GetBluePlaneConst() const {
    return store->channels > 2 && store->buffer ? store->buffer + 2 * planeSize : nullptr;
}

void OZO_Image3::ComplementPlane(const uint8_t* source, uint8_t* output, int64_t count) {
    for (int64_t i = 0; i < count; ++i) output[i] = uint8_t(~source[i]);
}

void OZO_Image3::PixelsChanged() {
    OZO_IntImage::PixelsChanged();
    delete greyHistogram;
    greyHistogram = nullptr;
    redCounted = greenCounted = blueCounted = false;
}

}  // namespace OZOengine
