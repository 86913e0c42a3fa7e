#include "engine/core/pixel_format.h"

namespace OZOengine {

void PixelFormat::FromTypeCode() {
    switch (typeCode) {
    case IMG_BINARY: bpp = 1; floating = 0; break;
    case IMG_GREY8: bpp = 8; floating = 0; break;
    case IMG_GREY16: bpp = 16; floating = 0; break;
    case IMG_RGB24: bpp = 24; floating = 0; break;
    case IMG_UINT32: bpp = 32; floating = 0; break;
    case IMG_FLOAT: bpp = 32; floating = 1; break;
    case IMG_DOUBLE: bpp = 64; floating = 1; break;
    case IMG_COMPLEX: bpp = 128; floating = 1; spectrum = 0; break;
    case IMG_SPECTRUM: bpp = 128; floating = 1; spectrum = 1; break;
    default: bpp = 0; floating = 0; break;
    }
}

void PixelFormat::FromBits(int bits, int floatingFlag, int spectrumFlag) {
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
