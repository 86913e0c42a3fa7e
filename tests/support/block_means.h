#pragma once
// The 2 x 2 block means a halving must give, worked pixel by pixel.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ozotest {

// Integers: the sum of the four, divided by 4 and truncated; reals: the mean in double, summed in
// raster order. Odd last rows and columns are dropped.
template <class T>
std::vector<T> BlockMeans(const std::vector<T>& src, int h, int w) {
    std::vector<T> out(size_t(h / 2) * size_t(w / 2));
    for (int i = 0; i < h / 2; ++i)
        for (int j = 0; j < w / 2; ++j) {
            const size_t a = size_t(2 * i) * size_t(w) + size_t(2 * j), b = a + size_t(w);
            if constexpr (std::is_floating_point_v<T>) {
                out[size_t(i) * size_t(w / 2) + size_t(j)] =
                    T((((double(src[a]) + double(src[a + 1])) + double(src[b])) + double(src[b + 1])) * 0.25);
            } else {
                out[size_t(i) * size_t(w / 2) + size_t(j)] = T((uint64_t(src[a]) + src[a + 1] + src[b] + src[b + 1]) / 4);
            }
        }
    return out;
}

}  // namespace ozotest
