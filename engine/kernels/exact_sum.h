#pragma once
#include <cstdint>

namespace OZOengine {

// The exact sum of an 8-, 16- or 32-bit array: values go into an unsigned 32-bit running sum, which
// is moved into a double just before it would carry out of 32 bits. Exact while the total stays
// below 2^53; an empty array gives 0.
template <class T>
double ExactSum(const T* array, int64_t count) {
    static_assert(sizeof(T) <= 4 && T(-1) > T(0), "unsigned 8-, 16- or 32-bit elements");
    double accumulated = 0.0;
    uint32_t running = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t v = array[i];
        if (running > UINT32_MAX - v) {
            accumulated += double(running);
            running = v;
        } else {
            running += v;
        }
    }
    return accumulated + double(running);
}

}  // namespace OZOengine
