#pragma once
// Mean filters over a circular window (IsoLowPassKernel, with the window sums in
// kernels/isotropic_sums.h) and along a digital straight line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/bline.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/isotropic_sums.h"
#include "engine/kernels/window_sums.h"
#include "platform/parallel.h"

namespace OZOengine {

// Mean along the digital line of odd length L through each pixel at angle theta (radians, x to the
// right, y down): the offsets -m .. m of the line from (0, 0) to (cos(theta) L, sin(theta) L), m = L / 2.
// Checks: L < 0 3012, L = 0 3014, L = 1 3005, L even 3010; a line reaching as far as the image's
// width or height gives 2011 (the frame cannot be mirrored).
template <class T>
int SmoothAlongLineKernel(const T* source, int h, int w, int L, double theta, T* destination) {
    if (L < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (L == 0) return ST_KERNEL_REFUSED_3014;
    if (L == 1) return ST_KERNEL_REFUSED_3005;
    if (L % 2 == 0) return ST_MEDIAN_KERNEL_EVEN;
    const int m = L / 2;
    // The line steps one pixel along its longer axis a point: its point m lies m pixels out on that
    // axis, beyond the image's side when m reaches the longer side. Only a line within the image is
    // rasterised, whatever length was asked.
    if (m >= std::max(w, h)) return ST_MIRROR_BORDER_TOO_WIDE;
    const double ce = std::cos(theta) * L, sg = std::sin(theta) * L;
    const int e = int(ce), g = int(sg);
    try {
        OZO_BLine line({0, 0}, {e, g});
        if (line.count < m + 1) return ST_MIRROR_BORDER_TOO_WIDE;
        const int xm = std::abs(line.x[size_t(m)]), ym = std::abs(line.y[size_t(m)]);
        if (xm >= w || ym >= h) return ST_MIRROR_BORDER_TOO_WIDE;
        const int64_t H = h, W = w, FH = H + 2 * ym, FW = W + 2 * xm;
        // Up to nine times the image: weighed before it is touched.
        std::vector<T, ImageMemoryAllocator<T>> f(size_t(FH * FW), T(0));
        int status = CopyBlock(source, h, w, 0, 0, h, w, f.data(), int(FH), int(FW), ym, xm);
        if (!status) status = MirrorBorder(source, h, w, f.data(), int(FH), int(FW));
        if (status) return status;
        std::vector<int64_t> offsets;
        for (int k = m; k >= 1; --k) offsets.push_back(-(int64_t(line.y[size_t(k)]) * FW + line.x[size_t(k)]));
        offsets.push_back(0);
        for (int k = 1; k <= m; ++k) offsets.push_back(int64_t(line.y[size_t(k)]) * FW + line.x[size_t(k)]);
        std::vector<T, ImageMemoryAllocator<T>> result(size_t(H * W));
        ozo::ParallelRowsShared(H, 16, [&](int64_t first, int64_t last) {
            std::vector<double> sum(static_cast<size_t>(W));
            for (int64_t y = first; y < last; ++y) {
                const T* p = f.data() + (y + ym) * FW + xm;
                std::fill(sum.begin(), sum.end(), 0.0);
                for (int64_t o : offsets)
                    for (int64_t x = 0; x < W; ++x) sum[size_t(x)] += double(p[x + o]);
                T* out = result.data() + y * W;
                for (int64_t x = 0; x < W; ++x) out[x] = StoreSum<T>(sum[size_t(x)] / L);
            }
        });
        std::copy(result.begin(), result.end(), destination);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
