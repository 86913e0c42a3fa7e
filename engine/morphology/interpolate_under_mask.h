#pragma once
// Interpolation under a mask by inverse-distance-weighted means: every pixel of layer k takes the
// mean of the pixels known for it within the circular window of diameter 2k + 3, each weighted by
// one over its distance. Pure functions over plain buffers: no lock, no state.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/kernels/blocks.h"
#include "engine/kernels/window.h"
#include "engine/morphology/mask_layers.h"

namespace OZOengine {

// For each cell of the rows x columns window mask holding 1, row by row from the top and each row
// from the left, its offset in a buffer of the given stride and its weight: one over its distance
// from the centre, 1 for the centre. Returns the number of cells.
inline int WindowOffsetsWithDistances(const uint8_t* mask, int rows, int columns, int64_t* offsets, int64_t stride,
                                      double* weights) {
    int count = 0;
    for (int r = -(rows / 2); r <= rows / 2; ++r) {
        for (int c = -(columns / 2); c <= columns / 2; ++c) {
            if (mask[int64_t(r + rows / 2) * columns + (c + columns / 2)] != 1) continue;
            offsets[count] = int64_t(r) * stride + c;
            weights[count] = r == 0 && c == 0 ? 1.0 : 1.0 / std::sqrt(double(r) * r + double(c) * c);
            ++count;
        }
    }
    return count;
}

// The circular window of diameter d as offsets and weights in a buffer of the given stride.
struct WeightedWindow {
    std::vector<int64_t> offsets;
    std::vector<double> weights;
    int count = 0;

    WeightedWindow(int d, int64_t stride) {
        std::vector<uint8_t> mask(size_t(d) * size_t(d));
        EllipticWindowMask(mask.data(), d, d, 1, 0);
        offsets.resize(mask.size());
        weights.resize(mask.size());
        count = WindowOffsetsWithDistances(mask.data(), d, d, offsets.data(), stride, weights.data());
    }
};

// The weighted mean over the window cells whose mark is below `known`, values at `value`, marks at
// `mark` (both padded with the window's stride); false when no cell is known.
template <class T, class M>
bool WeightedKnownMean(const T* value, const M* mark, M known, const WeightedWindow& window, double& mean) {
    double sum = 0, total = 0;
    for (int c = 0; c < window.count; ++c) {
        const int64_t o = window.offsets[size_t(c)];
        if (mark[o] < known) {
            sum += window.weights[size_t(c)] * double(value[o]);
            total += window.weights[size_t(c)];
        }
    }
    if (!(total > 0)) return false;
    mean = sum / total;
    return true;
}

// One pass over the pixels of a layer plane (bytes 1): each takes the weighted mean, over the
// window of diameter d, of the current image's pixels whose depth byte is 0; a pixel without any
// keeps its value in the destination. The current image is read from a padded copy (in `values` and
// `marks`, whose blocks are kept when large enough), so the destination may be the current image.
// Returns 0, or the code of the padding.
template <class T>
int InterpolateLayerPass(const T* current, int height, int width, const uint8_t* layer, const uint8_t* depth, int d,
                         T* destination, MirroredPlane<T>& values, MirroredPlane<uint8_t>& marks) {
    const int margin = d / 2;
    if (const int status = values.Fill(current, height, width, margin)) return status;
    if (const int status = marks.Fill(depth, height, width, margin)) return status;
    const WeightedWindow window(d, values.stride);
    ozo::ParallelRowsShared(height, 16, [&](int64_t first, int64_t last) {
        for (int64_t i = first * width; i < last * width; ++i) {
            if (layer[i] == 0) continue;
            double mean;
            if (WeightedKnownMean(values.At(i), marks.At(i), uint8_t(1), window, mean))
                destination[i] = LimitedValue<T>(mean);
        }
    });
    return 0;
}

// Fills the layers 1 .. L of the mask in order (the source outside the mask, the source's values
// under it where a pixel's window holds no known pixel). The caller has made sure that the
// mirrored margin of L + 1 fits the image (2011 otherwise, before anything is written).
template <class T>
int InterpolateUnderMaskKernel(const T* source, int height, int width, const MaskLayers& layers, T* destination) {
    const int64_t n = int64_t(width) * height;
    if (layers.count == 0) {
        std::memcpy(destination, source, sizeof(T) * size_t(n));
        return 0;
    }
    // The padded copies first: when their memory cannot be had, the destination is as it was.
    const int margin = layers.count + 1;
    MirroredPlane<T> values;
    MirroredPlane<uint8_t> marks;
    if (const int status = values.Fill(source, height, width, margin)) return status;
    if (const int status = marks.Fill(layers.index.get(), height, width, margin)) return status;
    std::memcpy(destination, source, sizeof(T) * size_t(n));
    for (int k = 1; k <= layers.count; ++k) {
        const WeightedWindow window(2 * k + 3, values.stride);
        ForEachLayerPixel(layers, k, [&](int64_t i) {
            double mean;
            if (!WeightedKnownMean(values.At(i), marks.At(i), uint8_t(k), window, mean)) return;
            const T v = LimitedValue<T>(mean);
            destination[i] = v;
            values.Write(i, v);
        });
    }
    return 0;
}

}  // namespace OZOengine
