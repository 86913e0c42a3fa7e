/*
 * Builds the RGB image and counts the levels of its channels into the cache. Each plane is found
 * at a multiple of planeSize, which the constructor sets to the pixel count, so the planes are
 * expected back to back.
 */
#include "engine/image3.h"

#include <algorithm>
#include <memory>

#include "engine/core/raise_status.h"
#include "engine/image_pins.h"

namespace OZOengine {

OZO_Image3::OZO_Image3(int w, int h) : OZO_IntImage(w, h, IMG_RGB24) { planeSize = PixelCount(); }

OZO_Image3::OZO_Image3(int w, int h, const OZO_Image* source) : OZO_Image3(w, h) {
    if (const int status = ResampleFrom(source)) RaiseStatus(status);
}

OZO_Image3::~OZO_Image3() {}

void OZO_Image3::EnsureChannelCounts() {
    auto hold = cache.Hold();
    if (!cache.channelCounts) cache.channelCounts = std::make_unique<ImageCache::ChannelCounts>();
    ImageCache::ChannelCounts& made = *cache.channelCounts;
    uint32_t* counts[3] = {made.red, made.green, made.blue};
    bool* counted[3] = {&cache.redCounted, &cache.greenCounted, &cache.blueCounted};
    // Leaves before pinning when nothing is missing, so repeated calls do not touch the pixels.
    if (*counted[0] && *counted[1] && *counted[2]) return;
    PinnedImages pin{this};
    const uint8_t* pixels = pin.Pixels<uint8_t>(0);
    for (int c = 0; c < 3; ++c) {
        if (*counted[c]) continue;
        std::fill(counts[c], counts[c] + 256, 0u);
        // Without pixels the table stays all zero and is still flagged as counted.
        if (pixels) {
            const uint8_t* plane = pixels + c * planeSize;
            for (int64_t i = 0; i < planeSize; ++i) ++counts[c][plane[i]];
        }
        *counted[c] = true;
    }
}

void OZO_Image3::ComplementPlane(const uint8_t* source, uint8_t* output, int64_t count) {
    // Flipping all bits of a byte equals 255 minus it: 200 becomes 55.
    for (int64_t i = 0; i < count; ++i) output[i] = uint8_t(~source[i]);
}

}  // namespace OZOengine
