#include "engine/image_b.h"

#include "engine/pixel_access.h"

namespace OZOengine {

// The store stays 8-bit (type 2); only the image's own format says 1 bit, type 1.
OZO_ImageB::OZO_ImageB(int w, int h) : OZO_Image1(w, h) { format.FromBits(1, 0, 0); }

OZO_ImageB::OZO_ImageB(int w, int h, const OZO_Image* source) : OZO_ImageB(w, h) { ResampleFrom(source); }

OZO_ImageB::~OZO_ImageB() {
    objects.clear();
    objects.shrink_to_fit();
}

void OZO_ImageB::ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count) {
    for (int64_t i = 0; i < count; ++i) output[i] = uint8_t(source[i] ^ 1);
}

PixelValue OZO_ImageB::GetPixelValue(int x, int y) const { return GreyPixelValue<uint8_t, true>(*this, x, y); }

std::string OZO_ImageB::GetPixelText(int x, int y) const { return GreyPixelText<uint8_t, true>(*this, x, y); }

std::string OZO_ImageB::GetInfoText() { return BinaryInfoText(*this); }

int OZO_ImageB::GetFormatCode() const { return IMG_GREY8; }

void OZO_ImageB::XorBufferWithBit(uint8_t* buffer, int64_t count, uint8_t bit) {
    for (int64_t i = 0; i < count; ++i) buffer[i] = uint8_t((buffer[i] & 1) ^ (bit & 1));
}

}  // namespace OZOengine
