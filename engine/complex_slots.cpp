// A complex image from two real images, marked as a spectrum when it looks like one.
#include "engine/conversion_body.h"
#include "engine/images.h"
#include "engine/kernels/complex_planes.h"
#include "engine/slot_body.h"

namespace OZOengine {

int OZO_Image::CombineIntoComplex(const OZO_Image* realSource, const OZO_Image* imaginarySource) {
    return DispatchSlot<slot::CombineIntoComplex>(*this, [&](auto) {
        if (int status = CheckSize(*this, realSource)) return status;
        if (int status = CheckSize(*this, imaginarySource)) return status;
        return RunPinnedWork(
            *this, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) {
                double* planes = pins.Pixels<double>(0);
                // A complex source cannot be copied into doubles (7); the planes keep what was copied.
                int status = realSource->CopyToDoubles(planes);
                if (status == 0) status = imaginarySource->CopyToDoubles(planes + PixelCount());
                if (status == 0 && LooksLikeSpectrum(planes, height, width)) format = PixelFormat::OfType(IMG_SPECTRUM);
                return status;
            },
            {this});
    });
}

}  // namespace OZOengine
