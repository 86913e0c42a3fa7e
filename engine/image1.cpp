#include "engine/image1.h"

namespace OZOengine {

OZO_Image1::OZO_Image1(int w, int h) : OZO_IntImage(w, h, IMG_GREY8) {}

OZO_Image1::OZO_Image1(int w, int h, const OZO_Image* source) : OZO_Image1(w, h) {
    if (const int status = ResampleFrom(source)) throw status;
}

OZO_Image1::~OZO_Image1() {}

int OZO_Image1::ReservedCountQuery() { return NOT_COUNTED; }

// The 8-bit dilation and erosion buffers come with the morphology family; the reconstruction
// buffer lives with the reconstruction slot.
int OZO_Image1::DilateBuffer(const uint8_t* /*source*/, int /*height*/, int /*width*/, uint8_t* /*output*/,
                             const uint8_t* /*mask*/, int /*maskHeight*/, int /*maskWidth*/) {
    return ST_NOT_FOR_TYPE;
}

int OZO_Image1::ErodeBuffer(const uint8_t* /*source*/, int /*height*/, int /*width*/, uint8_t* /*output*/,
                            const uint8_t* /*mask*/, int /*maskHeight*/, int /*maskWidth*/) {
    return ST_NOT_FOR_TYPE;
}

void OZO_Image1::ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count) {
    for (int64_t i = 0; i < count; ++i) output[i] = uint8_t(255 - source[i]);
}

}  // namespace OZOengine
