#pragma once
#include <cstdint>
#include <vector>

#include "engine/statistics/axis_gradient.h"
#include "platform/parallel.h"

namespace OZOengine {

// The pixel weights of the SIS threshold: gradient[i] = max(|gx|, |gy|) (AxisGradient, flag 0)
// and products[i] = gradient[i] * plane[i], both in W. P is the plane's type (float or double); W is
// P, or double over a float plane (the gradient is then formed in float and widened). Returns
// AxisGradient's status (3001 below 6 pixels wide) and writes nothing then. A work array that
// cannot be had throws std::bad_alloc.
template <class P, class W>
int SisGradientWeights(const P* plane, int height, int width, W* gradient, W* products) {
    static_assert(std::is_same_v<P, W> || (std::is_same_v<P, float> && std::is_same_v<W, double>),
                  "a float or double plane; a float plane may give double weights");
    const int64_t n = int64_t(width) * int64_t(height > 0 ? height : 0);
    if constexpr (std::is_same_v<P, W>) {
        if (const int status = AxisGradient(plane, height, width, gradient, 0); status != 0) {
            return status;
        }
    } else {
        std::vector<P> narrow;
        if (width / 2 >= 3) {
            narrow.resize(size_t(n));
        }
        if (const int status = AxisGradient(plane, height, width, narrow.data(), 0); status != 0) {
            return status;
        }
        ozo::ParallelRowsShared(height, 16, [&](int64_t first, int64_t last) {
            for (int64_t i = first * width; i < last * width; ++i) gradient[i] = W(narrow[i]);
        });
    }
    ozo::ParallelRowsShared(height, 16, [&](int64_t first, int64_t last) {
        for (int64_t i = first * width; i < last * width; ++i) {
            products[i] = gradient[i] * W(plane[i]);
        }
    });
    return 0;
}

}  // namespace OZOengine
