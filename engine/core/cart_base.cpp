#include "engine/core/cart_base.h"

#include <cmath>
#include <limits>

#include "engine/core/infinity_markers.h"

namespace OZOengine {

namespace {

// A zero divisor gives each part from its numerator alone.
double PartOverZero(double numerator) {
    if (numerator == 0.0) return 1.0;
    if (numerator < 0.0) return MINUS_INFINITY_MARKER;
    return PLUS_INFINITY_MARKER;  // positive or NaN
}

}  // namespace

CCartBase::CCartBase(Negation, const CCartBase& z) : re(-z.re), im(-z.im) {}

CCartBase::CCartBase(Product, const CCartBase& z, const CCartBase& w)
    : re(z.re * w.re - z.im * w.im), im(z.re * w.im + z.im * w.re) {}

CCartBase::CCartBase(Quotient, const CCartBase& z, const CCartBase& w) {
    const double den = w.re * w.re + w.im * w.im;
    const double p = z.re * w.re + z.im * w.im;
    const double q = z.im * w.re - z.re * w.im;
    if (den != 0.0) {
        re = p / den;
        im = q / den;
    } else {
        re = PartOverZero(p);
        im = PartOverZero(q);
    }
}

double CCartBase::Magnitude() const {
    const double sum = re * re + im * im;
    // Squares of parts beyond 1e154 overflow, below 1e-154 underflow, although the modulus does not.
    const bool squaresInRange = sum >= std::numeric_limits<double>::min() && sum <= std::numeric_limits<double>::max();
    if (!squaresInRange && std::isfinite(re) && std::isfinite(im)) return std::hypot(re, im);
    return std::sqrt(sum);
}

}  // namespace OZOengine
