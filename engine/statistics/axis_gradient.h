#pragma once
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/core/status_codes.h"
#include "platform/parallel.h"

namespace OZOengine {

// Central differences along rows and columns of a float or double plane (width x height, rows
// back to back): gx = I(x-1, y) - I(x+1, y), gy = I(x, y-1) - I(x, y+1), indices reflected about
// the end pixels (I(-1) = I(1), I(width) = I(width-2)), so both vanish on the first and last
// column or row. The differences are formed in double, as the (-1, 0, 1) row and column
// convolutions form them. flag 0 writes max(|gx|, |gy|); any other flag writes the component of
// larger magnitude with its sign (gx on a tie). A single row has no row to mirror: gy is 0 there.
// Returns 3001 for planes narrower than 6 pixels (the kernel is wider than half the width),
// writing nothing.
template <class T>
int AxisGradient(const T* plane, int height, int width, T* out, uint8_t flag) {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "float or double planes");
    if (width / 2 < 3) {
        return ST_SEPARABLE_KERNEL_TOO_WIDE;
    }
    if (height <= 0) {
        return 0;
    }
    const int64_t w = width;
    auto diff = [](T before, T after) { return T(double(before) - double(after)); };
    ozo::ParallelRows(height, 16, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const T* row = plane + y * w;
            const T* up = height == 1 ? row : plane + (y == 0 ? 1 : y - 1) * w;
            const T* down = height == 1 ? row : plane + (y == height - 1 ? height - 2 : y + 1) * w;
            T* o = out + y * w;
            for (int64_t x = 0; x < w; ++x) {
                const int64_t left = x == 0 ? 1 : x - 1;
                const int64_t right = x == w - 1 ? w - 2 : x + 1;
                const T gx = diff(row[left], row[right]);
                const T gy = diff(up[x], down[x]);
                const T ax = std::fabs(gx);
                const T ay = std::fabs(gy);
                if (flag == 0) {
                    o[x] = ax < ay ? ay : ax;
                } else {
                    o[x] = ay > ax ? gy : gx;
                }
            }
        }
    });
    return 0;
}

}  // namespace OZOengine
