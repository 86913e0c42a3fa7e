#pragma once
#include <cstdint>

#include "engine/core/image_type_codes.h"

namespace OZOengine {

// Eight bytes that head the description of an image and of a pixel store.
struct PixelFormat {
    int16_t bpp = 0;        // 1, 8, 16, 24, 32, 64 or 128; 0 for no known format
    uint8_t floating = 0;   // 1 for float, double and complex
    uint8_t spectrum = 0;   // 1 only for an FFT spectrum
    int32_t typeCode = 0;

    // Completes bpp and floating from typeCode, which the caller has stored.
    void FromTypeCode();
    // Types a format from what a file declares.
    void FromBits(int bits, int floatingFlag, int spectrumFlag);

    static PixelFormat OfType(int typeCode) {
        PixelFormat f;
        f.typeCode = typeCode;
        f.FromTypeCode();
        return f;
    }
    bool operator==(const PixelFormat&) const = default;
};
static_assert(sizeof(PixelFormat) == 8);

// Bytes a pixel takes in a store for a bits-per-pixel value (binary pixels take a byte); 0 for an
// unknown one.
constexpr int BytesPerPixelOf(int bpp) {
    switch (bpp) {
    case 1: case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    case 64: return 8;
    case 128: return 16;
    default: return 0;
    }
}

// Planes a store holds for a bits-per-pixel value: three for RGB, two for complex.
constexpr int ChannelsOfBpp(int bpp) {
    switch (bpp) {
    case 24: return 3;
    case 128: return 2;
    default: return BytesPerPixelOf(bpp) ? 1 : 0;
    }
}

}  // namespace OZOengine
