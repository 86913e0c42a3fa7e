#pragma once
#include <cstdint>
#include "engine/int_image.h"

namespace OZOengine {

// 24-bit RGB image: three byte planes, red, green, blue. Its slots are the rows of
// engine/slot_table.h; its channel counts and grey histogram live in the image cache.
class OZO_Image3 : public OZO_IntImage {
public:
    OZO_Image3(int width, int height);
    // Filled from a same-type source of any size by nearest-neighbour sampling; throws the status
    // when the source cannot be read.
    OZO_Image3(int width, int height, const OZO_Image* source);
    ~OZO_Image3() override;

    virtual void ComplementPlane(const uint8_t* source, uint8_t* output, int64_t count);
    // Fills each channel count table of the cache whose flag is clear from the pixels, then sets
    // its flag.
    void EnsureChannelCounts();

    int64_t planeSize = 0;
};

}  // namespace OZOengine
