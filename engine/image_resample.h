#pragma once
#include "engine/filters/resample_nearest.h"
#include "engine/image.h"
#include "engine/image_pins.h"

namespace OZOengine {

// Fills every plane of `destination` from a same-type source of any size by nearest-neighbour
// sampling. Sources are read, never resized.
template <class T>
int ResamplePlanes(OZO_Image* destination, const OZO_Image* source, int planes) {
    if (!source) return ST_NO_SOURCE;
    if (source->format.typeCode != destination->format.typeCode) return ST_TYPE_DIFFERS;
    const int status = RunKernel([&] {
        PinnedImages pins{destination, source};
        const T* in = pins.Pixels<T>(1);
        T* out = pins.Pixels<T>(0);
        int code = 0;
        for (int p = 0; p < planes && code == 0; ++p) {
            code = ResampleNearest(in + p * source->PixelCount(), source->height, source->width,
                                     out + p * destination->PixelCount(), destination->height, destination->width);
        }
        return code;
    });
    // Whatever was written, the kept histogram, extremes and labels no longer describe the pixels.
    destination->PixelsChanged();
    return status;
}

}  // namespace OZOengine
