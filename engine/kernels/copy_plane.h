#pragma once
#include <cstring>

#include "engine/core/plane_view.h"

namespace OZOengine {

// Copies a plane into one of the same size.
template <class T>
void CopyPlane(ConstPlaneView<T> in, PlaneView<T> out) {
    if (in.Contiguous() && out.Contiguous()) {
        std::memcpy(out.data, in.data, sizeof(T) * static_cast<size_t>(in.PixelCount()));
        return;
    }
    for (int y = 0; y < in.height; ++y) std::memcpy(out.Row(y), in.Row(y), sizeof(T) * static_cast<size_t>(in.width));
}

}  // namespace OZOengine
