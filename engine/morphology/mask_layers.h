#pragma once
// The layers of a binary mask for the operations that fill it from its edge inward: layer k holds
// the mask pixels whose chamfer distance (5 per edge step, the image's outside as background)
// divided by 5 is k. A pixel is known for layer k when its layer index is below k (0 outside the
// mask). Filling the layers in order, each reading only the pixels known for it, gives what
// repeated passes over all layers give once nothing changes: layer k depends only on layers below
// it, which are final by then. Plain data: no lock. The planes are image memory, so that a fill run
// again reuses freed blocks instead of faulting in fresh pages.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/blocks.h"
#include "platform/parallel.h"

namespace OZOengine {

// Most layers the filling operations accept.
constexpr int kMostMaskLayers = 128;

struct MaskLayers {
    int width = 0;
    int height = 0;
    int count = 0;                 // L, the deepest layer
    ImageMemory<uint8_t> index;    // width x height layer indices, 0 outside the mask
    ImageMemory<int64_t> pixels;   // mask pixel positions, layer by layer, each layer in row order
    std::vector<int64_t> start;    // layer k's pixels are pixels[start[k]] .. pixels[start[k + 1] - 1]

    int64_t LayerSize(int k) const { return start[size_t(k) + 1] - start[size_t(k)]; }
    const int64_t* Layer(int k) const { return pixels.get() + start[size_t(k)]; }
    // Pixels of all layers.
    int64_t PixelCount() const { return start.empty() ? 0 : start.back(); }
};

// The layers from a chamfer distance plane whose largest value gives layerCount = largest / 5 (at
// most kMostMaskLayers). Throws std::bad_alloc when a plane cannot be had.
inline MaskLayers LayersFromDistances(const int32_t* distances, int height, int width, int layerCount) {
    MaskLayers layers;
    layers.width = width;
    layers.height = height;
    layers.count = layerCount;
    const int64_t n = int64_t(width) * height;
    layers.index = MakeImageMemory<uint8_t>(size_t(n));
    std::vector<int64_t> counts(size_t(layerCount) + 2, 0);
    for (int64_t i = 0; i < n; ++i) {
        const int k = std::min(distances[i] / 5, layerCount);
        layers.index[size_t(i)] = uint8_t(k);
        ++counts[size_t(k)];
    }
    layers.start.assign(size_t(layerCount) + 2, 0);
    for (int k = 1; k <= layerCount; ++k) layers.start[size_t(k) + 1] = layers.start[size_t(k)] + counts[size_t(k)];
    layers.pixels = MakeImageMemory<int64_t>(size_t(layers.start[size_t(layerCount) + 1]));
    std::vector<int64_t> next(layers.start.begin(), layers.start.end() - 1);
    for (int64_t i = 0; i < n; ++i)
        if (const uint8_t k = layers.index[size_t(i)]) layers.pixels[size_t(next[k]++)] = i;
    return layers;
}

// A plane with a margin on every side filled by mirroring about the first and last rows and
// columns (not repeated). Writing a pixel also writes its mirror images in the margin, so the margin
// stays a mirror of the plane as it is filled. Filled again with no more elements, it keeps its block.
template <class T>
struct MirroredPlane {
    int width = 0;
    int height = 0;
    int margin = 0;
    int64_t stride = 0;
    ImageMemory<T> data;
    size_t capacity = 0;

    // Only takes the block: the plane's elements are yet to be filled. Throws std::bad_alloc.
    void Reserve(int h, int w, int m) {
        const size_t need = size_t((int64_t(w) + 2 * int64_t(m)) * (int64_t(h) + 2 * int64_t(m)));
        if (need <= capacity) return;
        data.reset();
        capacity = 0;
        data = MakeImageMemory<T>(need);
        capacity = need;
    }
    // 2011 when the margin reaches the plane's width or height.
    int Fill(const T* plane, int h, int w, int m) {
        Reserve(h, w, m);
        width = w;
        height = h;
        margin = m;
        stride = int64_t(w) + 2 * int64_t(m);
        // The middle rows in parallel, then the margin.
        T* padded = data.get();
        const int64_t s = stride;
        ozo::ParallelRowsShared(h, 64, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y) std::copy(plane + y * w, plane + (y + 1) * w, padded + (y + m) * s + m);
        });
        return MirrorBorder(plane, h, w, padded, h + 2 * m, w + 2 * m);
    }
    // The element of image pixel i (row by row, stride width).
    T* At(int64_t i) { return data.get() + (i / width + margin) * stride + i % width + margin; }
    const T* At(int64_t i) const { return const_cast<MirroredPlane*>(this)->At(i); }

    void Write(int64_t i, T value) {
        const int64_t y = i / width, x = i % width;
        int64_t xs[3], ys[3];
        const int nx = Images(x, width, xs), ny = Images(y, height, ys);
        for (int a = 0; a < ny; ++a) {
            T* row = data.get() + (ys[a] + margin) * stride + margin;
            for (int b = 0; b < nx; ++b) row[xs[b]] = value;
        }
    }

private:
    // The places of coordinate c in the padded line, relative to the image's first element.
    int Images(int64_t c, int64_t n, int64_t* out) const {
        int count = 0;
        out[count++] = c;
        if (c > 0 && c <= margin) out[count++] = -c;
        if (c < n - 1 && n - 1 - c <= margin) out[count++] = 2 * (n - 1) - c;
        return count;
    }
};

// Runs body(pixel) for every pixel of layer k, in parallel in blocks the threads share: the pixels of
// one layer read only pixels known for the layer and never each other, so any order gives the same
// result.
template <class Body>
void ForEachLayerPixel(const MaskLayers& layers, int k, Body&& body) {
    const int64_t* list = layers.Layer(k);
    ozo::ParallelRowsShared(layers.LayerSize(k), 256, [&](int64_t first, int64_t last) {
        for (int64_t j = first; j < last; ++j) body(list[j]);
    });
}

// A value in double written into an element of type T: integers limited to 0 .. the type's largest
// and truncated toward zero, float limited to its largest and rounded, double as it is.
template <class T>
T LimitedValue(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        constexpr double most = double(std::numeric_limits<T>::max());
        return T(v > most ? most : v);
    } else {
        constexpr double most = double(std::numeric_limits<T>::max());
        if (!(v > 0)) return T(0);
        if (v >= most) return std::numeric_limits<T>::max();
        return T(v);
    }
}

}  // namespace OZOengine
