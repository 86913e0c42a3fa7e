#pragma once
// Element rules of the arithmetic of two images whose pixel types may differ. The destination has
// the first source's element type; the rule of a cell is chosen at compile time from the kind of the
// first source and the kind of the second element, so the loops test no types.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/kernels/number_rules.h"

namespace OZOengine {

enum class MixedOp { Add, Subtract, Multiply, Divide, Max, Min };

// What the first source is: an unsigned grey plane, a colour plane, float, double, or one plane of
// a complex pair against a real second element.
enum class FirstKind { Unsigned, Rgb, Float, Double, Complex };
// What the second element is: an unsigned integer element, the grey level of a colour image (a
// byte), a float, a double, or the real part of a complex image.
enum class SecondKind { Integer, Grey, Float, Double, ComplexReal };

namespace mixed {

template <class D>
using Wide = std::conditional_t<(sizeof(D) < 4), uint32_t, uint64_t>;

constexpr bool IsIntegerSecond(SecondKind s) { return s == SecondKind::Integer || s == SecondKind::Grey; }

// The converted second of the rounded-down rules: b rounded down, then brought to D.
template <class D, class B>
D RoundedDownSecond(B b) {
    const double f = std::floor(double(b));
    if constexpr (std::is_same_v<D, float>) return ToFloat(f);
    else if constexpr (std::is_same_v<D, double>) return f;
    else return LowBits<D>(TruncateOrZero(f));
}

template <class D>
D StoreSum(double d) {
    // d at or above highest gives highest, below lowest gives lowest; a NaN is stored as it is.
    if (d >= HighestOf<D>()) return D(HighestOf<D>());
    if (d < LowestOf<D>()) return D(LowestOf<D>());
    if constexpr (std::is_same_v<D, float>) return ToFloat(d);
    else if constexpr (std::is_same_v<D, double>) return d;
    else return D(d);
}

template <class D>
D StoreDifference(double d) {
    // Above lowest: capped at highest; otherwise (a NaN too) lowest.
    if (!(d > LowestOf<D>())) return D(LowestOf<D>());
    if (d >= HighestOf<D>()) return D(HighestOf<D>());
    if constexpr (std::is_same_v<D, float>) return ToFloat(d);
    else if constexpr (std::is_same_v<D, double>) return d;
    else return D(d);
}

// Which sum or difference rule a cell uses.
enum class Additive { Saturating, RoundedDown, Plain, Grey };

template <MixedOp Op, FirstKind F, SecondKind S, bool Imaginary>
constexpr Additive AdditiveRule() {
    constexpr bool sub = Op == MixedOp::Subtract;
    if constexpr (F == FirstKind::Unsigned || F == FirstKind::Rgb) {
        return IsIntegerSecond(S) ? Additive::Saturating : Additive::RoundedDown;
    } else if constexpr (F == FirstKind::Float) {
        if (S == SecondKind::Float) return Additive::Plain;
        if (S == SecondKind::Grey) return sub ? Additive::Grey : Additive::Plain;
        return Additive::RoundedDown;
    } else if constexpr (F == FirstKind::Double) {
        if (S == SecondKind::Double || S == SecondKind::ComplexReal) return Additive::Plain;
        if (S == SecondKind::Grey) return sub ? Additive::Grey : Additive::Plain;
        return Additive::RoundedDown;
    } else {
        if (S == SecondKind::Double) return Additive::Plain;
        if (S == SecondKind::Grey && !Imaginary) return sub ? Additive::Grey : Additive::Plain;
        return Additive::RoundedDown;
    }
}

}  // namespace mixed

// The element rule of the cell (Op, F, S) on element a of the first source and b of the second.
// Imaginary selects the imaginary-plane rule where a complex row names two.
template <MixedOp Op, FirstKind F, SecondKind S, bool Imaginary = false, class D, class B>
inline D MixedElement(D a, B b) {
    using namespace mixed;
    constexpr double highest = HighestOf<D>();
    if constexpr (Op == MixedOp::Add || Op == MixedOp::Subtract) {
        constexpr Additive rule = AdditiveRule<Op, F, S, Imaginary>();
        constexpr bool add = Op == MixedOp::Add;
        if constexpr (rule == Additive::Saturating) {
            const Wide<D> bb = LowBits<D>(int64_t(b));
            if constexpr (add) {
                const Wide<D> s = Wide<D>(a) + bb;
                return s > Wide<D>(std::numeric_limits<D>::max()) ? std::numeric_limits<D>::max() : D(s);
            } else {
                return bb <= Wide<D>(a) ? D(Wide<D>(a) - bb) : D(0);
            }
        } else if constexpr (rule == Additive::RoundedDown) {
            const D bb = RoundedDownSecond<D>(b);
            if constexpr (add) return StoreSum<D>(double(a) + double(bb));
            else return StoreDifference<D>(double(a) - double(bb));
        } else if constexpr (rule == Additive::Plain) {
            if constexpr (add) return D(a + D(b));
            else return D(a - D(b));
        } else {
            // The grey level lost to rounding next to a large (or infinite) a gives 0.
            const D g = D(b);
            const D d = D(a - g);
            return (g != 0 && !(d < a)) ? D(0) : d;
        }
    } else if constexpr (Op == MixedOp::Multiply) {
        if constexpr (std::is_floating_point_v<D>) {
            if constexpr (std::is_same_v<D, float> && std::is_same_v<B, float>) return a * b;
            else return StoreTruncated<D>(double(a) * double(b));
        } else if constexpr (IsIntegerSecond(S)) {
            return LowBits<D>(int64_t(uint64_t(a) * uint64_t(b)));
        } else if constexpr (F == FirstKind::Rgb && S != SecondKind::Float) {
            // The channel product: b truncated first, so 1.5 acts as 1.
            return LowBits<D>(int64_t(uint64_t(a) * uint64_t(TruncateOrZero(double(b)))));
        } else {
            return LowBits<D>(TruncateOrZero(double(a) * double(b)));
        }
    } else if constexpr (Op == MixedOp::Divide) {
        if (b == 0) return D(highest);
        if constexpr (std::is_floating_point_v<D>) {
            if constexpr (std::is_same_v<D, float> && std::is_same_v<B, float>) return a / b;
            else return StoreTruncated<D>(double(a) / double(b));
        } else if constexpr (IsIntegerSecond(S)) {
            return D(Wide<D>(a) / Wide<D>(b));
        } else {
            return LowBits<D>(TruncateOrZero(double(a) / double(b)));
        }
    } else {
        constexpr bool max = Op == MixedOp::Max;
        if constexpr (std::is_same_v<D, B> && S != SecondKind::ComplexReal) {
            // Same element type: the plain larger or smaller (a unless b strictly wins). The real
            // part of a complex second counts as another type.
            if constexpr (max) return b > a ? b : a;
            else return b < a ? b : a;
        } else {
            const double da = double(a);
            const double db = double(b);
            const double r = max ? (db > da ? db : da) : (db < da ? db : da);
            if constexpr (std::is_floating_point_v<D>) {
                if (max && r >= highest) return D(highest);
                if (!max && r < -highest) return D(-highest);
                return StoreTruncated<D>(r);
            } else {
                return ClampToUnsigned<D>(r);
            }
        }
    }
}

// One plane of the first source against n second elements.
template <MixedOp Op, FirstKind F, SecondKind S, bool Imaginary = false, class D, class B>
void MixedPlane(const D* a, const B* b, D* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) out[i] = MixedElement<Op, F, S, Imaginary>(a[i], b[i]);
}

