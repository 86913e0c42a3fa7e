// Copying an image of the same type and size.
#include "engine/images.h"
#include "engine/kernels/copy_plane.h"
#include "engine/slot_body.h"

namespace OZOengine {

int OZO_Image::CopySameType(const OZO_Image* source) {
    return DispatchSlot<slot::CopySameType>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        const int status =
            RunPlaneSlot<P>(*this, [](PlaneView<T> out, ConstPlaneView<T> in) { CopyPlane(in, out); }, source);
        // A copy of a spectrum is read back the same way.
        if (status == 0) spectrumMarks = source->spectrumMarks;
        return status;
    });
}

}  // namespace OZOengine
