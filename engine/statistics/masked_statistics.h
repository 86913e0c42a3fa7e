#pragma once
// Moments and extremes of the values under a byte mask (non-zero = under the mask).
#include <cstdint>
#include <limits>

namespace OZOengine {

// Count, sum and sum of squares (in double, in order) of the values under the mask.
struct MaskedMoments {
    int64_t count = 0;
    double sum = 0.0;
    double squares = 0.0;
};

template <class T>
MaskedMoments MomentsUnderMask(const T* values, int64_t n, const uint8_t* mask) {
    MaskedMoments m;
    for (int64_t i = 0; i < n; ++i) {
        if (!mask[i]) continue;
        const double x = double(values[i]);
        ++m.count;
        m.sum += x;
        m.squares += x * x;
    }
    return m;
}

// The mean of the values under the mask; 0 when none is, the first value when n is below 1.
template <class T>
double MaskedMean(const T* values, int64_t n, const uint8_t* mask) {
    if (n < 1) return double(values[0]);
    const MaskedMoments m = MomentsUnderMask(values, n, mask);
    return m.count ? m.sum / double(m.count) : 0.0;
}

// sum(x^2) / c - m^2 over the c values under the mask: 0 / 0 (not a number) when c is 0. Rounding
// can leave it just below 0 on a constant region.
template <class T>
double MaskedVariance(const T* values, int64_t n, const uint8_t* mask) {
    const MaskedMoments m = MomentsUnderMask(values, n > 0 ? n : 0, mask);
    const double c = double(m.count);
    const double mean = m.count ? m.sum / c : 0.0;
    return m.squares / c - mean * mean;
}

// The start value of MaskedMin and MaskedMax, also their answer when nothing is under the mask.
template <class T>
constexpr T MaskedMinStart() {
    return std::numeric_limits<T>::max();
}
template <class T>
constexpr T MaskedMaxStart() {
    if constexpr (std::numeric_limits<T>::is_integer) return T(0);
    else return -std::numeric_limits<T>::max();
}

template <class T>
T MaskedMin(const T* values, int64_t n, const uint8_t* mask) {
    T m = MaskedMinStart<T>();
    for (int64_t i = 0; i < n; ++i)
        if (mask[i] && values[i] < m) m = values[i];
    return m;
}

template <class T>
T MaskedMax(const T* values, int64_t n, const uint8_t* mask) {
    T m = MaskedMaxStart<T>();
    for (int64_t i = 0; i < n; ++i)
        if (mask[i] && values[i] > m) m = values[i];
    return m;
}

}  // namespace OZOengine