// The complex order: the larger sum of absolute parts, then the larger real part, then the larger
// imaginary part; a NaN sum makes neither greater.
inline bool ComplexGreater(double re1, double im1, double re2, double im2) {
    const double m1 = std::fabs(re1) + std::fabs(im1);
    const double m2 = std::fabs(re2) + std::fabs(im2);
    if (m1 > m2) return true;
    if (!(m1 == m2)) return false;
    if (re1 > re2) return true;
    return re1 == re2 && im1 > im2;
}

// A complex first source's maximum or minimum against second elements (re2[i], im2[i]); im2 null
// stands for a real second element (v, 0). The first is kept when it wins, else the second taken.
template <MixedOp Op, class B>
void ComplexExtremePlanes(const double* re1, const double* im1, const B* re2, const double* im2, double* reOut,
                          double* imOut, int64_t n) {
    static_assert(Op == MixedOp::Max || Op == MixedOp::Min);
    for (int64_t i = 0; i < n; ++i) {
        const double ar = re1[i], ai = im1[i];
        const double br = double(re2[i]), bi = im2 ? im2[i] : 0.0;
        const bool keep = Op == MixedOp::Max ? ComplexGreater(ar, ai, br, bi) : ComplexGreater(br, bi, ar, ai);
        reOut[i] = keep ? ar : br;
        imOut[i] = keep ? ai : bi;
    }
}

// The complex product and quotient of two complex planes pairs.
inline void ComplexProductPlanes(const double* re1, const double* im1, const double* re2, const double* im2,
                                 double* reOut, double* imOut, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const double a = re1[i], b = im1[i], c = re2[i], d = im2[i];
        reOut[i] = a * c - b * d;
        imOut[i] = a * d + b * c;
    }
}

// A part divided by a zero modulus: 1 for a zero numerator, the negative largest double for a
// negative one, the largest double otherwise (NaN included).
inline double PartOverZero(double numerator) {
    if (numerator == 0.0) return 1.0;
    if (numerator < 0.0) return -std::numeric_limits<double>::max();
    return std::numeric_limits<double>::max();
}

inline void ComplexQuotientPlanes(const double* re1, const double* im1, const double* re2, const double* im2,
                                  double* reOut, double* imOut, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const double a = re1[i], b = im1[i], c = re2[i], d = im2[i];
        const double q = c * c + d * d;
        const double m = a * c + b * d;
        const double p = b * c - a * d;
        if (q != 0.0) {
            reOut[i] = m / q;
            imOut[i] = p / q;
        } else {
            reOut[i] = PartOverZero(m);
            imOut[i] = PartOverZero(p);
        }
    }
}

}  // namespace OZOengine
