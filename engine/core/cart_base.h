#pragma once

namespace OZOengine {

// A complex number for products and quotients of complex values and complex pixels.
class CCartBase {
public:
    // Tags that pick the constructor: the negation of z, z * w, z / w.
    struct Negation {};
    struct Product {};
    struct Quotient {};

    double re = 0.0;
    double im = 0.0;

    CCartBase() = default;
    CCartBase(double real, double imaginary) : re(real), im(imaginary) {}
    // Flips both signs bit-exactly (also of zeros and NaNs).
    CCartBase(Negation, const CCartBase& z);
    CCartBase(Product, const CCartBase& z, const CCartBase& w);
    // A zero divisor answers each part by its numerator: 1.0 for 0, the plus-infinity marker for a
    // positive or NaN numerator, the minus-infinity marker for a negative one.
    CCartBase(Quotient, const CCartBase& z, const CCartBase& w);

    CCartBase(const CCartBase&) = default;
    CCartBase& operator=(const CCartBase&) = default;
    CCartBase(CCartBase&&) = default;
    CCartBase& operator=(CCartBase&&) = default;
    virtual ~CCartBase() = default;

    double Magnitude() const;
};

class OZO_Complex : public CCartBase {
public:
    using CCartBase::CCartBase;
    OZO_Complex() = default;
    OZO_Complex(const CCartBase& z) : CCartBase(z) {}
};

}  // namespace OZOengine
