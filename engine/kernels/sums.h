#pragma once
// Sums of pixel arrays.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace OZOengine {

// The elements widened to double (32-bit as unsigned) added in order from 0. A count below 1 gives
// the first element (the array holds at least one). The double instance gives the largest double
// when the sum is not below it (an infinite or NaN sum).
template <class T>
double SumPixels(const T* elements, int64_t count) {
    static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> ||
                  std::is_same_v<T, double>);
    if (count < 1) return double(elements[0]);
    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i) sum += double(elements[i]);
    if constexpr (std::is_same_v<T, double>) {
        constexpr double largest = std::numeric_limits<double>::max();
        if (!(sum < largest)) return largest;
    }
    return sum;
}

}  // namespace OZOengine
