#pragma once
// Dilation and erosion of 0/1 byte images with a flat mask of odd size, edge replicated.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/morphology/grey_morphology.h"

namespace OZOengine {

namespace binary_detail {

template <bool Dilate>
int BinaryMorph(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask, int kh, int kw) {
    if (kh % 2 == 0) return ST_KERNEL_HEIGHT_EVEN;
    if (kw % 2 == 0) return ST_KERNEL_WIDTH_EVEN;
    if (width < kw) return ST_KERNEL_TOO_WIDE;
    if (height < kh) return ST_KERNEL_TOO_HIGH;
    const int64_t pixels = int64_t(height) * width, cells = int64_t(kh) * kw;
    // Any non-zero byte is foreground, in the image and in the mask.
    std::vector<uint8_t> flat(static_cast<size_t>(cells));
    int64_t set = 0;
    for (int64_t k = 0; k < cells; ++k) set += flat[size_t(k)] = mask[k] != 0 ? 1 : 0;
    std::vector<uint8_t> bits(static_cast<size_t>(pixels));
    for (int64_t i = 0; i < pixels; ++i) bits[size_t(i)] = source[i] != 0 ? 1 : 0;
    if (set == 0) {
        std::fill(output, output + pixels, uint8_t(Dilate ? 0 : 1));
        return 0;
    }
    if (cells == 1) {
        std::copy(bits.begin(), bits.end(), output);
        return 0;
    }
    const std::vector<uint8_t> zeros(size_t(cells), 0);
    return Dilate ? GreyDilateKernel(bits.data(), height, width, output, zeros.data(), flat.data(), kh, kw)
                  : GreyErodeKernel(bits.data(), height, width, output, zeros.data(), flat.data(), kh, kw);
}

}  // namespace binary_detail

// 1 where any cell of the point-reflected mask around the pixel is foreground, else 0.
inline int BinaryDilateKernel(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                              int kh, int kw) {
    return binary_detail::BinaryMorph<true>(source, height, width, output, mask, kh, kw);
}

// 1 where every cell of the mask laid around the pixel is foreground, else 0.
inline int BinaryErodeKernel(const uint8_t* source, int height, int width, uint8_t* output, const uint8_t* mask,
                             int kh, int kw) {
    return binary_detail::BinaryMorph<false>(source, height, width, output, mask, kh, kw);
}

// The 3 x 3 square, or the cross for connectivity 1.
inline std::vector<uint8_t> Elementary3x3(int connectivity) {
    if (connectivity == 1) return {0, 1, 0, 1, 1, 1, 0, 1, 0};
    return std::vector<uint8_t>(9, 1);
}

inline int BinaryDilate3x3(const uint8_t* source, int height, int width, uint8_t* output, int connectivity) {
    const std::vector<uint8_t> mask = Elementary3x3(connectivity);
    return BinaryDilateKernel(source, height, width, output, mask.data(), 3, 3);
}

inline int BinaryErode3x3(const uint8_t* source, int height, int width, uint8_t* output, int connectivity) {
    const std::vector<uint8_t> mask = Elementary3x3(connectivity);
    return BinaryErodeKernel(source, height, width, output, mask.data(), 3, 3);
}

}  // namespace OZOengine
