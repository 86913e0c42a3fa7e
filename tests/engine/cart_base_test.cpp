/*
 * Checks complex arithmetic done by constructors, where a tag type as first argument picks
 * product, quotient or negation and the result is read from re and im. Ordinary values are
 * followed by the extremes: zero divisors, NaN, infinities, signed zeros, and sizes whose squares
 * leave the range of double. The last test shows that the derived complex type takes the same
 * constructors and adds no storage.
 */
#include "engine/core/cart_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/core/pixel_value.h"

using namespace OZOengine;

TEST(CCartBase, ProductAndQuotient) {
    const CCartBase z(1, 2), w(3, 4);
    const CCartBase p(CCartBase::Product{}, z, w);
    EXPECT_EQ(p.re, -5);
    EXPECT_EQ(p.im, 10);
    const CCartBase q(CCartBase::Quotient{}, z, w);  // (1 + 2i)(3 - 4i) / 25
    EXPECT_EQ(q.re, 11.0 / 25);
    EXPECT_EQ(q.im, 2.0 / 25);
    // The quotient undoes the product.
    const CCartBase back(CCartBase::Quotient{}, p, w);
    EXPECT_DOUBLE_EQ(back.re, 1);
    EXPECT_DOUBLE_EQ(back.im, 2);
}

// With a zero divisor, p = ac + bd and q = bc - ad decide each part separately: 0 gives 1, a
// positive value or NaN the plus marker, a negative value the minus marker. In the last case
// 1e-200 squared underflows to 0 while p = -1e-200 keeps its sign.
TEST(CCartBase, ZeroDivisorAnswersEachPartByItsNumerator) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { CCartBase z, w; double re, im; };
    const Case cases[] = {
        {{5, -7}, {0, 0}, 1, 1},                     // any finite numerator
        {{0, 0}, {0, -0.0}, 1, 1},
        {{nan, 0}, {0, 0}, PLUS_INFINITY_MARKER, PLUS_INFINITY_MARKER},
        {{inf, 1}, {0, 0}, PLUS_INFINITY_MARKER, PLUS_INFINITY_MARKER},  // inf * 0 is NaN
        // A divisor whose squared modulus underflows counts as zero: p < 0, q > 0.
        {{-1, 1}, {1e-200, 0}, MINUS_INFINITY_MARKER, PLUS_INFINITY_MARKER},
    };
    for (const Case& c : cases) {
        const CCartBase q(CCartBase::Quotient{}, c.z, c.w);
        EXPECT_EQ(q.re, c.re) << c.z.re << ", " << c.z.im;
        EXPECT_EQ(q.im, c.im) << c.z.re << ", " << c.z.im;
    }
}

// Sign bits are read directly because 0.0 == -0.0 and a NaN equals nothing.
TEST(CCartBase, NegationFlipsSignBitsExactly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CCartBase n(CCartBase::Negation{}, CCartBase(0.0, -0.0));
    EXPECT_TRUE(std::signbit(n.re));
    EXPECT_FALSE(std::signbit(n.im));
    const CCartBase m(CCartBase::Negation{}, CCartBase(nan, PLUS_INFINITY_MARKER));
    EXPECT_TRUE(std::isnan(m.re));
    EXPECT_TRUE(std::signbit(m.re));
    EXPECT_EQ(m.im, -PLUS_INFINITY_MARKER);  // no marker exchange here
}

// Squaring 1e200 would overflow and squaring 3e-170 would give 0, so the plain root of the sum of
// squares fails the last two lines.
TEST(CCartBase, Magnitude) {
    EXPECT_EQ(CCartBase(3, -4).Magnitude(), 5);
    EXPECT_EQ(CCartBase(0, 0).Magnitude(), 0);
    EXPECT_DOUBLE_EQ(CCartBase(1e200, 1e200).Magnitude(), std::sqrt(2.0) * 1e200);
    EXPECT_DOUBLE_EQ(CCartBase(3e-170, 4e-170).Magnitude(), 5e-170);
}

TEST(CCartBase, ComplexDerivesAndConverts) {
    static_assert(std::is_base_of_v<CCartBase, OZO_Complex>);
    static_assert(std::has_virtual_destructor_v<CCartBase>);
    static_assert(sizeof(OZO_Complex) == sizeof(CCartBase));
    const OZO_Complex z(CCartBase::Product{}, CCartBase(0, 1), CCartBase(0, 1));
    EXPECT_EQ(z.re, -1);
    EXPECT_EQ(z.im, 0);
    const CCartBase& base = z;
    EXPECT_EQ(base.Magnitude(), 1);
}
