/*
 * Keeps the fields of a pixel format in step: one direction takes bits and flags from the trait of
 * a stored type code, the other picks the code from declared bits and flags.
 */
#include "engine/core/pixel_format.h"

#include "engine/core/pixel_types.h"

namespace OZOengine {

void PixelFormat::FromTypeCode() {
    VisitPixelType(
        typeCode,
        [&](auto type) {
            using P = decltype(type);
            bpp = int16_t(P::bits);
            floating = P::floating ? 1 : 0;
            // Complex and spectrum differ only by the flag; the other types keep what the caller set.
            if constexpr (P::visit == PlaneVisit::ComplexPair) spectrum = P::spectrum ? 1 : 0;
        },
        [&] {
            // typeCode keeps the unknown value, so bpp 0 is what marks the format as unknown.
            bpp = 0;
            floating = 0;
        });
}

void PixelFormat::FromBits(int bits, int floatingFlag, int spectrumFlag) {
    // Stored before the switch because the 128-bit case reads it to choose between IMG_SPECTRUM
    // and IMG_COMPLEX.
    spectrum = spectrumFlag ? 1 : 0;
    switch (bits) {
    case 1: typeCode = IMG_BINARY; floating = 0; break;
    case 8: typeCode = IMG_GREY8; floating = 0; break;
    case 16: typeCode = IMG_GREY16; floating = 0; break;
    case 24: typeCode = IMG_RGB24; floating = 0; break;
    case 32:
        if (floatingFlag) { typeCode = IMG_FLOAT; floating = 1; }
        else { typeCode = IMG_UINT32; floating = 0; }
        break;
    case 64: typeCode = IMG_DOUBLE; floating = 1; break;
    case 128: floating = 1; typeCode = spectrum ? IMG_SPECTRUM : IMG_COMPLEX; break;
    default: bpp = 0; floating = 0; typeCode = IMG_NONE; return;
    }
    bpp = static_cast<int16_t>(bits);
}

}  // namespace OZOengine
