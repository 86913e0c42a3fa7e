#pragma once
// The checks of the conversion and channel bodies, whose sources have another type than the
// destination; their pinned work runs through RunPinnedWork (engine/slot_body.h).
#include <initializer_list>
#include <new>

#include "engine/basic_image.h"
#include "engine/core/status_codes.h"
#include "engine/image_pins.h"
#include "engine/slot_body.h"

namespace OZOengine {

// The status a conversion gives for a source of the wrong type, by the type it needs.
constexpr int WrongSourceStatus(int code) {
    switch (code) {
    case IMG_BINARY: return ST_CONVERT_NEEDS_1BIT;
    case IMG_GREY8: return ST_CONVERT_NEEDS_8BIT;
    case IMG_GREY16: return ST_CONVERT_NEEDS_16BIT;
    case IMG_RGB24: return ST_CONVERT_NEEDS_24BIT;
    case IMG_UINT32: return ST_CONVERT_NEEDS_32BIT;
    case IMG_FLOAT: return ST_CONVERT_NEEDS_FLOAT;
    case IMG_DOUBLE: return ST_CONVERT_NEEDS_DOUBLE;
    default: return ST_CONVERT_NEEDS_COMPLEX;
    }
}

// A conversion's checks: missing 700, the source's type (complex 8 or 9) by WrongSourceStatus,
// then width 702 and height 712.
inline int CheckPairSource(const OZO_BasicImage& destination, const OZO_BasicImage* source, int code) {
    if (!source) return ST_NO_SOURCE;
    const int s = source->TypeCode();
    const bool matches = code == IMG_COMPLEX || code == IMG_SPECTRUM ? s == IMG_COMPLEX || s == IMG_SPECTRUM : s == code;
    if (!matches) return WrongSourceStatus(code);
    return CheckSize(destination, source);
}

}  // namespace OZOengine
