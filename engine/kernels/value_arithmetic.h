#pragma once
// Element loops of the arithmetic of an image with a value and of the bitwise logic. Each runs over
// count elements of one plane; source and destination may be the same array (each element is read
// before its own position is written).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/kernels/mixed_arithmetic.h"
#include "engine/kernels/number_rules.h"

namespace OZOengine {

template <class T>
using WideOf = mixed::Wide<T>;

// Copies a plane unless it is already in place.
template <class T>
void CopyElements(const T* source, T* destination, int64_t count) {
    if (source != destination && count > 0) std::memcpy(destination, source, size_t(count) * sizeof(T));
}

template <class T>
void FillElements(T* destination, int64_t count, T value) {
    for (int64_t i = 0; i < count; ++i) destination[i] = value;
}

// p + v on unsigned elements, saturating at the maximum.
template <class T>
void AddSaturatingKernel(const T* source, T v, T* destination, int64_t count) {
    constexpr WideOf<T> highest = std::numeric_limits<T>::max();
    for (int64_t i = 0; i < count; ++i) {
        const WideOf<T> s = WideOf<T>(source[i]) + v;
        destination[i] = T(s > highest ? highest : s);
    }
}

// p - v on unsigned elements, saturating at 0.
template <class T>
void SubtractSaturatingKernel(const T* source, T v, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = T(source[i] > v ? source[i] - v : 0);
}

// p + v in the element type (float: single precision).
template <class T>
void AddValueKernel(const T* source, T v, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = source[i] + v;
}

// p * s in double: unsigned types keep the low bits of the truncated product, float rounds.
template <class T>
void MultiplyByValueKernel(const T* source, double s, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = StoreTruncated<T>(double(source[i]) * s);
}

// p / s in double (s not 0): unsigned types keep the low bits of the truncated quotient.
template <class T>
void DivideByValueKernel(const T* source, double s, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = StoreTruncated<T>(double(source[i]) / s);
}

// p / v on unsigned elements, v not 0.
template <class T>
void DivideUnsignedByValueKernel(const T* source, T v, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = T(source[i] / v);
}

// s / p; a zero pixel gives the type's largest value. Unsigned: s is the integer V.
template <class T>
void DivideValueByKernel(const T* source, double s, T* destination, int64_t count) {
    constexpr T highest = std::numeric_limits<T>::max();
    for (int64_t i = 0; i < count; ++i) {
        const T p = source[i];
        if constexpr (std::is_floating_point_v<T>) destination[i] = p == 0 ? highest : StoreTruncated<T>(s / double(p));
        else destination[i] = p == 0 ? highest : T(WideOf<T>(s) / p);
    }
}

// The sign bit flipped: 0 becomes -0.
template <class T>
void NegateKernel(const T* source, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = -source[i];
}

template <class T>
void ComplementKernel(const T* source, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = T(~source[i]);
}

// x when x > p (x < p), else p: a NaN pixel stays.
template <class T>
void MaxWithValueKernel(const T* source, T x, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = x > source[i] ? x : source[i];
}
template <class T>
void MinWithValueKernel(const T* source, T x, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = x < source[i] ? x : source[i];
}

// pow(p, x) on unsigned elements: the maximum above it, else truncated (NaN 0).
template <class T>
void PowerUnsignedKernel(const T* source, double x, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) destination[i] = ClampToUnsigned<T>(std::pow(double(source[i]), x));
}

// pow(p, x) on float or double elements in storage order; a negative pixel stops the loop and
// answers true, the pixels before it written and the rest untouched.
template <class T>
bool PowerFloatingKernel(const T* source, double x, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const T p = source[i];
        if (p < 0) return true;
        destination[i] = StoreTruncated<T>(std::pow(double(p), x));
    }
    return false;
}

// The angle of (re, im) by the quadrant rules of the complex power.
inline double PowerAngle(double re, double im) {
    constexpr double pi = 3.141592653589793;
    constexpr double halfPi = 1.5707963267948966;
    if (re > 0.0) return std::atan(im / re);
    if (re < 0.0) return im >= 0.0 ? std::atan(im / re) + pi : std::atan(im / re) - pi;
    if (re == 0.0) return im > 0.0 ? halfPi : im < 0.0 ? -halfPi : 0.0;
    return 0.0;  // NaN real part
}

// Complex power by the polar form, magnitude m of each pixel.
template <class Magnitude>
void ComplexPowerKernel(const double* re, const double* im, double x, double* reOut, double* imOut, int64_t count,
                        Magnitude magnitude) {
    for (int64_t i = 0; i < count; ++i) {
        const double m = magnitude(re[i], im[i]);
        const double theta = PowerAngle(re[i], im[i]);
        const double r = std::pow(m, x);
        reOut[i] = r * std::cos(x * theta);
        imOut[i] = r * std::sin(x * theta);
    }
}

// (re, im) * (b, c).
inline void ComplexMultiplyByValueKernel(const double* re, const double* im, double b, double c, double* reOut,
                                         double* imOut, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const double r = re[i], m = im[i];
        reOut[i] = r * b - m * c;
        imOut[i] = r * c + m * b;
    }
}

// A part over a zero modulus in the value division: 1 for 0, the minus infinity marker for a
// negative numerator, the plus infinity marker otherwise (NaN too).
inline double ValuePartOverZero(double numerator, double plusMarker, double minusMarker) {
    if (numerator == 0.0) return 1.0;
    if (numerator < 0.0) return minusMarker;
    return plusMarker;
}

// (re, im) / (b, c), or (b, c) / (re, im) when valueByPixel.
inline void ComplexDivideKernel(const double* re, const double* im, double b, double c, bool valueByPixel,
                                double plusMarker, double minusMarker, double* reOut, double* imOut, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const double r = re[i], m = im[i];
        double l, num1, num2;
        if (valueByPixel) {
            l = r * r + m * m;
            num1 = r * b + m * c;
            num2 = r * c - m * b;
        } else {
            l = b * b + c * c;
            num1 = r * b + m * c;
            num2 = m * b - r * c;
        }
        if (l != 0.0) {
            reOut[i] = num1 / l;
            imOut[i] = num2 / l;
        } else {
            reOut[i] = ValuePartOverZero(num1, plusMarker, minusMarker);
            imOut[i] = ValuePartOverZero(num2, plusMarker, minusMarker);
        }
    }
}

// The pixel is kept when it is greater (max) or smaller (min) than (b, c) in the complex order;
// otherwise, equal numbers included, the value is written.
template <bool Max>
void ComplexExtremeWithValueKernel(const double* re, const double* im, double b, double c, double* reOut,
                                   double* imOut, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const double r = re[i], m = im[i];
        const bool keep = Max ? ComplexGreater(r, m, b, c) : ComplexGreater(b, c, r, m);
        reOut[i] = keep ? r : b;
        imOut[i] = keep ? m : c;
    }
}

enum class LogicOp { And, Or, Xor };

template <LogicOp Op, class T>
void LogicValueKernel(const T* source, T v, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        if constexpr (Op == LogicOp::And) destination[i] = T(source[i] & v);
        else if constexpr (Op == LogicOp::Or) destination[i] = T(source[i] | v);
        else destination[i] = T(source[i] ^ v);
    }
}

template <LogicOp Op, class T>
void LogicImagesKernel(const T* first, const T* second, T* destination, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        if constexpr (Op == LogicOp::And) destination[i] = T(first[i] & second[i]);
        else if constexpr (Op == LogicOp::Or) destination[i] = T(first[i] | second[i]);
        else destination[i] = T(first[i] ^ second[i]);
    }
}

}  // namespace OZOengine
