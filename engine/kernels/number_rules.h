#pragma once
// Every step from a double to a pixel element, written out so that no conversion is left to a C++
// cast of a NaN or of an out-of-range value (undefined behaviour).
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace OZOengine {

// Truncated toward zero to a signed 64-bit integer; a NaN or a value with no 64-bit integer value
// (infinite, at or beyond 2^63 in size) gives 0.
inline int64_t TruncateOrZero(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0;
    return static_cast<int64_t>(x);
}

// The low 8, 16 or 32 bits of an integer (two's complement).
template <class T>
constexpr T LowBits(int64_t v) {
    static_assert(std::is_unsigned_v<T>);
    return static_cast<T>(static_cast<uint64_t>(v));
}

// x clamped into 0 ... the type's maximum and truncated toward zero; a NaN gives 0.
template <class T>
T ClampToUnsigned(double x) {
    constexpr double highest = double(std::numeric_limits<T>::max());
    if (!(x > 0.0)) return 0;
    if (x >= highest) return std::numeric_limits<T>::max();
    return static_cast<T>(x);
}

// A double rounded to float as the hardware rounds (to nearest, ties to even): beyond the float
// range it becomes infinite, a NaN stays NaN; no cast of an out-of-range double is left.
inline float ToFloat(double x) {
    constexpr double largest = double(std::numeric_limits<float>::max());
    // Half an ulp above the largest float: from here on the rounding goes to infinity.
    constexpr double overflow = 3.4028235677973366e38;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const double inRange = x > largest ? largest : (x < -largest ? -largest : x);  // NaN passes
    float r = static_cast<float>(inRange);
    r = x >= overflow ? inf : r;
    r = x <= -overflow ? -inf : r;
    return r;
}

// A double stored into an element of type T: floats rounded, doubles as they are, integral types
// by truncation to 64 bits and the low bits.
template <class T>
T StoreTruncated(double x) {
    if constexpr (std::is_same_v<T, float>) return ToFloat(x);
    else if constexpr (std::is_same_v<T, double>) return x;
    else return LowBits<T>(TruncateOrZero(x));
}

// The ends of an element type's range as the arithmetic clamps to them.
template <class T>
constexpr double HighestOf() {
    return double(std::numeric_limits<T>::max());
}
template <class T>
constexpr double LowestOf() {
    if constexpr (std::is_floating_point_v<T>) return -double(std::numeric_limits<T>::max());
    else return 0.0;
}

}  // namespace OZOengine
