#pragma once
// Square and circular median windows on the rank filter (median mode, edge-replicated frame).
#include <cstdint>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/filters/rank_filter.h"
#include "engine/kernels/window.h"

namespace OZOengine {

// Median over an s x s window: 3014 for s = 0, 3012 for s < 0, 2770 when s is above half the
// width, 2772 above half the height; otherwise the rank filter's status.
template <class T>
int MedianSquareKernel(const T* source, int height, int width, T* destination, int s) {
    if (s == 0) return ST_KERNEL_REFUSED_3014;
    if (s < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (s > width / 2) return ST_KERNEL_TOO_WIDE;
    if (s > height / 2) return ST_KERNEL_TOO_HIGH;
    const std::vector<uint8_t> mask(size_t(s) * size_t(s), 1);
    return RankFilterKernel(source, height, width, destination, mask.data(), s, s, 2);
}

// Median over the circle of diameter s inscribed in an s x s window: 3013 for s = 0, 3012 for
// s < 0; an odd s gives 3005 for 1, 2770 above the width, 2772 above the height; an even s has only
// the rank filter's own limit (2011 once s / 2 reaches a side).
template <class T>
int MedianCircularKernel(const T* source, int height, int width, T* destination, int s) {
    if (s == 0) return ST_KERNEL_WIDTH_ZERO;
    if (s < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (s % 2 == 1) {
        if (s == 1) return ST_KERNEL_REFUSED_3005;
        if (s > width) return ST_KERNEL_TOO_WIDE;
        if (s > height) return ST_KERNEL_TOO_HIGH;
    } else if (s / 2 >= width || s / 2 >= height) {
        // The rank filter's answer, given before a mask of that size is built.
        return ST_MIRROR_BORDER_TOO_WIDE;
    }
    std::vector<uint8_t> mask(size_t(s) * size_t(s));
    if (const int status = EllipticWindowMask(mask.data(), s, s, 1, 0)) return status;
    return RankFilterKernel(source, height, width, destination, mask.data(), s, s, 2);
}

}  // namespace OZOengine
