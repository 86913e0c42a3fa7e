#pragma once
// Tables of the histogram re-mappings: equalisation (mode 0), raising the darkest fraction to one
// level (1), lowering the brightest fraction (2), both ends with half the fraction each (3). The
// fixed-bin tables are indexed by level; the sorted tables give a new value per distinct value.
#include <cstdint>
#include <type_traits>
#include <vector>

namespace OZOengine {

// A count n x x (x x 0.5 for both ends), truncated into 32 bits.
inline uint32_t RemapCount(double t) {
    if (!(t > 0)) return 0;
    if (t >= 4294967295.0) return 4294967295u;
    return uint32_t(t);
}

// Equalised level of a cumulative count c of n pixels for an output of type T: bytes
// floor(c x 255 / n) in 64-bit integers; 16-bit c x (65535 / n) and 32-bit (4294967295 / n) x c
// with the quotient in double (as integers it is 0 beyond 65535 pixels); float c / n; double
// c x (1 / n) rounded to single precision.
template <class T>
T EqualisedValue(uint64_t c, uint64_t n) {
    if constexpr (std::is_same_v<T, uint8_t>) return T(c * 255u / n);
    else if constexpr (std::is_same_v<T, uint16_t>) return T(double(c) * (65535.0 / double(n)));
    else if constexpr (std::is_same_v<T, uint32_t>) {
        // The rounded quotient times n may land on 2^32.
        const double v = (4294967295.0 / double(n)) * double(c);
        return v >= 4294967295.0 ? T(4294967295u) : T(v);
    }
    else if constexpr (std::is_same_v<T, float>) return float(double(c) / double(n));
    else return double(float(double(c) * (1.0 / double(n))));
}

// The new value of each of m ascending entries (levels or distinct values) with their counts, for
// a histogram of n pixels. An unknown mode maps every entry to 0.
template <class T>
std::vector<T> RemapEntries(const T* values, const uint32_t* counts, int64_t m, int mode, double x) {
    std::vector<T> mapped(size_t(m > 0 ? m : 0), T(0));
    if (m <= 0) return mapped;
    uint64_t n = 0;
    for (int64_t j = 0; j < m; ++j) n += counts[j];
    if (mode == 0) {
        uint64_t c = 0;
        for (int64_t j = 0; j < m; ++j) {
            c += counts[j];
            mapped[size_t(j)] = n ? EqualisedValue<T>(c, n) : T(0);
        }
        return mapped;
    }
    if (mode < 1 || mode > 3) return mapped;
    const uint32_t t = mode == 3 ? RemapCount(double(n) * x * 0.5) : RemapCount(double(n) * x);
    // Low clamp: the first entry from below whose cumulative count exceeds t (the lowest otherwise).
    int64_t low = 0;
    if (mode != 2) {
        uint64_t c = 0;
        for (int64_t j = 0; j < m; ++j) {
            c += counts[j];
            if (c > t) {
                low = j;
                break;
            }
        }
    }
    int64_t high = m - 1;
    if (mode != 1) {
        uint64_t c = 0;
        for (int64_t j = m - 1; j >= 0; --j) {
            c += counts[j];
            if (c > t) {
                high = j;
                break;
            }
        }
    }
    for (int64_t j = 0; j < m; ++j) mapped[size_t(j)] = values[j < low ? low : j > high ? high : j];
    return mapped;
}

}  // namespace OZOengine
