/*
 * Checks PixelValue, a record of three doubles and a kind, through tables of inputs and expected
 * results. The saturating scalar functions come first, since the markers they return reappear in
 * the results for reals, complexes and triples. Conversions, texts, arithmetic and comparisons
 * follow, with rows for the kinds and for pairs of kinds. The tables pin down exact behaviour,
 * including results that differ from ordinary mathematics, so a changed row means a changed
 * contract for callers.
 */
#include "engine/core/pixel_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace OZOengine;

namespace {

constexpr double PLUS = PLUS_INFINITY_MARKER;
constexpr double MINUS = MINUS_INFINITY_MARKER;
constexpr double TINY = SMALLEST_MAGNITUDE;
constexpr double LARGEST = std::numeric_limits<double>::max();
const double NaN = std::numeric_limits<double>::quiet_NaN();

PixelValue R(double v) { return PixelValue::Real(v); }
PixelValue RGB(double r, double g, double b) { return PixelValue::Rgb(r, g, b); }
PixelValue C(double re, double im) { return PixelValue::Complex(re, im); }
PixelValue T(double a, double b, double c) { return PixelValue::Triple(a, b, c); }
// An unset value that still carries components.
PixelValue U(double a = 0, double b = 0, double c = 0) { return PixelValue{a, b, c, VALUE_UNSET}; }

std::string Show(const PixelValue& v) {
    char text[160];
    // 17 significant digits tell any two different doubles apart, so a failure message shows even
    // a difference in the last bit.
    std::snprintf(text, sizeof text, "{kind %d: %.17g, %.17g, %.17g}", v.kind, v.d1, v.d2, v.d3);
    return text;
}

// Same kind and the same components where the kind uses them (all three for a copied unset value).
::testing::AssertionResult SameValue(const PixelValue& got, const PixelValue& want) {
    bool same = got.kind == want.kind;
    if (same) {
        // A real uses d1 and a complex d1 and d2; what the remaining fields hold is not compared.
        const int used = want.kind == VALUE_REAL ? 1 : want.kind == VALUE_COMPLEX ? 2 : 3;
        const double g[3] = {got.d1, got.d2, got.d3};
        const double w[3] = {want.d1, want.d2, want.d3};
        // Comparison is exact. A NaN component fails even against NaN, and 0 matches -0, so the
        // sign of a zero needs a check of its own.
        for (int i = 0; i < used; ++i)
            if (!(g[i] == w[i])) same = false;
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Show(got) << ", want " << Show(want);
}

}  // namespace

// The markers are ordinary finite doubles, not IEEE infinities. They are not mirror images either:
// plus is the largest double and minus is a tenth of its negative, so negating one marker does not
// give the other.
TEST(PixelValueMarkers, HaveTheirBitPatterns) {
    EXPECT_EQ(std::bit_cast<uint64_t>(PLUS_INFINITY_MARKER), 0x7fefffffffffffffull);
    EXPECT_EQ(std::bit_cast<uint64_t>(MINUS_INFINITY_MARKER), 0xffb9999999999999ull);
    EXPECT_EQ(std::bit_cast<uint64_t>(SMALLEST_MAGNITUDE), 0x0010000000000000ull);
    EXPECT_EQ(std::bit_cast<uint64_t>(-SMALLEST_MAGNITUDE), 0x8010000000000000ull);
    EXPECT_EQ(MINUS_INFINITY_MARKER, -LARGEST / 10);
}

TEST(PixelValueRecord, NewValueIsUnsetAndZero) {
    const PixelValue v;
    EXPECT_EQ(v.kind, VALUE_UNSET);
    EXPECT_EQ(v.d1, 0.0);
    EXPECT_EQ(v.d2, 0.0);
    EXPECT_EQ(v.d3, 0.0);
    EXPECT_TRUE(v.IsUnset());
}

TEST(SaturatingArithmetic, AddKeepsMarkersInOrderOfTests) {
    struct Case { double x, y, want; };
    // A marker absorbs the other operand only when that has the same sign; otherwise the plain sum
    // is taken. PLUS + MINUS is therefore nine tenths of the largest double. In MINUS + 1 the 1 is
    // lost to rounding, so that result still equals the marker.
    const Case cases[] = {
        {PLUS, 5, PLUS},
        {PLUS, -5, PLUS - 5},           // ordinary sum
        {PLUS, MINUS, PLUS + MINUS},    // plus tested first: y is not positive
        {MINUS, PLUS, MINUS + PLUS},    // y plus but x not positive
        {5, PLUS, PLUS},
        {MINUS, -1, MINUS},
        {MINUS, 1, MINUS + 1},
        {-1, MINUS, MINUS},
        {1, MINUS, 1 + MINUS},
        {-LARGEST, -LARGEST, -std::numeric_limits<double>::infinity()},  // not a marker
        {2.5, -1, 1.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaturatingAdd(c.x, c.y), c.want) << c.x << " + " << c.y;
}

TEST(SaturatingArithmetic, MultiplySaturatesAtLargestAndSmallest) {
    struct Case { double x, y, want; };
    // A factor of the largest magnitude saturates once the other exceeds 1 in magnitude, with the
    // marker chosen by the sign of the product. The smallest magnitude likewise stays put when the
    // other factor is below 1: TINY * 0.5 is TINY, while TINY * 2 is an ordinary product. MINUS
    // has no such rule, so MINUS * 100 overflows to minus infinity.
    const Case cases[] = {
        {LARGEST, 0.5, LARGEST * 0.5},
        {LARGEST, -1, -LARGEST},        // magnitude of the other at most 1: ordinary product
        {LARGEST, -2, MINUS},
        {LARGEST, 2, PLUS},
        {-LARGEST, -2, PLUS},
        {-LARGEST, 2, MINUS},
        {3, LARGEST, PLUS},
        {-3, LARGEST, MINUS},
        {0.5, -LARGEST, -LARGEST * 0.5},
        {LARGEST, TINY, LARGEST * TINY},
        {TINY, 0.5, TINY},
        {TINY, -0.5, -TINY},
        {-TINY, -0.5, TINY},
        {-TINY, 0.5, -TINY},
        {0.25, TINY, TINY},
        {TINY, 2, 2 * TINY},
        {TINY, 0, -TINY},               // the sign rule counts a zero factor as negative
        {MINUS, 2, MINUS * 2},          // minus marker multiplies as a number
        {MINUS, 100, MINUS * 100},
        {2, 3, 6},
        {-2, 3, -6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaturatingMultiply(c.x, c.y), c.want) << c.x << " * " << c.y;
}

TEST(SaturatingArithmetic, DivideGivesMarkersForZeroDivisor) {
    struct Case { double x, y, want; };
    // With a zero divisor of either sign, a positive dividend gives PLUS, zero gives 0 and
    // anything else, NaN included, gives MINUS. Other quotients are x times 1 / y: LARGEST / 0.5
    // becomes LARGEST * 2 and saturates, and TINY / 4 becomes TINY * 0.25 and stays TINY.
    const Case cases[] = {
        {3, 0, PLUS},   {-3, 0, MINUS}, {0, 0, 0},  {NaN, 0, MINUS}, {3, -0.0, PLUS},
        {6, 2, 3},      {1, 0.5, 2},    {-6, 4, -1.5},
        {LARGEST, 0.5, PLUS},           // through the multiply by 1 / y
        {TINY, 4, TINY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaturatingDivide(c.x, c.y), c.want) << c.x << " / " << c.y;
}

TEST(PixelValueConversions, ClampToByteTruncatesAndSaturates) {
    struct Case { double x; int want; };
    // The fraction is cut, not rounded, so 254.999 gives 254; NaN gives 0.
    const Case cases[] = {
        {-1, 0}, {0, 0}, {0.99, 0}, {1.9, 1}, {254.999, 254}, {255, 255}, {255.5, 255}, {256, 255},
        {1e300, 255}, {-std::numeric_limits<double>::infinity(), 0}, {NaN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ClampToByte(c.x), c.want) << c.x;
    EXPECT_EQ(ClampToBgr(-5, 17.8, 400), (ByteTriple{0, 17, 255}));
}

TEST(PixelValueConversions, MeasuresByKind) {
    struct Case {
        PixelValue v;
        ByteTriple bytes;
        double grey, mean, modulus, magnitude, scalar;
        int64_t integer;
        double re, im;
    };
    // Grey works on clamped bytes with integer division, the mean on the raw doubles: RGB(256,
    // 100.7, -3) has grey (255 + 100 + 0) / 3 = 118 but mean 117.9. The scalar is the grey for
    // RGB, the real part for a complex and the mean for a triple, and ToInteger cuts it towards
    // zero. For an unset value the modulus looks at d1 alone while the magnitude takes the three
    // components: U(-7, 4, 4) gives 7 and sqrt(49 + 16 + 16) = 9.
    const Case cases[] = {
        {R(-2.7), {0, 0, 0}, 0, -2.7, 2.7, 2.7, -2.7, -2, -2.7, 0},
        {R(300.5), {255, 255, 255}, 0, 300.5, 300.5, 300.5, 300.5, 300, 300.5, 0},
        {RGB(256, 100.7, -3), {255, 100, 0}, 118, (256 + 100.7 - 3) / 3, 118, std::sqrt(256.0 * 256 + 100.7 * 100.7 + 9),
         118, 118, 118, 0},
        {RGB(2, 2, 3), {2, 2, 3}, 2, 7.0 / 3, 2, std::sqrt(17.0), 2, 2, 2, 0},  // grey is the integer mean
        {C(3, -4), {3, 3, 3}, 0, -0.5, 5, 5, 3, 3, 3, -4},
        {C(-7.5, 1), {0, 0, 0}, 0, -3.25, std::sqrt(57.25), std::sqrt(57.25), -7.5, -7, -7.5, 1},
        {T(1, 2, 6), {1, 2, 6}, 0, 3, std::sqrt(41.0), std::sqrt(41.0), 3, 3, 3, 0},
        {T(1, 2, 2), {1, 2, 2}, 0, 5.0 / 3, 3, 3, 5.0 / 3, 1, 5.0 / 3, 0},
        {U(-7, 4, 4), {0, 0, 0}, 0, 0, 7, 9, 0, 0, 0, 0},
        {PixelValue{5, 0, 0, 9}, {0, 0, 0}, 0, 0, 5, 5, 0, 0, 0, 0},  // unknown kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.v));
        EXPECT_EQ(c.v.ToBgrBytes(), c.bytes);
        EXPECT_EQ(c.v.RgbToGrey(), c.grey);
        EXPECT_DOUBLE_EQ(c.v.MeanOfComponents(), c.mean);
        EXPECT_DOUBLE_EQ(c.v.Modulus(), c.modulus);
        EXPECT_DOUBLE_EQ(c.v.Magnitude(), c.magnitude);
        EXPECT_DOUBLE_EQ(c.v.ToDouble(), c.scalar);
        EXPECT_EQ(c.v.ToFloat(), static_cast<float>(c.scalar));
        EXPECT_EQ(c.v.ToInteger(), c.integer);
        const CCartBase z = c.v.ToComplex();
        EXPECT_DOUBLE_EQ(z.re, c.re);
        EXPECT_EQ(z.im, c.im);
    }
}

TEST(PixelValueConversions, MagnitudeHonoursMarkers) {
    struct Case { PixelValue v; double want; };
    // Either marker in a component makes the whole magnitude PLUS. The norm cannot come from plain
    // squares: 1e200 squared overflows and TINY squared vanishes, yet both rows expect a finite,
    // nonzero result.
    const Case cases[] = {
        {T(PLUS, 0, 0), PLUS},
        {T(1, MINUS, 1), PLUS},
        {C(3, 4), 5},
        {T(3, TINY, 4), 5},
        {T(TINY, TINY, TINY), 0},        // the smallest magnitude counts as nothing
        {T(-TINY, 0, 0), TINY},          // only the positive one does
        {T(-LARGEST, 0, 0), LARGEST},    // minus the largest double is no marker
        {T(1e200, 1e200, 0), std::sqrt(2.0) * 1e200},  // squares overflow, the norm does not
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.v.Magnitude(), c.want) << Show(c.v);
    EXPECT_DOUBLE_EQ(C(1e200, -1e200).Modulus(), std::sqrt(2.0) * 1e200);
}

// Casting a double outside the int64_t range, or NaN, is undefined in C++, so the ends of the
// range and 0 are fixed here as results. 4e9 shows that the value does not pass through 32 bits.
TEST(PixelValueConversions, ToIntegerIsDefinedForEveryDouble) {
    EXPECT_EQ(R(1e300).ToInteger(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(R(-1e300).ToInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(R(NaN).ToInteger(), 0);
    EXPECT_EQ(R(-0.9).ToInteger(), 0);
    EXPECT_EQ(R(4e9).ToInteger(), 4000000000);
}

TEST(PixelValueTexts, ToTextByKind) {
    struct Case { PixelValue v; int precision; const char* want; };
    // RGB texts keep the low 8 bits of the truncated channel, where ToBgrBytes clamps: 256 prints
    // as 0 and -1 as 255, and 511.7 becomes 511 and then 255. They also ignore the precision. The
    // other kinds print their numbers as %g would, without trailing zeros, so 0.1 at precision
    // 1000 ends with the last digit of the stored double.
    const Case cases[] = {
        {R(0.5), 3, "0.5"},
        {C(1, -2), 7, "Re=1; Im=-2"},
        {RGB(256, 255.9, -1), 0, "R=0; G=255; B=255"},
        {RGB(256, 255.9, -1), 7, "R=0; G=255; B=255"},
        {RGB(256, 255.9, -1), 17, "R=0; G=255; B=255"},
        {RGB(511.7, -256, -1.5), 7, "R=255; G=0; B=255"},
        {RGB(1e300, NaN, 12), 7, "R=255; G=0; B=12"},
        {R(1.0 / 3), 7, "0.3333333"},
        {R(1234567), 3, "1.23e+06"},
        {R(1e16), 7, "1e+16"},
        {R(0.0001), 7, "0.0001"},
        {R(0.00001), 7, "1e-05"},
        {R(-0.0), 7, "-0"},
        {R(2.5), 0, "2"},                 // precision 0 works as 1
        {R(3.14159), -1, "3.14159"},      // a negative precision works as 6
        {R(PLUS), 17, "1.7976931348623157e+308"},
        {R(MINUS), 7, "-1.797693e+307"},
        {R(0.1), 1000, "0.1000000000000000055511151231257827021181583404541015625"},
        {T(1.5, -2, 1e-5), 7, "C1=1.5; C2=-2; C3=1e-05"},
        {C(PLUS, 0.25), 3, "Re=1.8e+308; Im=0.25"},
        {U(1, 2, 3), 7, ""},
        {PixelValue{1, 2, 3, 5}, 7, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.v.ToText(c.precision), c.want) << Show(c.v) << " p" << c.precision;
}

// The system's own number format, compared with the C library's in the C locale.
TEST(PixelValueTexts, RealTextMatchesPrintfG) {
    // Precisions up to 20 go past the 17 digits that identify a double, so the digits must come
    // from its exact value.
    const double values[] = {0, 1, -1, 0.1, 2.0 / 3, 123456789.123, 1e-300, 4.9e-324, 1e22, -987.654321, PLUS, MINUS, TINY};
    for (double v : values)
        for (int p = 1; p <= 20; ++p) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*g", p, v);
            EXPECT_EQ(R(v).ToText(p), expected) << v << " p" << p;
        }
}

TEST(PixelValueTexts, NumbersIgnoreTheUserLocale) {
    const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : commaLocales)
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    // Nothing needs restoring here: a setlocale call that fails leaves the locale as it was.
    if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::string text = T(0.5, -1.25, 1e-5).ToText(7);
    const std::string component = C(2.5, 0.75).ComponentText(1);
    // The locale belongs to the whole process, so it is put back before the checks, once both
    // texts have been made under the decimal comma.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(text, "C1=0.5; C2=-1.25; C3=1e-05") << found;
    EXPECT_EQ(component, "Im=0.75") << found;
}

TEST(PixelValueTexts, ComponentTextByKindAndIndex) {
    struct Case { PixelValue v; const char* want[3]; };
    // An index beyond the components of the kind gives an empty text, as do -1 and 3. Numbers have
    // 7 significant digits, and RGB channels wrap to a byte as in ToText.
    const Case cases[] = {
        {R(0.25), {"0.25", "", ""}},
        {R(1.0 / 3), {"0.3333333", "", ""}},
        {C(1.5, -2.25), {"Re=1.5", "Im=-2.25", ""}},
        {RGB(256, 12.9, -1), {"R=0", "G=12", "B=255"}},
        {T(1.0 / 3, 2, 3e10), {"C1=0.3333333", "C2=2", "C3=3e+10"}},
        {U(1, 2, 3), {"", "", ""}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.v.ComponentText(i), c.want[i]) << Show(c.v) << " index " << i;
        EXPECT_EQ(c.v.ComponentText(-1), "");
        EXPECT_EQ(c.v.ComponentText(3), "");
    }
}

TEST(PixelValueArithmetic, NegateExchangesMarkersOfRealsAndComplexes) {
    struct Case { PixelValue a, want; };
    // Reals and complexes swap PLUS and MINUS, although these differ in magnitude. RGB gives the
    // complement of the clamped byte: 300 becomes 255 and then 0, and 10.5 becomes 10 and then
    // 245. Triples just change sign.
    const Case cases[] = {
        {R(PLUS), R(MINUS)},
        {R(MINUS), R(PLUS)},
        {R(2), R(-2)},
        {R(-LARGEST), R(LARGEST)},
        {PixelValue{PLUS, -3, 7, VALUE_COMPLEX}, PixelValue{MINUS, 3, 7, VALUE_COMPLEX}},  // d3 kept
        {RGB(300, 10.5, -4), RGB(0, 245, 255)},
        {T(PLUS, -1, MINUS), T(-PLUS, 1, -MINUS)},   // no marker exchange
        {U(1, 2, 3), U(1, 2, 3)},
    };
    for (const Case& c : cases) {
        const PixelValue got = c.a.Negate();
        EXPECT_TRUE(SameValue(got, c.want)) << "negating " << Show(c.a);
        // SameValue compares two components of a complex, so d3 is checked separately.
        if (c.a.kind == VALUE_COMPLEX) {
            EXPECT_EQ(got.d3, c.want.d3);
        }
    }
    // Plain sign changes on the way back would turn MINUS into a tenth of PLUS; the exchange has
    // to work in both directions.
    EXPECT_TRUE(SameValue(R(PLUS).Negate().Negate(), R(PLUS)));
    // SameValue cannot see this, since 0 equals -0.
    EXPECT_TRUE(std::signbit(R(0).Negate().d1));
}

TEST(PixelValueArithmetic, AbsByKind) {
    struct Case { PixelValue a, want; };
    // RGB becomes grey in its three channels, from clamped bytes: (10 + 20 + 255) / 3 = 95. A
    // complex becomes its modulus with imaginary part 0. The minus marker just loses its sign here
    // and does not turn into PLUS.
    const Case cases[] = {
        {R(-3), R(3)},
        {R(MINUS), R(-MINUS)},
        {RGB(10, 20, 300), RGB(95, 95, 95)},
        {C(-3, 4), C(5, 0)},
        {T(-1, 2, -3), T(1, 2, 3)},
        {U(-1, -2, -3), U(-1, -2, -3)},
    };
    for (const Case& c : cases) EXPECT_TRUE(SameValue(c.a.Abs(), c.want)) << "abs of " << Show(c.a);
}

namespace {

struct BinaryCase {
    PixelValue a, b, want;
};

// Takes the operation as a member pointer so that the four arithmetic tables share one check of
// both the result and the operands.
void CheckTable(const char* op, PixelValue (PixelValue::*f)(const PixelValue&) const, const BinaryCase* cases,
                size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const BinaryCase& c = cases[i];
        // The call works on copies, which leaves the table row intact to compare the operands with
        // afterwards.
        const PixelValue a = c.a, b = c.b;
        EXPECT_TRUE(SameValue((a.*f)(b), c.want)) << Show(c.a) << ' ' << op << ' ' << Show(c.b);
        EXPECT_TRUE(SameValue(a, c.a));  // operands untouched
        EXPECT_TRUE(SameValue(b, c.b));
    }
}

}  // namespace

// The result has the kind of the left operand, except that real with RGB, real with complex,
// complex with RGB and triple with complex take the right one's. Where kinds differ, a complex
// enters RGB as its modulus and a triple enters a real or complex as its mean: C(3, 4) + RGB(1, 2,
// 3) adds 5 to the channels, and C(3, 4) + T(1, 2, 6) adds 3 to the real part. An unset right
// operand changes nothing, except that a triple adds its stored components.
TEST(PixelValueArithmetic, AddPromotesByTable) {
    const BinaryCase cases[] = {
        // real row
        {R(10), R(2.5), R(12.5)},
        {R(PLUS), R(5), R(PLUS)},
        {R(10), RGB(200, 10, 300), RGB(210, 20, 255)},
        {R(10), C(3, 4), C(13, 4)},
        {R(10), T(1, 2, 6), R(13)},
        {R(10), U(1, 2, 3), R(10)},
        // RGB row: capped at 255 per channel
        {RGB(200, 10, 0), RGB(100, 10, 0), RGB(255, 20, 0)},
        {RGB(200, 10, 300), R(100.7), RGB(255, 110, 255)},
        {RGB(200, 10, 300), C(3, 4), RGB(205, 15, 255)},
        {RGB(200, 10, 300), T(1, 2, -6), RGB(201, 12, 255)},
        {RGB(200, 10, 300), U(1, 2, 3), RGB(200, 10, 300)},
        // complex row
        {C(3, 4), R(2), C(5, 4)},
        {C(3, 4), RGB(1, 2, 3), RGB(6, 7, 8)},
        {C(3, 4), C(1, -10), C(4, -6)},
        {C(PLUS, -1), C(1, MINUS), C(PLUS, MINUS)},
        {C(3, 4), T(1, 2, 6), C(6, 4)},
        {C(3, 4), U(1, 2, 3), C(3, 4)},
        // triple row
        {T(1, 2, 6), R(2), T(3, 4, 8)},
        {T(1, 2, 6), RGB(300, -5, 0.5), T(301, -3, 6.5)},   // raw doubles
        {T(1, 2, 6), C(3, 4), C(6, 7)},
        {T(1, 2, 6), T(1, 1, PLUS), T(2, 3, PLUS)},
        {T(1, 2, 6), U(1, 2, 3), T(2, 4, 9)},                // stored components of the unset value
        // unset row
        {U(1, 2, 3), R(2), U(1, 2, 3)},
        {U(1, 2, 3), RGB(1, 1, 1), U(1, 2, 3)},
        {U(1, 2, 3), C(1, 1), U(1, 2, 3)},
        {U(1, 2, 3), T(1, 1, 1), U(1, 2, 3)},
        {PixelValue{1, 2, 3, 6}, R(2), PixelValue{1, 2, 3, 6}},  // unknown kind
    };
    CheckTable("+", &PixelValue::Add, cases, std::size(cases));
}

// Kinds combine as in Add, but order matters: R(10) - C(3, 4) also negates the imaginary part. RGB
// operands become bytes before subtracting, so 300 - 100.7 is 255 - 100 = 155. Real and complex
// parts go through the marker exchange when subtracted, while triple minus triple does not.
TEST(PixelValueArithmetic, SubtractPromotesByTable) {
    const BinaryCase cases[] = {
        // real row
        {R(10), R(2.5), R(7.5)},
        {R(10), R(MINUS), R(PLUS)},                        // minus the marker is the plus marker
        {R(10), RGB(5, 20, 300), RGB(5, 0, 0)},
        {R(10), C(3, 4), C(7, -4)},
        {R(1), C(1, PLUS), C(0, MINUS)},
        {R(10), T(1, 2, 6), R(7)},
        {R(10), U(1, 2, 3), R(10)},
        // RGB row: floored at 0 per channel
        {RGB(10, 10, 10), RGB(20, 5, 10), RGB(0, 5, 0)},
        {RGB(200, 10, 300), R(100.7), RGB(100, 0, 155)},
        {RGB(200, 10, 300), C(3, 4), RGB(195, 5, 250)},
        {RGB(200, 10, 300), T(1, 2, -6), RGB(199, 8, 255)},
        {RGB(200, 10, 300), U(1, 2, 3), RGB(200, 10, 300)},
        // complex row
        {C(3, 4), R(2), C(1, 4)},
        {C(3, 4), RGB(1, 2, 3), RGB(4, 3, 2)},
        {C(3, 4), C(1, -10), C(2, 14)},
        {C(3, 4), T(1, 2, 6), C(0, 4)},
        {C(3, 4), U(1, 2, 3), C(3, 4)},
        // triple row
        {T(1, 2, 6), R(2), T(-1, 0, 4)},
        {T(1, 2, 6), R(MINUS), T(PLUS, PLUS, PLUS)},
        {T(1, 2, 6), RGB(300, -5, 0.5), T(-299, 7, 5.5)},
        {T(1, 2, 6), C(3, 4), C(0, -1)},
        {T(1, 2, 6), T(1, 1, 1), T(0, 1, 5)},
        {T(1, 2, 6), T(MINUS, 0, 0), T(-MINUS, 2, 6)},     // plain minus: no marker exchange
        {T(1, 2, 6), U(1, 2, 3), T(0, 0, 3)},
        // unset row
        {U(1, 2, 3), R(2), U(1, 2, 3)},
        {U(1, 2, 3), C(1, 1), U(1, 2, 3)},
    };
    CheckTable("-", &PixelValue::Subtract, cases, std::size(cases));
}

// RGB products wrap instead of stopping at 255: 10 * 30 = 300 gives 44, and 10 * 300 is 10 * 255 =
// 2550, which gives 246. Complex times complex is the textbook product without saturation, so PLUS
// * 2 becomes infinity there, whereas complex times real stays at PLUS.
TEST(PixelValueArithmetic, MultiplyPromotesByTable) {
    const BinaryCase cases[] = {
        // real row
        {R(10), R(2.5), R(25)},
        {R(LARGEST), R(-2), R(MINUS)},
        {R(10), RGB(16, 30, 300), RGB(160, 44, 246)},       // modulo 256
        {R(10), C(3, 4), C(30, 40)},
        {R(10), T(1, 2, 6), R(30)},
        {R(10), U(1, 2, 3), R(10)},
        // RGB row
        {RGB(16, 2, 3), RGB(16, 2, 3), RGB(0, 4, 9)},
        {RGB(16, 2, 3), R(16.9), RGB(0, 32, 48)},
        {RGB(16, 2, 3), C(3, 4), RGB(80, 10, 15)},
        {RGB(16, 2, 3), T(2, 2, 2), RGB(32, 4, 6)},
        {RGB(16, 2, 3), U(1, 2, 3), RGB(16, 2, 3)},
        // complex row
        {C(3, 4), R(2), C(6, 8)},
        {C(PLUS, 1), R(2), C(PLUS, 2)},
        {C(3, 4), RGB(1, 2, 60), RGB(5, 10, 44)},
        {C(3, 4), C(1, 2), C(-5, 10)},
        {C(PLUS, 0), C(2, 0), C(std::numeric_limits<double>::infinity(), 0)},  // no saturation
        {C(3, 4), T(1, 2, 6), C(9, 4)},                     // the imaginary part is kept
        {C(3, 4), U(1, 2, 3), C(3, 4)},
        // triple row
        {T(1, 2, 6), R(2), T(2, 4, 12)},
        {T(1, 2, 6), RGB(300, -5, 0.5), T(300, -10, 3)},
        {T(1, 2, 6), C(3, 4), C(9, 12)},
        {T(1, 2, 6), T(2, 3, 4), T(2, 6, 24)},
        {T(1, 2, 6), U(1, 2, 3), T(1, 4, 18)},
        // unset row
        {U(1, 2, 3), R(2), U(1, 2, 3)},
        {U(1, 2, 3), T(2, 2, 2), U(1, 2, 3)},
    };
    CheckTable("*", &PixelValue::Multiply, cases, std::size(cases));
}

// RGB divisors are cut to bytes first, so 0.5 and -1 count as zero and give 255. Dividing a real
// or complex by a zero complex gives C(1, 1), whatever the dividend. Triple by complex is not
// complex division: the mean is divided by each part, so T(2, 4, 6) / C(2, 8) is 4 / 2 and 4 / 8.
TEST(PixelValueArithmetic, DividePromotesByTable) {
    const BinaryCase cases[] = {
        // real row
        {R(10), R(4), R(2.5)},
        {R(10), R(0), R(PLUS)},
        {R(-10), R(0), R(MINUS)},
        {R(0), R(0), R(0)},
        {R(10), RGB(0, 3, 20), RGB(255, 3, 0)},
        {R(10), C(3, 4), C(30.0 / 25, -40.0 / 25)},
        {R(10), C(0, 0), C(1, 1)},
        {R(10), T(2, 4, 6), R(2.5)},
        {R(10), U(1, 2, 3), R(10)},
        // RGB row: integer quotients, 255 for a zero divisor
        {RGB(10, 10, 10), RGB(0, 3, 20), RGB(255, 3, 0)},
        {RGB(10, 10, 10), R(3), RGB(3, 3, 3)},
        {RGB(10, 10, 10), R(0.5), RGB(255, 255, 255)},
        {RGB(10, 10, 10), C(3, 4), RGB(2, 2, 2)},
        {RGB(10, 10, 10), T(2, 5, -1), RGB(5, 2, 255)},
        {RGB(10, 10, 10), U(1, 2, 3), RGB(10, 10, 10)},
        // complex row
        {C(3, 4), R(2), C(1.5, 2)},
        {C(3, -4), R(0), C(PLUS, MINUS)},
        {C(3, 4), RGB(2, 3, 200), RGB(2, 1, 0)},
        {C(3, 4), C(1, 2), C(11.0 / 5, -2.0 / 5)},
        {C(3, 4), C(0, 0), C(1, 1)},
        {C(-5, 0), C(0, 0), C(1, 1)},
        {C(3, 4), T(2, 4, 6), C(0.75, 4)},                  // the imaginary part is kept
        {C(3, 4), U(1, 2, 3), C(3, 4)},
        // triple row
        {T(2, 4, 6), R(2), T(1, 2, 3)},
        {T(-1, 0, 1), R(0), T(MINUS, 0, PLUS)},
        {T(2, 4, 6), RGB(4, 0, 12), T(0.5, PLUS, 0.5)},
        {T(2, 4, 6), C(2, 8), C(2, 0.5)},
        {T(2, 4, 6), T(4, 8, 2), T(0.5, 0.5, 3)},
        {T(2, 4, 6), U(1, 2, 3), T(2, 2, 2)},
        {T(2, 4, 6), U(), T(PLUS, PLUS, PLUS)},
        // unset row
        {U(1, 2, 3), R(0), U(1, 2, 3)},
        {U(1, 2, 3), C(0, 0), U(1, 2, 3)},
    };
    CheckTable("/", &PixelValue::Divide, cases, std::size(cases));
}

// This is no total order, so a false result does not mean less or equal. An RGB or triple on the
// left must win in all three components, and a complex must win with both parts against a real,
// grey or mean, but with the real part alone against another complex. C(5, 3) > R(4) is false, for
// instance, and so is the reverse, because 4 is not above the real part 5.
TEST(PixelValueComparisons, IsGreaterByTable) {
    struct Case { PixelValue a, b; bool want; };
    const Case cases[] = {
        // real row
        {R(5), R(4), true},
        {R(4), R(4), false},                          // strict
        {R(160), RGB(90, 120, 300), true},            // grey 155, not the raw mean 170
        {R(155), RGB(90, 120, 300), false},
        {R(4), C(3, 100), true},                      // the real part only
        {R(4), T(1, 2, 6), true},                     // mean 3
        {R(3), T(1, 2, 6), false},
        {R(4), U(3, 9, 9), true},
        {R(4), U(5), false},
        // RGB or triple row
        {RGB(5, 6, 7), R(4), true},
        {RGB(5, 4, 7), R(4), false},
        {RGB(5, 6, 7), RGB(4, 5, 6), true},
        {RGB(5, 6, 7), RGB(4, 6, 6), false},
        {RGB(300, 10, 10), RGB(299, 9, 9), true},     // raw doubles, not clamped
        {T(6, 6, 6), C(3, 4), true},                  // against the modulus 5
        {T(6, 5, 6), C(3, 4), false},
        {RGB(6, 6, 6), T(5, 5, 5), true},
        {T(6, 6, 6), T(5, 6, 5), false},
        {T(1, -1, -1), U(0.5, 9, 9), true},           // d1 against d1
        // complex row
        {C(5, 5), R(4), true},
        {C(5, 3), R(4), false},
        {C(156, 156), RGB(90, 120, 300), true},
        {C(156, 155), RGB(90, 120, 300), false},
        {C(4, -100), C(3, 100), true},                // the real parts only
        {C(3, 100), C(3, -100), false},
        {C(4, 4), T(1, 2, 6), true},
        {C(4, 2), T(1, 2, 6), false},
        {C(4, -9), U(3), true},
        // unset row
        {U(5), R(4), true},
        {U(5), C(5, -1), false},
        {U(1), RGB(0.5, 100, 100), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.IsGreater(c.b), c.want) << Show(c.a) << " > " << Show(c.b);
}

// Kinds are compared before components, and those exactly. An unset value is not equal even to an
// identical one, so IsEqual cannot be used to find unset values; IsUnset can.
TEST(PixelValueComparisons, IsEqualNeedsSameKind) {
    struct Case { PixelValue a, b; bool want; };
    const Case cases[] = {
        {R(2), R(2), true},
        {R(2), R(2.5), false},
        {R(2), RGB(2, 2, 2), false},
        {U(), U(), false},
        {U(1, 2, 3), U(1, 2, 3), false},
        {PixelValue{2, 7, 7, VALUE_REAL}, R(2), true},          // unused components are not looked at
        {C(1, 2), C(1, 2), true},
        {C(1, 2), C(1, 3), false},
        {PixelValue{1, 2, 9, VALUE_COMPLEX}, C(1, 2), true},
        {RGB(1, 2, 3), RGB(1, 2, 3), true},
        {RGB(1, 2, 3), RGB(1, 2, 4), false},
        {T(1, 2, 3), T(1, 2, 3), true},
        {T(1, 2, 3), RGB(1, 2, 3), false},
        {R(NaN), R(NaN), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.IsEqual(c.b), c.want) << Show(c.a) << " == " << Show(c.b);
}

TEST(PixelValueComparisons, MaxAndMinByMeasureTable) {
    // Which side Max and Min return: 'a' or 'b'.
    struct Case { PixelValue a, b; char max, min; };
    // The left operand is returned only when its measure strictly wins, so a tie gives b for Max
    // and Min alike. The measure depends on the pair: RGB counts as grey against a real or complex
    // but as raw mean against RGB or a triple, which is why RGB(90, 120, 300) is 155 in one row
    // and 170 in another. If either side is unset, a comes back from both, except that a triple on
    // the left is measured against 0.
    const Case cases[] = {
        {R(3), C(3, 4), 'b', 'a'},                       // modulus 5
        {R(5), C(3, 4), 'b', 'b'},                       // a tie goes to b
        {R(3), R(2), 'a', 'b'},
        {R(160), RGB(90, 120, 300), 'a', 'b'},           // grey 155
        {R(4), T(1, 2, 6), 'a', 'b'},                    // mean 3
        {RGB(90, 120, 300), R(156), 'b', 'a'},           // grey 155
        {RGB(90, 120, 300), RGB(170, 170, 169), 'a', 'b'},  // raw means 170 and 169.67
        {RGB(90, 120, 300), C(0, 156), 'b', 'a'},
        {RGB(90, 120, 300), T(169, 169, 169), 'a', 'b'},
        {C(3, 4), R(4.5), 'a', 'b'},
        {C(3, 4), RGB(3, 3, 12), 'b', 'a'},              // grey 6
        {C(3, 4), C(0, -6), 'b', 'a'},
        {C(3, 4), T(6, 0, 0), 'b', 'a'},                 // magnitude 6, not mean 2
        {T(1, 2, 6), R(2.5), 'a', 'b'},
        {T(90, 90, 90), RGB(300, 0, 0), 'b', 'a'},       // raw mean 100, not grey 85
        {T(1, 2, 6), C(0, 4), 'b', 'a'},
        {T(1, 2, 6), T(3, 3, 3), 'b', 'b'},
        {T(1, 2, 6), U(9, 9, 9), 'a', 'b'},              // against 0
        {T(-1, -2, -6), U(9, 9, 9), 'b', 'a'},
        {U(1, 2, 3), R(5), 'a', 'a'},
        {R(5), U(9), 'a', 'a'},
        {C(3, 4), U(9), 'a', 'a'},
        {RGB(1, 2, 3), U(9), 'a', 'a'},
        {PixelValue{1, 2, 3, 7}, R(5), 'a', 'a'},
    };
    for (const Case& c : cases) {
        // The chosen operand must come back with its own kind and components, not promoted to the
        // kind of the other.
        EXPECT_TRUE(SameValue(c.a.Max(c.b), c.max == 'a' ? c.a : c.b)) << "max " << Show(c.a) << ", " << Show(c.b);
        EXPECT_TRUE(SameValue(c.a.Min(c.b), c.min == 'a' ? c.a : c.b)) << "min " << Show(c.a) << ", " << Show(c.b);
    }
}
