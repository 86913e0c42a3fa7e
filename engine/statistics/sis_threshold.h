#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/kernels/sums.h"
#include "engine/statistics/sis_gradient.h"
#include "engine/statistics/sum_of_floats.h"

namespace OZOengine {

// The planes of the SIS threshold per pixel type: 8- and 16-bit pixels are copied to a float plane
// and weighted in float; 32-bit pixels are copied to a double plane; float pixels are used as they
// are with double weights; double pixels as they are.
template <class T>
struct SisPlanes {
    using plane = std::conditional_t<(sizeof(T) <= 2) || std::is_same_v<T, float>, float, double>;
    using weight = std::conditional_t<(sizeof(T) <= 2), float, double>;
};

// The SIS threshold of a plane of pixels (width x height, rows back to back): the mean of the pixel
// values weighted by max(|gx|, |gy|). Without any gradient it is the middle of the smallest and the
// largest pixel for integer pixels, and the largest float or double (nothing above it) otherwise.
// 8- and 16-bit sums and the division are in float. Returns 3001 below 6 pixels wide.
template <class T>
int SisThreshold(const T* pixels, int height, int width, double* threshold) {
    using P = typename SisPlanes<T>::plane;
    using W = typename SisPlanes<T>::weight;
    if (width / 2 < 3) {
        return ST_SEPARABLE_KERNEL_TOO_WIDE;
    }
    const int64_t n = int64_t(width) * int64_t(height > 0 ? height : 0);
    *threshold = 0.0;
    if (n == 0) {
        return 0;
    }
    // The work arrays are left unset: every element is written before it is read, and the first
    // touch of their pages then happens in the parallel loops.
    std::unique_ptr<W[]> gArray(new W[size_t(n)]), giArray(new W[size_t(n)]);
    W* g = gArray.get();
    W* gi = giArray.get();
    {
        std::unique_ptr<P[]> copy;
        const P* plane = nullptr;
        if constexpr (std::is_same_v<T, P>) {
            plane = pixels;
        } else {
            copy.reset(new P[size_t(n)]);
            P* c = copy.get();
            ozo::ParallelRowsShared(height, 16, [&](int64_t first, int64_t last) {
                for (int64_t i = first * width; i < last * width; ++i) c[i] = P(pixels[i]);
            });
            plane = c;
        }
        if (const int status = SisGradientWeights(plane, height, width, g, gi); status != 0) {
            return status;
        }
    }
    bool none = false;
    if constexpr (std::is_same_v<W, float>) {
        const float G = SumOfFloats(g, n);
        const float GI = SumOfFloats(gi, n);
        none = G == 0.0f;
        if (!none) *threshold = double(GI / G);
    } else {
        const double G = SumPixels(g, n);
        const double GI = SumPixels(gi, n);
        none = G == 0.0;
        if (!none) *threshold = GI / G;
    }
    if (none) {
        if constexpr (std::is_floating_point_v<T>) {
            *threshold = double(std::numeric_limits<T>::max());
        } else {
            T lo = pixels[0], hi = pixels[0];
            for (int64_t i = 1; i < n; ++i) {
                lo = pixels[i] < lo ? pixels[i] : lo;
                hi = pixels[i] > hi ? pixels[i] : hi;
            }
            *threshold = lo == hi ? double(lo) : (double(lo) + double(hi)) * 0.5;
        }
    }
    return 0;
}

}  // namespace OZOengine
