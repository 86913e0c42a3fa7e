#pragma once
// The value arithmetic's markers, shared by the real values and the complex numbers below them.

namespace OZOengine {

// Values that stand for plus and minus infinity in value and pixel arithmetic. Minus infinity is
// minus a tenth of the largest double, not minus the largest double.
inline constexpr double PLUS_INFINITY_MARKER = 1.7976931348623157e308;
inline constexpr double MINUS_INFINITY_MARKER = -1.7976931348623158e307;
// Products that would underflow stop at plus or minus this (the smallest normal double).
inline constexpr double SMALLEST_MAGNITUDE = 2.2250738585072014e-308;

}  // namespace OZOengine
