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
        return RunPlanesInOrder<P>(*this, *source, [](PlaneView<T> out, ConstPlaneView<T> in) {
            return ResampleNearest(in.data, in.height, in.width, out.data, out.height, out.width);
        });
    });
}

}  // namespace OZOengine
