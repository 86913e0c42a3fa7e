#pragma once
// The shape of the conversion and channel bodies, whose sources have another type than the
// destination: the caller's checks come first; then the images are pinned (destination first),
// the work runs, every store is unpinned on every path and the destination's caches are dropped
// once pixels may have been written. A thrown int status becomes the answer, std::bad_alloc the
// memory code given.
#include <initializer_list>
#include <new>

#include "engine/basic_image.h"
#include "engine/core/status_codes.h"
#include "engine/image_pins.h"

namespace OZOengine {

template <class Work>
int RunPinnedWork(OZO_BasicImage& destination, int memoryStatus, Work&& work,
                  std::initializer_list<const OZO_BasicImage*> images) {
    int status = 0;
    bool ran = false;
    try {
        PinnedImages pins(images);
        ran = true;
        status = work(pins);
    } catch (int thrown) {
        status = thrown;
    } catch (const std::bad_alloc&) {
        status = memoryStatus;
    }
    if (ran) destination.PixelsChanged();
    return status;
}

// The status of a source that is missing (700), or has another width (702) or height (712).
inline int CheckSize(const OZO_BasicImage& destination, const OZO_BasicImage* source) {
    if (!source) return ST_NO_SOURCE;
    if (source->width != destination.width) return ST_WIDTH_DIFFERS;
    if (source->height != destination.height) return ST_HEIGHT_DIFFERS;
    return 0;
}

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
