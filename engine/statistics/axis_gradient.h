#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/separable_1d.h"
#include "platform/parallel.h"

namespace OZOengine {

// Central differences along rows and columns of a float or double plane (width x height, rows
// back to back), from the (-1, 0, 1) row and column convolutions: gx = I(x-1, y) - I(x+1, y),
// gy = I(x, y-1) - I(x, y+1), lines reflected about their end pixels, so both vanish on the first
// and last column or row; the sums are formed in double. flag 0 writes max(|gx|, |gy|); any other
// flag writes the component of larger magnitude with its sign (gx on a tie). A single row has no
// row to mirror: gy is 0 there. Returns 3001 for planes narrower than 6 pixels (the kernel is
// wider than half the width), writing nothing, and 408 when the column plane cannot be had.
template <class T>
int AxisGradient(const T* plane, int height, int width, T* out, uint8_t flag) {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "float or double planes");
    static constexpr double kDerivative[3] = {-1.0, 0.0, 1.0};
    if (width / 2 < 3) {
        return ST_SEPARABLE_KERNEL_TOO_WIDE;
    }
    if (height <= 0) {
        return 0;
    }
    const int64_t n = int64_t(width) * height;
    // Left unset: the column pass writes every element (a single row is set to 0 below). Image
    // memory, so that a gradient taken again reuses the block instead of faulting in fresh pages.
    ImageMemory<T> columns(size_t(n) <= SIZE_MAX / sizeof(T)
                               ? static_cast<T*>(TryAllocateImageMemory(size_t(n) * sizeof(T)))
                               : nullptr);
    if (!columns) {
        return ST_NO_MEMORY;
    }
    if (const int status = ConvolveRows1d(plane, height, width, out, kDerivative, 3, 1); status != 0) {
        return status;
    }
    if (height > 1) {
        if (const int status = ConvolveColumns1d(plane, height, width, columns.get(), kDerivative, 3, 1);
            status != 0) {
            return status;
        }
    } else {
        std::fill(columns.get(), columns.get() + n, T(0));
    }
    const T* gyPlane = columns.get();
    ozo::ParallelRowsShared(height, 16, [&](int64_t first, int64_t last) {
        for (int64_t i = first * width; i < last * width; ++i) {
            const T gx = out[i];
            const T gy = gyPlane[i];
            const T ax = std::fabs(gx);
            const T ay = std::fabs(gy);
            if (flag == 0) {
                out[i] = ax < ay ? ay : ax;
            } else {
                out[i] = ay > ax ? gy : gx;
            }
        }
    });
    return 0;
}

}  // namespace OZOengine
