#pragma once
#include <cstdint>

namespace OZOengine {

// Pixel type of an image: the key of the image factory, the context menus and most checks.
enum ImageTypeCode : int32_t {
    IMG_NONE = 0,
    IMG_BINARY = 1,
    IMG_GREY8 = 2,
    IMG_GREY16 = 3,
    IMG_RGB24 = 4,
    IMG_UINT32 = 5,
    IMG_FLOAT = 6,
    IMG_DOUBLE = 7,
    IMG_COMPLEX = 8,
    IMG_SPECTRUM = 9,
};

}  // namespace OZOengine
