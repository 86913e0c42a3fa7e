/*
 * Converts, prints, compares and combines values that hold a kind and three doubles, where the
 * kind decides how many of the doubles count. Each arithmetic method takes the same path: a left
 * operand without a valid kind comes back as it is, pairs that give RGB go to byte arithmetic, and
 * the rest are dispatched on the two kinds to saturating helpers that respect the infinity
 * markers. Results start as a copy of the left operand, so components the result's kind does not
 * use carry over from it. Operands are not changed, and no state is shared between calls.
 */
#include "engine/core/pixel_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace OZOengine {

namespace {

// Equal to PLUS_INFINITY_MARKER, so a magnitude that compares equal to it is recognised as that
// marker.
constexpr double kLargest = std::numeric_limits<double>::max();

// Euclidean norm; hypot only where the squares overflow or underflow but the norm would not.
double Norm(double x, double y, double z = 0.0) {
    // For 3 and 4 the sum is 25 and the root 5. For 1e200 and 0 the square overflows to infinity,
    // so hypot answers 1e200 instead. An infinite or NaN input skips hypot and passes through the
    // root.
    const double sum = x * x + y * y + z * z;
    const bool squaresInRange = sum >= std::numeric_limits<double>::min() && sum <= kLargest;
    if (!squaresInRange && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) return std::hypot(x, y, z);
    return std::sqrt(sum);
}

// Relies on the valid kinds being consecutive from VALUE_REAL to VALUE_TRIPLE; a kind outside that
// range counts as unset.
bool IsValidKind(int32_t kind) { return kind >= VALUE_REAL && kind <= VALUE_TRIPLE; }

// Negation of a real that exchanges the two infinity markers.
double NegateReal(double x) {
    // The markers differ in magnitude by a factor of ten, so a plain sign change of one would not
    // give the other, and later equality tests would miss it.
    if (x == PLUS_INFINITY_MARKER) return MINUS_INFINITY_MARKER;
    if (x == MINUS_INFINITY_MARKER) return PLUS_INFINITY_MARKER;
    return -x;
}

// Truncation toward zero that is defined for every double (NaN gives 0).
int64_t TruncateToInt64(double x) {
    if (std::isnan(x)) return 0;
    // The bound is 2^63, the first double too large for the type, hence >=. Its negative still
    // fits, so the lower test is strict. Without these tests the cast would be undefined for such
    // values.
    if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (x < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

// An RGB channel as the texts show it: truncated, then its low byte (256 shows as 0, -1 as 255).
unsigned ChannelForText(double x) { return static_cast<unsigned>(static_cast<uint64_t>(TruncateToInt64(x)) & 0xffu); }

// "%.<p>g" in the C locale.
std::string FormatG(double x, int precision) {
    if (precision < 0) precision = 6;  // as printf treats a negative precision
    // A double has at most 767 significant decimal digits, so a larger precision adds nothing.
    precision = std::min(precision, 800);
    // At 800 digits plus sign, point, leading zeros and exponent the text still fits, which is why
    // the conversion's error code is not examined.
    char buffer[1100];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

std::string FormatUnsigned(unsigned v) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

ByteTriple Splat(uint8_t c) { return ByteTriple{c, c, c}; }

// The bytes a value contributes to an RGB result: a real or a modulus in all three channels.
ByteTriple ByteSide(const PixelValue& v) {
    // A complex 3+4i counts as its modulus, giving 5 in each channel, whereas ToBgrBytes would use
    // the real part alone. RGB and triple values keep their three separate components, clamped to
    // bytes.
    switch (v.kind) {
    case VALUE_REAL: return Splat(ClampToByte(v.d1));
    case VALUE_COMPLEX: return Splat(ClampToByte(Norm(v.d1, v.d2)));
    default: return v.ToBgrBytes();
    }
}

enum class ByteOp { Add, Subtract, Multiply, Divide };

// Operands arrive as unsigned, so sums and products are formed in full before being narrowed. Add
// caps (200 + 100 gives 255), Subtract stops at 0, Multiply keeps the low byte (20 * 20 = 400
// gives 144), and Divide truncates, with a zero divisor giving 255 even for 0 / 0.
uint8_t ApplyByteOp(ByteOp op, unsigned x, unsigned y) {
    switch (op) {
    case ByteOp::Add: return static_cast<uint8_t>(std::min(255u, x + y));
    case ByteOp::Subtract: return static_cast<uint8_t>(x > y ? x - y : 0u);
    case ByteOp::Multiply: return static_cast<uint8_t>((x * y) & 0xffu);
    case ByteOp::Divide: return static_cast<uint8_t>(y == 0 ? 255u : x / y);
    }
    return 0;
}

// An RGB result: a combined with b channel by channel.
PixelValue RgbResult(const PixelValue& a, const PixelValue& b, ByteOp op) {
    const ByteTriple x = ByteSide(a);
    const ByteTriple y = ByteSide(b);
    PixelValue r = a;
    r.kind = VALUE_RGB;
    r.d1 = ApplyByteOp(op, x[0], y[0]);
    r.d2 = ApplyByteOp(op, x[1], y[1]);
    r.d3 = ApplyByteOp(op, x[2], y[2]);
    return r;
}

// True when the pair makes an RGB result in all four arithmetic tables.
bool GivesRgb(const PixelValue& a, const PixelValue& b) {
    // The test is not symmetric: RGB on the left accepts any valid right side, but a triple on the
    // left with RGB on the right is refused and handled as a triple by the callers.
    if (a.kind == VALUE_RGB) return IsValidKind(b.kind);
    return b.kind == VALUE_RGB && (a.kind == VALUE_REAL || a.kind == VALUE_COMPLEX);
}

PixelValue WithKind(PixelValue v, int32_t kind, double x1, double x2, double x3) {
    v.kind = kind;
    v.d1 = x1;
    v.d2 = x2;
    v.d3 = x3;
    return v;
}

// The left operand's unused components are kept rather than cleared; IsEqual ignores them for
// these kinds.
PixelValue RealResult(const PixelValue& a, double x) { return WithKind(a, VALUE_REAL, x, a.d2, a.d3); }
PixelValue ComplexResult(const PixelValue& a, double re, double im) { return WithKind(a, VALUE_COMPLEX, re, im, a.d3); }

// The measure Max and Min compare, by the pair of kinds.
void Measures(const PixelValue& a, const PixelValue& b, double& ma, double& mb) {
    // The measure of one operand depends on the kind of the other, so both are chosen together.
    // Callers use the two numbers only to decide which operand to return.
    switch (a.kind) {
    case VALUE_REAL:
        ma = a.d1;
        switch (b.kind) {
        case VALUE_REAL: mb = b.d1; break;
        case VALUE_RGB: mb = b.RgbToGrey(); break;
        case VALUE_COMPLEX: mb = Norm(b.d1, b.d2); break;
        default: mb = b.MeanOfComponents(); break;
        }
        break;
    case VALUE_RGB:
        switch (b.kind) {
        // Against a real or complex value RGB is measured by its integer grey, but against RGB or
        // a triple by the exact mean: channels 10, 20, 31 measure 20 here and 20.33 there.
        case VALUE_REAL: ma = a.RgbToGrey(); mb = b.d1; break;
        case VALUE_COMPLEX: ma = a.RgbToGrey(); mb = Norm(b.d1, b.d2); break;
        default: ma = a.MeanOfComponents(); mb = b.MeanOfComponents(); break;
        }
        break;
    case VALUE_COMPLEX:
        ma = Norm(a.d1, a.d2);
        switch (b.kind) {
        case VALUE_REAL: mb = b.d1; break;
        case VALUE_RGB: mb = b.RgbToGrey(); break;
        case VALUE_COMPLEX: mb = Norm(b.d1, b.d2); break;
        // With the complex value on the left a triple is measured by its length, with the triple
        // on the left by its mean. For components 3, 4, 0 that is 5 against 2.33, so operand order
        // matters.
        default: mb = b.Magnitude(); break;
        }
        break;
    default:  // triple; against an unset value the mean of nothing is 0
        ma = a.MeanOfComponents();
        switch (b.kind) {
        case VALUE_REAL: mb = b.d1; break;
        case VALUE_COMPLEX: mb = Norm(b.d1, b.d2); break;
        default: mb = b.MeanOfComponents(); break;
        }
        break;
    }
}

}  // namespace

uint8_t ClampToByte(double x) {
    if (!(x > 0.0)) return 0;  // also NaN
    if (x > 255.0) return 255;
    // The fraction is dropped, not rounded: 254.9 gives 254. The two tests above keep the cast
    // within the range of a byte.
    return static_cast<uint8_t>(x);
}

ByteTriple ClampToBgr(double x1, double x2, double x3) { return ByteTriple{ClampToByte(x1), ClampToByte(x2), ClampToByte(x3)}; }

double SaturatingAdd(double x, double y) {
    // A marker absorbs an addend of its own sign, so the sum neither becomes a real infinity nor
    // moves off the marker: MINUS_INFINITY_MARKER plus -1e307 stays MINUS_INFINITY_MARKER. An
    // addend of the other sign is added normally.
    if (x == PLUS_INFINITY_MARKER) return y > 0.0 ? PLUS_INFINITY_MARKER : x + y;
    if (y == PLUS_INFINITY_MARKER) return x > 0.0 ? PLUS_INFINITY_MARKER : x + y;
    if (x == MINUS_INFINITY_MARKER) return y < 0.0 ? MINUS_INFINITY_MARKER : x + y;
    if (y == MINUS_INFINITY_MARKER) return x < 0.0 ? MINUS_INFINITY_MARKER : x + y;
    return x + y;
}

double SaturatingMultiply(double x, double y) {
    const bool positive = (x > 0.0 && y > 0.0) || (x <= 0.0 && y < 0.0);
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    // The plus marker times 2 stays the marker and times -2 becomes the minus marker, while times
    // 0.5 is an ordinary product. This test precedes the one for the smallest magnitude, so the
    // largest times the smallest is multiplied out to about 4.
    if (ax == kLargest) return ay <= 1.0 ? x * y : (positive ? PLUS_INFINITY_MARKER : MINUS_INFINITY_MARKER);
    if (ay == kLargest) return ax <= 1.0 ? x * y : (positive ? PLUS_INFINITY_MARKER : MINUS_INFINITY_MARKER);
    // SMALLEST_MAGNITUDE times 0.5 stays at SMALLEST_MAGNITUDE, where the plain product would be a
    // subnormal number.
    if (ax == SMALLEST_MAGNITUDE) return ay >= 1.0 ? x * y : (positive ? SMALLEST_MAGNITUDE : -SMALLEST_MAGNITUDE);
    if (ay == SMALLEST_MAGNITUDE) return ax >= 1.0 ? x * y : (positive ? SMALLEST_MAGNITUDE : -SMALLEST_MAGNITUDE);
    return x * y;
}

double SaturatingDivide(double x, double y) {
    // The sign of the marker comes from the dividend alone, since -0.0 also equals 0.0. Zero
    // divided by zero is defined as 0.
    if (y == 0.0) {
        if (x > 0.0) return PLUS_INFINITY_MARKER;
        if (x == 0.0) return 0.0;
        return MINUS_INFINITY_MARKER;  // negative or NaN
    }
    // Multiplying by the reciprocal lets division share the marker rules of the product; the last
    // digit can therefore differ from x / y.
    return SaturatingMultiply(x, 1.0 / y);
}

// ---- conversions and measures

ByteTriple PixelValue::ToBgrBytes() const {
    // Bytes come in component order, d1 first. A complex value gives its real part in all three,
    // and an unset one gives black.
    switch (kind) {
    case VALUE_RGB:
    case VALUE_TRIPLE: return ClampToBgr(d1, d2, d3);
    case VALUE_REAL:
    case VALUE_COMPLEX: return ClampToBgr(d1, d1, d1);
    default: return ByteTriple{0, 0, 0};
    }
}

double PixelValue::RgbToGrey() const {
    if (kind != VALUE_RGB) return 0.0;
    const ByteTriple c = ToBgrBytes();
    // Channels are clamped first and the division is an integer one: 300, 10, 20 becomes 255 + 10
    // + 20 = 285 and gives 95.
    return static_cast<double>((unsigned(c[0]) + c[1] + c[2]) / 3u);
}

double PixelValue::MeanOfComponents() const {
    // RGB channels enter unclamped here, unlike in RgbToGrey, so a channel of 300 counts as 300.
    switch (kind) {
    case VALUE_REAL: return d1;
    case VALUE_RGB:
    case VALUE_TRIPLE: return (d1 + d2 + d3) / 3.0;
    case VALUE_COMPLEX: return (d1 + d2) * 0.5;
    default: return 0.0;
    }
}

double PixelValue::Modulus() const {
    // Real and unset values share the default, the absolute value of d1; an RGB value answers its
    // grey.
    switch (kind) {
    case VALUE_RGB: return RgbToGrey();
    case VALUE_COMPLEX: return Norm(d1, d2);
    case VALUE_TRIPLE: return Magnitude();
    default: return std::fabs(d1);
    }
}

double PixelValue::Magnitude() const {
    const double c[3] = {d1, d2, d3};
    double kept[3];
    for (int i = 0; i < 3; ++i) {
        if (c[i] == PLUS_INFINITY_MARKER || c[i] == MINUS_INFINITY_MARKER) return PLUS_INFINITY_MARKER;
        kept[i] = c[i] == SMALLEST_MAGNITUDE ? 0.0 : c[i];
    }
    return Norm(kept[0], kept[1], kept[2]);
}

double PixelValue::ToDouble() const {
    // The base of ToFloat and ToInteger. A complex value drops its imaginary part here instead of
    // giving its modulus.
    switch (kind) {
    case VALUE_REAL:
    case VALUE_COMPLEX: return d1;
    case VALUE_RGB: return RgbToGrey();
    case VALUE_TRIPLE: return MeanOfComponents();
    default: return 0.0;
    }
}

float PixelValue::ToFloat() const { return static_cast<float>(ToDouble()); }

// Inherits the rules of both steps: -2.7 gives -2, NaN gives 0, and values beyond the integer
// range stop at its ends.
int64_t PixelValue::ToInteger() const { return TruncateToInt64(ToDouble()); }

CCartBase PixelValue::ToComplex() const {
    // Kinds with three components are first reduced to one number, which becomes the real part
    // with an imaginary part of 0.
    switch (kind) {
    case VALUE_REAL: return CCartBase(d1, 0.0);
    case VALUE_RGB: return CCartBase(RgbToGrey(), 0.0);
    case VALUE_COMPLEX: return CCartBase(d1, d2);
    case VALUE_TRIPLE: return CCartBase(MeanOfComponents(), 0.0);
    default: return CCartBase(0.0, 0.0);
    }
}

// ---- texts

std::string PixelValue::ToText(int precision) const {
    // The precision affects only kinds printed as doubles; RGB channels are whole numbers from 0
    // to 255. A complex 1.5 and -2 reads "Re=1.5; Im=-2", and an unset value gives an empty text.
    switch (kind) {
    case VALUE_REAL: return FormatG(d1, precision);
    case VALUE_COMPLEX: return "Re=" + FormatG(d1, precision) + "; Im=" + FormatG(d2, precision);
    case VALUE_RGB:
        return "R=" + FormatUnsigned(ChannelForText(d1)) + "; G=" + FormatUnsigned(ChannelForText(d2)) +
               "; B=" + FormatUnsigned(ChannelForText(d3));
    case VALUE_TRIPLE:
        return "C1=" + FormatG(d1, precision) + "; C2=" + FormatG(d2, precision) + "; C3=" + FormatG(d3, precision);
    default: return std::string();
    }
}

std::string PixelValue::ComponentText(int index) const {
    static const char* const kRgbNames[3] = {"R=", "G=", "B="};
    static const char* const kTripleNames[3] = {"C1=", "C2=", "C3="};
    // Checked before the kind because index also selects from the name tables. An index the kind
    // has no component for gives an empty text as well.
    if (index < 0 || index > 2) return std::string();
    const double c = index == 0 ? d1 : index == 1 ? d2 : d3;
    switch (kind) {
    case VALUE_REAL: return index == 0 ? FormatG(c, 7) : std::string();
    case VALUE_COMPLEX:
        if (index == 2) return std::string();
        return (index == 0 ? "Re=" : "Im=") + FormatG(c, 7);
    case VALUE_RGB: return kRgbNames[index] + FormatUnsigned(ChannelForText(c));
    case VALUE_TRIPLE: return kTripleNames[index] + FormatG(c, 7);
    default: return std::string();
    }
}

// ---- comparisons

bool PixelValue::IsGreater(const PixelValue& b) const {
    // Not a total order: of two values neither need be greater, as with triples 5, 5, 5 and 6, 1,
    // 1. Callers must not read false as "less or equal".
    switch (kind) {
    case VALUE_REAL:
        switch (b.kind) {
        case VALUE_REAL: return d1 > b.d1;
        case VALUE_RGB: return d1 > b.RgbToGrey();
        case VALUE_COMPLEX: return d1 > b.d1;
        case VALUE_TRIPLE: return d1 > b.MeanOfComponents();
        default: return d1 > b.d1;
        }
    case VALUE_RGB:
    case VALUE_TRIPLE:
        switch (b.kind) {
        // Every component has to exceed the single number on the right, which is the real value
        // itself or the modulus of a complex one.
        case VALUE_REAL: return d1 > b.d1 && d2 > b.d1 && d3 > b.d1;
        case VALUE_RGB:
        case VALUE_TRIPLE: return d1 > b.d1 && d2 > b.d2 && d3 > b.d3;
        case VALUE_COMPLEX: {
            const double m = Norm(b.d1, b.d2);
            return d1 > m && d2 > m && d3 > m;
        }
        default: return d1 > b.d1;
        }
    case VALUE_COMPLEX:
        switch (b.kind) {
        case VALUE_REAL: return d1 > b.d1 && d2 > b.d1;
        case VALUE_RGB: {
            const double g = b.RgbToGrey();
            return d1 > g && d2 > g;
        }
        // Two complex numbers compare by real part only, while against other valid kinds both
        // parts must be greater.
        case VALUE_COMPLEX: return d1 > b.d1;
        case VALUE_TRIPLE: {
            const double m = b.MeanOfComponents();
            return d1 > m && d2 > m;
        }
        default: return d1 > b.d1;
        }
    default: return d1 > b.d1;
    }
}

bool PixelValue::IsEqual(const PixelValue& b) const {
    // No conversion is tried, so a real 5 differs from an RGB value of 5, 5, 5. An unset value
    // equals nothing, not even itself, and neither does one with NaN in a component its kind uses.
    if (kind != b.kind) return false;
    switch (kind) {
    case VALUE_REAL: return d1 == b.d1;
    case VALUE_COMPLEX: return d1 == b.d1 && d2 == b.d2;
    case VALUE_RGB:
    case VALUE_TRIPLE: return d1 == b.d1 && d2 == b.d2 && d3 == b.d3;
    default: return false;
    }
}

PixelValue PixelValue::Max(const PixelValue& b) const {
    if (!IsValidKind(kind)) return *this;
    // A triple meets an unset value with the mean 0; every other kind keeps a.
    if (!IsValidKind(b.kind) && kind != VALUE_TRIPLE) return *this;
    double ma = 0.0, mb = 0.0;
    Measures(*this, b, ma, mb);
    // The chosen operand is returned whole, with its own kind, not its measure. A tie or a NaN
    // measure gives b: a real 5 against a complex 3+4i (modulus 5) returns the complex value.
    return ma > mb ? *this : b;
}

PixelValue PixelValue::Min(const PixelValue& b) const {
    if (!IsValidKind(kind)) return *this;
    if (!IsValidKind(b.kind) && kind != VALUE_TRIPLE) return *this;
    double ma = 0.0, mb = 0.0;
    Measures(*this, b, ma, mb);
    // Strict as in Max, so ties and NaN measures give b here too.
    return ma < mb ? *this : b;
}

// ---- arithmetic

PixelValue PixelValue::Negate() const {
    PixelValue r = *this;
    switch (kind) {
    case VALUE_REAL: r.d1 = NegateReal(d1); break;
    case VALUE_COMPLEX:
        r.d1 = NegateReal(d1);
        r.d2 = NegateReal(d2);
        break;
    case VALUE_RGB: {
        // An RGB value is negated as its photographic complement, after clamping: 300, 10, 0 gives
        // 0, 245, 255.
        const ByteTriple c = ToBgrBytes();
        r.d1 = 255 - c[0];
        r.d2 = 255 - c[1];
        r.d3 = 255 - c[2];
        break;
    }
    case VALUE_TRIPLE:
        r.d1 = -d1;
        r.d2 = -d2;
        r.d3 = -d3;
        break;
    default: break;
    }
    return r;
}

PixelValue PixelValue::Abs() const {
    PixelValue r = *this;
    switch (kind) {
    case VALUE_REAL: r.d1 = std::fabs(d1); break;
    // The kind stays the same although only one number is left: RGB repeats its grey in each
    // channel, and a complex value holds its modulus with an imaginary part of 0.
    case VALUE_RGB: r.d1 = r.d2 = r.d3 = RgbToGrey(); break;
    case VALUE_COMPLEX:
        r.d1 = Norm(d1, d2);
        r.d2 = 0.0;
        break;
    case VALUE_TRIPLE:
        r.d1 = std::fabs(d1);
        r.d2 = std::fabs(d2);
        r.d3 = std::fabs(d3);
        break;
    default: break;
    }
    return r;
}

PixelValue PixelValue::Add(const PixelValue& b) const {
    const PixelValue& a = *this;
    // This check and the next must stay ahead of the switch: its default case takes whatever is
    // left for a triple, and its RGB case expects an unset right side only. The other three
    // operations depend on the same order.
    if (!IsValidKind(a.kind)) return a;
    if (GivesRgb(a, b)) return RgbResult(a, b, ByteOp::Add);
    switch (a.kind) {
    case VALUE_REAL:
        switch (b.kind) {
        case VALUE_REAL: return RealResult(a, SaturatingAdd(a.d1, b.d1));
        case VALUE_COMPLEX: return ComplexResult(a, SaturatingAdd(b.d1, a.d1), b.d2);
        // A triple on the right is reduced to its mean and the result keeps the left operand's
        // kind, so real 1 plus triple 1, 2, 3 gives real 3.
        case VALUE_TRIPLE: return RealResult(a, SaturatingAdd(a.d1, b.MeanOfComponents()));
        default: return a;
        }
    case VALUE_COMPLEX:
        switch (b.kind) {
        case VALUE_REAL: return ComplexResult(a, SaturatingAdd(a.d1, b.d1), a.d2);
        case VALUE_COMPLEX: return ComplexResult(a, SaturatingAdd(a.d1, b.d1), SaturatingAdd(a.d2, b.d2));
        case VALUE_TRIPLE: return ComplexResult(a, SaturatingAdd(a.d1, b.MeanOfComponents()), a.d2);
        default: return a;
        }
    case VALUE_RGB: return a;  // with an unset value; every other pairing gave RGB above
    default:  // triple
        switch (b.kind) {
        case VALUE_REAL:
            return WithKind(a, VALUE_TRIPLE, SaturatingAdd(a.d1, b.d1), SaturatingAdd(a.d2, b.d1),
                            SaturatingAdd(a.d3, b.d1));
        case VALUE_COMPLEX: {
            const double m = a.MeanOfComponents();
            // The mean goes into both parts, so the order of operands matters: triple 1, 2, 3 plus
            // complex 10+20i gives 12+22i, but with the complex value first line by line only the
            // real part grows, giving 12+20i.
            return ComplexResult(a, SaturatingAdd(b.d1, m), SaturatingAdd(b.d2, m));
        }
        default:  // RGB on the raw doubles, triple, and unset with its stored components
            return WithKind(a, VALUE_TRIPLE, SaturatingAdd(a.d1, b.d1), SaturatingAdd(a.d2, b.d2),
                            SaturatingAdd(a.d3, b.d3));
        }
    }
}

PixelValue PixelValue::Subtract(const PixelValue& b) const {
    const PixelValue& a = *this;
    if (!IsValidKind(a.kind)) return a;
    if (GivesRgb(a, b)) return RgbResult(a, b, ByteOp::Subtract);
    switch (a.kind) {
    case VALUE_REAL:
        switch (b.kind) {
        // Subtraction adds the negated right side, so SaturatingAdd serves both operations;
        // NegateReal turns a subtracted plus marker into the minus marker first.
        case VALUE_REAL: return RealResult(a, SaturatingAdd(a.d1, NegateReal(b.d1)));
        // The left side has no imaginary part, so the result's is just the negated one of b: 5
        // minus 2+3i gives 3-3i.
        case VALUE_COMPLEX: return ComplexResult(a, SaturatingAdd(a.d1, NegateReal(b.d1)), NegateReal(b.d2));
        case VALUE_TRIPLE: return RealResult(a, SaturatingAdd(a.d1, -b.MeanOfComponents()));
        default: return a;
        }
    case VALUE_COMPLEX:
        switch (b.kind) {
        case VALUE_REAL: return ComplexResult(a, SaturatingAdd(a.d1, NegateReal(b.d1)), a.d2);
        case VALUE_COMPLEX:
            return ComplexResult(a, SaturatingAdd(a.d1, NegateReal(b.d1)), SaturatingAdd(a.d2, NegateReal(b.d2)));
        case VALUE_TRIPLE: return ComplexResult(a, SaturatingAdd(a.d1, -b.MeanOfComponents()), a.d2);
        default: return a;
        }
    case VALUE_RGB: return a;  // with an unset value; every other pairing gave RGB above
    default:  // triple
        switch (b.kind) {
        case VALUE_REAL: {
            const double n = NegateReal(b.d1);
            return WithKind(a, VALUE_TRIPLE, SaturatingAdd(a.d1, n), SaturatingAdd(a.d2, n), SaturatingAdd(a.d3, n));
        }
        case VALUE_COMPLEX: {
            const double m = a.MeanOfComponents();
            // The mean stands in both parts as the minuend: triple 1, 2, 3 minus complex 10+20i
            // gives -8-18i.
            return ComplexResult(a, SaturatingAdd(m, NegateReal(b.d1)), SaturatingAdd(m, NegateReal(b.d2)));
        }
        default:
            return WithKind(a, VALUE_TRIPLE, SaturatingAdd(a.d1, -b.d1), SaturatingAdd(a.d2, -b.d2),
                            SaturatingAdd(a.d3, -b.d3));
        }
    }
}

PixelValue PixelValue::Multiply(const PixelValue& b) const {
    const PixelValue& a = *this;
    if (!IsValidKind(a.kind)) return a;
    if (GivesRgb(a, b)) return RgbResult(a, b, ByteOp::Multiply);
    switch (a.kind) {
    case VALUE_REAL:
        switch (b.kind) {
        case VALUE_REAL: return RealResult(a, SaturatingMultiply(a.d1, b.d1));
        // A real factor scales both parts, unlike in Add, where a real changes only the real part.
        case VALUE_COMPLEX: return ComplexResult(a, SaturatingMultiply(b.d1, a.d1), SaturatingMultiply(b.d2, a.d1));
        case VALUE_TRIPLE: return RealResult(a, SaturatingMultiply(a.d1, b.MeanOfComponents()));
        default: return a;
        }
    case VALUE_COMPLEX:
        switch (b.kind) {
        case VALUE_REAL: return ComplexResult(a, SaturatingMultiply(a.d1, b.d1), SaturatingMultiply(a.d2, b.d1));
        case VALUE_COMPLEX: {
            // Each part of a complex product depends on both parts of both factors, so it cannot
            // be built from two separate SaturatingMultiply calls.
            const CCartBase p(CCartBase::Product{}, CCartBase(a.d1, a.d2), CCartBase(b.d1, b.d2));
            return ComplexResult(a, p.re, p.im);
        }
        case VALUE_TRIPLE: return ComplexResult(a, SaturatingMultiply(a.d1, b.MeanOfComponents()), a.d2);
        default: return a;
        }
    case VALUE_RGB: return a;  // with an unset value; every other pairing gave RGB above
    default:  // triple
        switch (b.kind) {
        case VALUE_REAL:
            return WithKind(a, VALUE_TRIPLE, SaturatingMultiply(a.d1, b.d1), SaturatingMultiply(a.d2, b.d1),
                            SaturatingMultiply(a.d3, b.d1));
        case VALUE_COMPLEX: {
            const double m = a.MeanOfComponents();
            return ComplexResult(a, SaturatingMultiply(b.d1, m), SaturatingMultiply(b.d2, m));
        }
        default:
            return WithKind(a, VALUE_TRIPLE, SaturatingMultiply(a.d1, b.d1), SaturatingMultiply(a.d2, b.d2),
                            SaturatingMultiply(a.d3, b.d3));
        }
    }
}

PixelValue PixelValue::Divide(const PixelValue& b) const {
    const PixelValue& a = *this;
    if (!IsValidKind(a.kind)) return a;
    if (GivesRgb(a, b)) return RgbResult(a, b, ByteOp::Divide);
    switch (a.kind) {
    case VALUE_REAL:
        switch (b.kind) {
        // Zero divisors follow SaturatingDivide, so a real 5 / 0 gives the plus marker; the RGB
        // path above answers 255 per channel instead.
        case VALUE_REAL: return RealResult(a, SaturatingDivide(a.d1, b.d1));
        case VALUE_COMPLEX: {
            // The real dividend is widened to a complex number with imaginary part 0, because
            // dividing by a complex number generally gives both parts.
            const CCartBase q(CCartBase::Quotient{}, CCartBase(a.d1, 0.0), CCartBase(b.d1, b.d2));
            return ComplexResult(a, q.re, q.im);
        }
        case VALUE_TRIPLE: return RealResult(a, SaturatingDivide(a.d1, b.MeanOfComponents()));
        default: return a;
        }
    case VALUE_COMPLEX:
        switch (b.kind) {
        case VALUE_REAL: return ComplexResult(a, SaturatingDivide(a.d1, b.d1), SaturatingDivide(a.d2, b.d1));
        case VALUE_COMPLEX: {
            const CCartBase q(CCartBase::Quotient{}, CCartBase(a.d1, a.d2), CCartBase(b.d1, b.d2));
            return ComplexResult(a, q.re, q.im);
        }
        case VALUE_TRIPLE: return ComplexResult(a, SaturatingDivide(a.d1, b.MeanOfComponents()), a.d2);
        default: return a;
        }
    case VALUE_RGB: return a;  // with an unset value; every other pairing gave RGB above
    default:  // triple
        switch (b.kind) {
        case VALUE_REAL:
            return WithKind(a, VALUE_TRIPLE, SaturatingDivide(a.d1, b.d1), SaturatingDivide(a.d2, b.d1),
                            SaturatingDivide(a.d3, b.d1));
        case VALUE_COMPLEX: {
            const double m = a.MeanOfComponents();
            return ComplexResult(a, SaturatingDivide(m, b.d1), SaturatingDivide(m, b.d2));
        }
        default:
            // Each component has its own divisor and zero rule: 6, 0, -2 divided by 2, 0, 0 gives
            // 3, 0 and the minus marker.
            return WithKind(a, VALUE_TRIPLE, SaturatingDivide(a.d1, b.d1), SaturatingDivide(a.d2, b.d2),
                            SaturatingDivide(a.d3, b.d3));
        }
    }
}

}  // namespace OZOengine
