// Filling an image from a same-type image of any size by nearest-neighbour sampling.
#include "engine/filters/resample_nearest.h"
#include "engine/images.h"
#include "engine/slot_body.h"

namespace OZOengine {

int OZO_Image::ResampleFrom(const OZO_Image* source) {
    return DispatchSlot<slot::ResampleFrom>(*this, [&](auto type) -> int {
        using P = decltype(type);
        using T = typename P::element_type;
        if (!source) return ST_NO_SOURCE;
        if (source->TypeCode() != TypeCode()) return ST_TYPE_DIFFERS;
        // Sizes differ by design, so the geometry is checked above and not by the slot body.
        int status = 0;
        bool ran = false;
        try {
            PinnedImages pins{this, source};
            ran = true;
            for (int p = 0; p < P::planes && status == 0; ++p) {
                const ConstPlaneView<T> in = PlaneOf<T>(*source, pins.Pixels<uint8_t>(1), p);
                const PlaneView<T> out = PlaneOf<T>(*this, pins.Pixels<uint8_t>(0), p);
                status = ResampleNearest(in.data, in.height, in.width, out.data, out.height, out.width);
            }
        } catch (int thrown) {
            status = thrown;
        } catch (const std::bad_alloc&) {
            status = ST_NO_MEMORY_OBJECT;
        }
        // Whatever was written, the kept histogram, extremes and labels no longer describe the pixels.
        if (ran) PixelsChanged();
        return status;
    });
}

}  // namespace OZOengine
