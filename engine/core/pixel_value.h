#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/core/cart_base.h"
#include "engine/core/infinity_markers.h"

namespace OZOengine {

// What a PixelValue holds.
enum PixelValueKind : int32_t {
    VALUE_UNSET = 0,    // no value: an empty cache record, a new value operand
    VALUE_REAL = 1,     // d1
    VALUE_RGB = 2,      // d1, d2, d3 = red, green, blue, meant as 0 to 255
    VALUE_COMPLEX = 3,  // d1 real part, d2 imaginary part
    VALUE_TRIPLE = 4,   // d1, d2, d3, three independent doubles
};

// Three bytes in component order: [0] from d1 (red), [1] from d2 (green), [2] from d3 (blue).
using ByteTriple = std::array<uint8_t, 3>;

// Each double to a byte: 0 for x <= 0 (and NaN), 255 for x > 255, else truncated toward zero.
uint8_t ClampToByte(double x);
ByteTriple ClampToBgr(double x1, double x2, double x3);

// Arithmetic that keeps the infinity markers (see the value arithmetic below).
double SaturatingAdd(double x, double y);
double SaturatingMultiply(double x, double y);
double SaturatingDivide(double x, double y);

// The one value type: a value operand, a statistic's result, a pixel read from an image, an
// image's cached extremes. Components the kind does not use are carried along and never read.
struct PixelValue {
    double d1 = 0.0;
    double d2 = 0.0;
    double d3 = 0.0;
    int32_t kind = VALUE_UNSET;

    static PixelValue Unset() { return PixelValue{}; }
    static PixelValue Real(double v) { return PixelValue{v, 0.0, 0.0, VALUE_REAL}; }
    static PixelValue Rgb(double r, double g, double b) { return PixelValue{r, g, b, VALUE_RGB}; }
    static PixelValue Complex(double re, double im) { return PixelValue{re, im, 0.0, VALUE_COMPLEX}; }
    static PixelValue Triple(double c1, double c2, double c3) { return PixelValue{c1, c2, c3, VALUE_TRIPLE}; }

    bool IsUnset() const { return kind == VALUE_UNSET; }

    // Conversions and measures.
    ByteTriple ToBgrBytes() const;
    double RgbToGrey() const;
    double MeanOfComponents() const;
    double Modulus() const;
    double Magnitude() const;
    double ToDouble() const;
    float ToFloat() const;
    // Truncated toward zero; saturates at the 64-bit limits, NaN gives 0.
    int64_t ToInteger() const;
    CCartBase ToComplex() const;

    // Texts in the C locale; empty for a kind outside 1 to 4 or a component the kind lacks.
    std::string ToText(int precision) const;
    std::string ComponentText(int index) const;

    // Comparisons.
    bool IsGreater(const PixelValue& b) const;
    bool IsEqual(const PixelValue& b) const;
    PixelValue Max(const PixelValue& b) const;
    PixelValue Min(const PixelValue& b) const;

    // Arithmetic across kinds; each returns a new value.
    PixelValue Negate() const;
    PixelValue Abs() const;
    PixelValue Add(const PixelValue& b) const;
    PixelValue Subtract(const PixelValue& b) const;
    PixelValue Multiply(const PixelValue& b) const;
    PixelValue Divide(const PixelValue& b) const;
};
static_assert(std::is_trivially_copyable_v<PixelValue> && std::is_standard_layout_v<PixelValue>);
static_assert(sizeof(PixelValue) == 32);

}  // namespace OZOengine
