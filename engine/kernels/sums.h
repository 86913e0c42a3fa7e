#pragma once
// Sums, minima and maxima of arrays. Pure functions: no lock, no state.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace OZOengine {

// The elements widened to double (32-bit as unsigned), added in order into a double from 0. A
// count below 1 gives the first element (the array holds at least one).
template <class T>
double SumPixels(const T* array, int64_t count) {
    if (count < 1) return double(array[0]);
    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i) sum += double(array[i]);
    if constexpr (std::is_same_v<T, double>) {
        // An infinite or NaN sum gives the largest double.
        constexpr double largest = std::numeric_limits<double>::max();
        if (!(sum < largest)) return largest;
    }
    return sum;
}

// The smallest element from the first on, taking only a strictly smaller one: a NaN never replaces
// the running value. A count of 0 or less gives the first element.
template <class T>
T MinOfArray(const T* array, int64_t count) {
    T m = array[0];
    for (int64_t i = 1; i < count; ++i)
        if (array[i] < m) m = array[i];
    return m;
}

// The largest element, as MinOfArray.
inline double MaxOfArray(const double* array, int64_t count) {
    double m = array[0];
    for (int64_t i = 1; i < count; ++i)
        if (array[i] > m) m = array[i];
    return m;
}

}  // namespace OZOengine
