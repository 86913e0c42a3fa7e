#include "engine/image3.h"

#include <algorithm>
#include <memory>

#include "engine/image_resample.h"
#include "engine/pixel_access.h"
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

PixelValue OZO_Image3::GetPixelValue(int x, int y) const { return RgbPixelValue(*this, x, y); }

std::string OZO_Image3::GetPixelText(int x, int y) const { return RgbPixelText(*this, x, y); }

std::string OZO_Image3::GetInfoText() { return CommonInfoText(*this) + ChannelRangeText(*this); }

void OZO_Image3::ComputeLuminance(void* buffer) const {
    PinnedImages pin{this};
    GreyFromPlanes(GetRedPlaneConst(), GetGreenPlaneConst(), GetBluePlaneConst(), planeSize,
                   static_cast<uint8_t*>(buffer));
}

void OZO_Image3::RefreshLuminanceCache() {
    if (derivedPlane) {
        ComputeLuminance(derivedPlane);
        return;
    }
    std::unique_ptr<uint8_t[]> plane(new uint8_t[static_cast<size_t>(PixelCount())]);
    ComputeLuminance(plane.get());
    derivedPlane = plane.release();
}

void OZO_Image3::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<uint8_t, 3>(*this, {values, values, values}, x, y);
}

bool OZO_Image3::EqualsImage(const OZO_Image* other) const { return EqualPixels<uint8_t>(*this, other, 3); }

void OZO_Image3::EnsureChannelCounts() {
    struct Channel {
        uint32_t* counts;
        bool* counted;
        const uint8_t* (OZO_Image3::*plane)() const;
    };
    const Channel channels[3] = {{redCounts, &redCounted, &OZO_Image3::GetRedPlaneConst},
                                 {greenCounts, &greenCounted, &OZO_Image3::GetGreenPlaneConst},
                                 {blueCounts, &blueCounted, &OZO_Image3::GetBluePlaneConst}};
    for (const Channel& channel : channels) {
        if (*channel.counted) continue;
        PinnedImages pin{this};
        std::fill(channel.counts, channel.counts + 256, 0u);
        const uint8_t* plane = (this->*channel.plane)();
        if (plane)
            for (int64_t i = 0; i < planeSize; ++i) ++channel.counts[plane[i]];
        *channel.counted = true;
    }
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
