#pragma once
// What a kernel sees of an image: one plane as a pointer, a size and a row stride in elements.
// Kernels take views and know no image class.
#include <cstdint>

namespace OZOengine {

template <class T>
struct PlaneView {
    T* data = nullptr;
    int width = 0;
    int height = 0;
    int64_t stride = 0;  // elements from one row to the next

    T* Row(int y) const { return data + int64_t(y) * stride; }
    int64_t PixelCount() const { return int64_t(width) * int64_t(height); }
    // Rows follow one another without a gap, so the plane can be run as one array.
    bool Contiguous() const { return stride == width; }
    operator PlaneView<const T>() const { return {data, width, height, stride}; }
};

template <class T>
using ConstPlaneView = PlaneView<const T>;

}  // namespace OZOengine
