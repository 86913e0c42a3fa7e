#pragma once
// Filling a mask over a bright background: every masked pixel takes, within a circular window, the
// mean of the unmasked pixels brighter than the gradient-weighted mean of the unmasked pixels (the
// SIS rule). Every pixel is computed from the source alone. Pure functions over plain buffers: no
// lock, no state.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine/core/image_memory.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/window.h"
#include "engine/statistics/sis_gradient.h"
#include "platform/parallel.h"

namespace OZOengine {

// The offsets of the cells of the circular window of diameter 2r + 1 in a buffer of the given
// stride; returns their number. Image memory, as the planes, so that a wide window's table is
// reused too; the window's mask lies in the same block, past the offsets.
inline int CircularOffsets(int r, int64_t stride, ImageMemory<int64_t>& offsets) {
    const int d = 2 * r + 1;
    const size_t cells = size_t(d) * size_t(d);
    offsets = MakeImageMemory<int64_t>(cells + (cells + 7) / 8);
    auto* mask = reinterpret_cast<uint8_t*>(offsets.get() + cells);
    EllipticWindowMask(mask, d, d, 1, 0);
    return WindowOffsets(mask, d, d, offsets.get(), stride);
}

// The sum, in double, of the plane's values over the window cells whose mask byte is 0.
template <class W>
double UnmaskedWindowSum(const W* plane, const int64_t* offsets, int count, const uint8_t* mask) {
    double sum = 0;
    for (int c = 0; c < count; ++c)
        if (mask[offsets[c]] == 0) sum += double(plane[offsets[c]]);
    return sum;
}

// The mean of the source values greater than t over the window cells whose mask byte is 0, or 0
// when there is none; the comparison is made in the pixel type.
template <class T>
double BrightUnmaskedMean(const T* source, const int64_t* offsets, int count, const uint8_t* mask, T t) {
    double sum = 0;
    int64_t n = 0;
    for (int c = 0; c < count; ++c) {
        const T v = source[offsets[c]];
        if (mask[offsets[c]] == 0 && v > t) {
            sum += double(v);
            ++n;
        }
    }
    return n ? sum / double(n) : 0.0;
}

// The fill of one plane with window radius r (the caller has checked r against half the width
// and height). 8- and 16-bit planes weigh in float, the others in double. Returns 0, the code of
// SisGradientWeights (3001 below 6 pixels wide) or of the padding; the destination is written only
// after both succeeded.
template <class T>
int FillMaskBrightBackgroundKernel(const T* source, int height, int width, const uint8_t* mask, int r,
                                   T* destination) {
    using W = std::conditional_t<(sizeof(T) <= 2 && std::is_integral_v<T>), float, double>;
    using P = std::conditional_t<std::is_integral_v<T>, W, T>;
    const int64_t n = int64_t(width) * height;
    // Image memory, not cleared: every plane below is written whole before it is read, and a fill
    // run again takes back the blocks of the last one instead of fresh pages.
    ImageMemory<W> gradient = MakeImageMemory<W>(size_t(n)), products = MakeImageMemory<W>(size_t(n));
    {
        ImageMemory<P> copy;
        const P* plane;
        if constexpr (std::is_same_v<P, T>) {
            plane = source;
        } else {
            copy = MakeImageMemory<P>(size_t(n));
            P* widened = copy.get();
            ozo::ParallelRowsShared(height, 64, [&](int64_t first, int64_t last) {
                std::copy(source + first * width, source + last * width, widened + first * width);
            });
            plane = copy.get();
        }
        if (const int status = SisGradientWeights<P, W>(plane, height, width, gradient.get(), products.get()))
            return status;
    }
    const int ph = height + 2 * r, pw = width + 2 * r;
    const size_t padded = size_t(ph) * size_t(pw);
    ImageMemory<W> g = MakeImageMemory<W>(padded), gi = MakeImageMemory<W>(padded);
    ImageMemory<uint8_t> m = MakeImageMemory<uint8_t>(padded);
    ImageMemory<T> s = MakeImageMemory<T>(padded);
    // The four padded copies' middles in one parallel pass, then their margins.
    ozo::ParallelRowsShared(height, 64, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const int64_t from = y * width, to = (y + r) * pw + r;
            std::copy(gradient.get() + from, gradient.get() + from + width, g.get() + to);
            std::copy(products.get() + from, products.get() + from + width, gi.get() + to);
            std::copy(mask + from, mask + from + width, m.get() + to);
            std::copy(source + from, source + from + width, s.get() + to);
        }
    });
    int status = MirrorBorder(gradient.get(), height, width, g.get(), ph, pw);
    if (!status) status = MirrorBorder(products.get(), height, width, gi.get(), ph, pw);
    if (!status) status = MirrorBorder(mask, height, width, m.get(), ph, pw);
    if (!status) status = MirrorBorder(source, height, width, s.get(), ph, pw);
    if (status) return status;
    ImageMemory<int64_t> offsets;
    const int count = CircularOffsets(r, pw, offsets);
    // Rows cost as many windows as they have masked pixels: threads share small blocks of them.
    ozo::ParallelRowsShared(height, 1, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y)
            for (int64_t x = 0; x < width; ++x) {
                const int64_t i = y * width + x;
                if (mask[i] == 0) {
                    destination[i] = source[i];
                    continue;
                }
                const int64_t at = (y + r) * pw + x + r;
                const double weights = UnmaskedWindowSum(g.get() + at, offsets.get(), count, m.get() + at);
                if (weights == 0) {
                    destination[i] = T(0);
                    continue;
                }
                const double t = UnmaskedWindowSum(gi.get() + at, offsets.get(), count, m.get() + at) / weights;
                const double mean = BrightUnmaskedMean(s.get() + at, offsets.get(), count, m.get() + at, T(t));
                destination[i] = T(mean);
            }
    });
    return 0;
}

}  // namespace OZOengine
