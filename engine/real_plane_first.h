#pragma once
#include "engine/slot_body.h"

namespace OZOengine {

// kernel(in, h, w, out) per plane of one source; a complex image's imaginary plane runs only when its
// real plane succeeded, and the call then answers the real plane's status.
template <class P, class Source, class Kernel>
int RunRealPlaneFirst(OZO_BasicImage& destination, const Source* source, Kernel&& kernel) {
    using T = typename P::element_type;
    int plane = 0, realStatus = 0;
    return RunPlaneSlot<P>(
        destination,
        [&](PlaneView<T> out, ConstPlaneView<T> in) {
            if constexpr (P::visit == PlaneVisit::ComplexPair) {
                if (plane++ == 1 && realStatus) return realStatus;
            }
            realStatus = kernel(in.data, in.height, in.width, out.data);
            return realStatus;
        },
        source);
}

}  // namespace OZOengine
