// Arithmetic of two images of any pixel types: every combiner on all 49 type pairs against a scalar
// reference written from the rules, the listed edge values, the checks, binary sources.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;

namespace {

// The largest finite float, held as a double because the reference keeps its limits and operands
// in double.
constexpr double kFltMax = 3.4028234663852886e38;
constexpr double kDblMax = 1.7976931348623157e308;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The order is relied on: the values index kOpNames, and the tests loop by number from ADD to MIN,
// so a new operation must go between those two and into the names.
enum Op { ADD, SUB, MUL, DIV, MAX, MIN };
const char* const kOpNames[] = {"add", "subtract", "multiply", "divide", "max", "min"};

// The seven type codes of the tables, in their order.
const int kTypes[] = {IMG_GREY8, IMG_GREY16, IMG_RGB24, IMG_UINT32, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX};

// Gives the row or column in the sum table. A type outside the seven, such as binary, gives -1,
// which must not reach the table.
int Column(int type) {
    for (int i = 0; i < 7; ++i)
        if (kTypes[i] == type) return i;
    return -1;
}

// ---- The reference, from the rule texts.

bool Unsigned(int type) { return type == IMG_GREY8 || type == IMG_GREY16 || type == IMG_RGB24 || type == IMG_UINT32; }
// Bits of one channel, so 24-bit colour answers 8. Floating types also fall through to 8, which
// means nothing there; callers ask Unsigned first.
int Bits(int type) { return type == IMG_GREY16 ? 16 : type == IMG_UINT32 ? 32 : 8; }
// For unsigned types 2^bits - 1, which a double holds exactly: 255, 65535 or 4294967295.
double Highest(int type) {
    if (Unsigned(type)) return std::ldexp(1.0, Bits(type)) - 1.0;
    return type == IMG_FLOAT ? kFltMax : kDblMax;
}
double Lowest(int type) { return Unsigned(type) ? 0.0 : -Highest(type); }

// Rounded to float by round-to-nearest: past the largest float plus half an ulp, infinite.
double RoundToFloat(double x) {
    if (std::isnan(x) || std::isinf(x)) return x;
    // The largest float is (2 - 2^-23) * 2^127 and half its last step is 2^-24 * 2^127, which
    // together make this bound. A value exactly on it is a tie that rounds to infinity, hence >=
    // in the test below. Testing first also keeps such values out of the cast, which is not
    // defined for numbers beyond float's range.
    const double halfUlpAbove = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    if (std::fabs(x) >= halfUlpAbove) return std::copysign(kInf, x);
    return double(float(x));
}

// An integer (as a double) truncated to a signed 64-bit value, then its low `bits` bits; no
// 64-bit value (NaN, infinite, beyond 2^63) gives 0.
double LowBitsOf(double x, int bits) {
    // The comparison is negated so that NaN, for which it is false, also ends here. -2^63 is let
    // through because a signed 64-bit value can hold it, while +2^63 cannot be held.
    if (!(std::fabs(x) < std::ldexp(1.0, 63)) && x != -std::ldexp(1.0, 63)) return 0.0;
    const double t = std::trunc(x);
    const double m = std::ldexp(1.0, bits);
    double r = std::fmod(t, m);  // exact
    // fmod keeps the sign of its first argument, so a negative remainder is moved up to its two's
    // complement pattern: -2 in 8 bits becomes 254.
    if (r < 0) r += m;
    return r == 0 ? 0.0 : r;  // an unsigned element has no -0
}

// The converted second b' of the sum and difference rules.
double Converted(int dest, int secondType, double b) {
    // For an integer destination the second is wrapped, not clamped: 300 becomes 44 in 8 bits. A
    // floating second is rounded down first, so -1.5 becomes -2 and then 254, where plain
    // truncation would have led to 255.
    if (Unsigned(dest)) {
        if (Unsigned(secondType)) return LowBitsOf(b, Bits(dest));
        return LowBitsOf(std::floor(b), Bits(dest));
    }
    // Floating destinations also lose the fraction of the second: 2.5 counts as 2. For float the
    // whole number is then rounded once more to what a float can hold.
    if (dest == IMG_FLOAT) return RoundToFloat(std::floor(b));
    return std::floor(b);
}

double StoreIn(int dest, double d) { return dest == IMG_FLOAT ? RoundToFloat(d) : d; }

// The sum or difference rule named in a cell.
std::string AdditiveCell(Op op, int first, int second, bool imaginary) {
    // Rows 8, 16, 24, 32, float, double, complex of the sum table.
    static const char* const sum[7][7] = {
        {"sat", "sat", "sat", "sat", "rd", "rd", "rd"},
        {"sat", "sat", "sat", "sat", "rd", "rd", "rd"},
        {"sat", "sat", "sat", "sat", "rd", "rd", "rd"},
        {"sat", "sat", "sat", "sat", "rd", "rd", "rd"},
        {"rd", "rd", "plain", "rd", "plain", "rd", "rd"},
        {"rd", "rd", "plain", "rd", "rd", "plain", "plain"},
        {"rd", "rd", "plain|rd", "rd", "rd", "plain", "rd"},
    };
    std::string rule = sum[Column(first)][Column(second)];
    // The one cell with two rules is complex with 24-bit. Its imaginary plane rounds the second
    // down, while its real plane adds plainly or subtracts by the grey rule. Float and double
    // minus 24-bit also switch to the grey rule; their sums stay plain.
    if (rule == "plain|rd") rule = imaginary ? "rd" : (op == SUB ? "grey" : "plain");
    else if (op == SUB && second == IMG_RGB24 && (first == IMG_FLOAT || first == IMG_DOUBLE)) rule = "grey";
    return rule;
}

// The expected element of destination type `first` for a plane of the first source (imaginary:
// the imaginary plane of a complex first source) and a real second element b of type `second`
// (24-bit: the grey level; complex: the real part).
double Expected(Op op, int first, int second, double a, double b, bool imaginary = false) {
    // A complex destination is worked out one plane at a time, each as a double.
    const int dest = first == IMG_COMPLEX ? IMG_DOUBLE : first;
    const double hi = Highest(dest), lo = Lowest(dest);
    // Only this pair multiplies and divides in single precision. Other floating pairs work in
    // double and are rounded at most once, on storing.
    const bool floatFloat = first == IMG_FLOAT && second == IMG_FLOAT;
    switch (op) {
    case ADD:
    case SUB: {
        const std::string rule = AdditiveCell(op, first, second, imaginary);
        if (rule == "sat") {
            // The wrapping comes before the clamp: 10 plus a 16-bit 300 is 10 + 44 = 54, not 255.
            // A difference that would fall below zero is 0, so 5 - 9 gives 0.
            const double bb = Converted(dest, second, b);
            return op == ADD ? std::min(a + bb, hi) : (bb <= a ? a - bb : 0.0);
        }
        if (rule == "rd") {
            const double bb = Converted(dest, second, b);
            if (op == ADD) {
                // NaN fails both comparisons and passes through as NaN, while infinities are
                // pulled to the highest or lowest finite value. For integer destinations the
                // second is already wrapped: 10 with -1.5 is 10 + 254, clamped to 255.
                const double d = a + bb;
                if (d >= hi) return hi;
                if (d < lo) return lo;
                return StoreIn(dest, d);
            }
            const double d = a - bb;
            // The comparison is this way round on purpose of the rule: NaN is not above lo, so a
            // NaN difference gives the lowest value, unlike the sum. For 16 bits, 100 minus -2.5
            // turns the second into 65533, the difference is negative, and the result is 0.
            if (d > lo) return d >= hi ? hi : StoreIn(dest, d);
            return lo;
        }
        if (rule == "grey") {
            const double d = dest == IMG_FLOAT ? double(float(a) - float(b)) : a - b;
            // A nonzero grey level must make the value strictly smaller, otherwise the result is
            // 0. In float 1e30 - 10 is still 1e30, so it gives 0, and so does an infinite or NaN
            // first. A zero grey level returns the first unchanged.
            return (b != 0 && !(d < a)) ? 0.0 : d;
        }
        // plain, in the destination's precision
        if (dest == IMG_FLOAT) return op == ADD ? double(float(a) + float(b)) : double(float(a) - float(b));
        return op == ADD ? a + b : a - b;
    }
    case MUL:
        if (!Unsigned(dest)) return floatFloat ? double(float(a) * float(b)) : StoreIn(dest, a * b);
        if (Unsigned(second)) {
            // The low bits of the exact product (doubles would round products beyond 2^53).
            const uint64_t product = uint64_t(a) * uint64_t(b);
            // Even the largest 32-bit product, 4294967295 squared, fits in 64 bits, so nothing is
            // lost before masking. In 8 bits 20 * 20 = 400 leaves 144.
            return double(Bits(dest) == 32 ? product & 0xffffffffu : product & ((uint64_t(1) << Bits(dest)) - 1));
        }
        if (first == IMG_RGB24 && second != IMG_FLOAT) {
            // The channel product: b truncated first.
            const double t = std::fabs(b) < std::ldexp(1.0, 63) ? std::trunc(b) : 0.0;
            // Going through a signed integer lets a negative factor wrap: 10 times -1.5 becomes 10
            // * -1 = -10, whose low byte is 246.
            return double((uint64_t(a) * uint64_t(int64_t(t))) & 0xffu);
        }
        // Here the fraction takes part in the product before the cut: 10 * 1.5 gives 15, where the
        // channel product above gives 10.
        return LowBitsOf(a * b, Bits(dest));
    case DIV:
        // Tested before anything else, so 0 / 0, -3 / 0 and division by -0.0 all give the
        // destination's highest value.
        if (b == 0) return hi;
        if (!Unsigned(dest)) return floatFloat ? double(float(a) / float(b)) : StoreIn(dest, a / b);
        if (Unsigned(second)) return std::trunc(a / b) + 0.0;
        // The quotient wraps instead of saturating: 200 / 0.5 = 400 gives 144 in 8 bits, and 200 /
        // -1 = -200 gives 56.
        return LowBitsOf(a / b, Bits(dest));
    case MAX:
    case MIN: {
        // The second wins only when strictly beyond the first. Equal values keep the first,
        // including the sign of its zero, and a NaN on either side also leaves the first.
        const double r = op == MAX ? (b > a ? b : a) : (b < a ? b : a);
        const bool sameType = first == second;
        // Clamped first, then cut to a whole number: 1000 gives 255 in 8 bits, -3 gives 0 and 12.9
        // gives 12.
        if (Unsigned(dest)) return r >= hi ? hi : r <= 0 ? 0.0 : std::trunc(r);
        if (sameType) return r;
        // Between different types a maximum is limited only at the top and a minimum only at the
        // bottom. An infinite double against an 8-bit 5 therefore gives the largest double, while
        // against another double it stays infinite.
        if (op == MAX && r >= hi) return hi;
        if (op == MIN && r < -hi) return -hi;
        return StoreIn(dest, r);
    }
    }
    return kNaN;
}

// The complex order and the complex-complex rules.
bool Greater(double r1, double i1, double r2, double i2) {
    // Absolute parts are summed first, so -4 beats 3. (3, 0) beats (0, 3) on the real part after a
    // tie at 3, and (0, 2) beats (0, -2) on the imaginary part. With NaN in either number the
    // answer is false.
    const double m1 = std::fabs(r1) + std::fabs(i1), m2 = std::fabs(r2) + std::fabs(i2);
    return m1 > m2 || (m1 == m2 && (r1 > r2 || (r1 == r2 && i1 > i2)));
}

// Returns both parts through re and im. Sums and differences use the real-number rule on each
// plane separately; the other operations need all four parts at once.
void ExpectedComplex(Op op, double r1, double i1, double r2, double i2, double& re, double& im) {
    switch (op) {
    case ADD:
    case SUB:
        re = Expected(op, IMG_COMPLEX, IMG_COMPLEX, r1, r2);
        im = Expected(op, IMG_COMPLEX, IMG_COMPLEX, i1, i2);
        return;
    case MUL:
        re = r1 * r2 - i1 * i2;
        im = r1 * i2 + i1 * r2;
        return;
    case DIV: {
        // Division by way of the conjugate: q is the squared magnitude of the divisor, and m and p
        // are the parts of the numerator times the conjugate.
        const double q = r2 * r2 + i2 * i2;
        const double m = r1 * r2 + i1 * i2, p = i1 * r2 - r1 * i2;
        // Stands in for x / 0: zero gives 1, a negative value the lowest double, anything else the
        // highest. (3, 4) by (0, 0) has m = p = 0 and so gives (1, 1). NaN is neither zero nor
        // negative and gives the highest.
        auto zero = [](double x) { return x == 0 ? 1.0 : x < 0 ? -kDblMax : kDblMax; };
        re = q != 0 ? m / q : zero(m);
        im = q != 0 ? p / q : zero(p);
        return;
    }
    case MAX:
    case MIN: {
        // Strict in both directions, so when neither number is greater the second is taken, the
        // opposite of the rule for real elements.
        const bool keep = op == MAX ? Greater(r1, i1, r2, i2) : Greater(r2, i2, r1, i1);
        re = keep ? r1 : r2;
        im = keep ? i1 : i2;
        return;
    }
    }
}

// ---- Values at the rules' edges, per type.

std::vector<double> EdgeValues(int type) {
    switch (type) {
    case IMG_GREY8: return {0, 1, 10, 128, 200, 255};
    case IMG_RGB24: return {0, 7, 10, 255};
    case IMG_GREY16: return {0, 3, 300, 40000, 65535};
    // The largest value multiplied by itself passes 2^53, where a reference in doubles would no
    // longer be exact.
    case IMG_UINT32: return {0, 7, 300, 70000, 4294967295.0};
    case IMG_FLOAT:
        // The negative halves tell rounding down from truncation: -1.5 becomes -2 one way and -1
        // the other. Both zeros are listed because results are compared with their sign.
        return {0.0, -0.0, 0.5, 1.5, -1.5, 2.5, -2.5, 300.7, 1e30, -1e30, kFltMax, -kFltMax, kInf, -kInf, kNaN};
    default:
        // 5e9 is beyond 32 bits but within 64, 1e19 is beyond 2^63 and so has no low bits to take,
        // and 1e300 is too large for a float.
        return {0.0, -0.0, 0.5, 1.5, -1.5, 2.5, 300.7, 5e9, 1e19, 1e30, 1e300, kDblMax, -kDblMax, kInf, -kInf, kNaN};
    }
}

// A width x 1 image of the type with the given elements in every plane (24-bit: equal channels,
// so the grey level is the element; complex: the element in the real plane, `imaginary` in the other).
std::unique_ptr<OZO_Image> ImageOf(int type, const std::vector<double>& v, const std::vector<double>& imaginary = {}) {
    // For integer types the values must lie in the type's range, since converting others from
    // double is undefined. A given imaginary list needs one entry for each value.
    const int w = int(v.size());
    switch (type) {
    case IMG_GREY8:
    case IMG_BINARY: {
        std::vector<uint8_t> e(v.begin(), v.end());
        return MakeImage<uint8_t>(type, w, 1, e);
    }
    case IMG_RGB24: {
        std::vector<uint8_t> e;
        // Colour is stored plane after plane, so plane p starts at p * w.
        for (int p = 0; p < 3; ++p) e.insert(e.end(), v.begin(), v.end());
        return MakeImage<uint8_t>(type, w, 1, e);
    }
    case IMG_GREY16: return MakeImage<uint16_t>(type, w, 1, std::vector<uint16_t>(v.begin(), v.end()));
    case IMG_UINT32: return MakeImage<uint32_t>(type, w, 1, std::vector<uint32_t>(v.begin(), v.end()));
    case IMG_FLOAT: {
        std::vector<float> e;
        for (double x : v) e.push_back(float(RoundToFloat(x)));
        return MakeImage<float>(type, w, 1, e);
    }
    case IMG_DOUBLE: return MakeImage<double>(type, w, 1, v);
    default: {
        std::vector<double> e = v;
        // When none is given the imaginary part is still nonzero. A combiner that let it leak into
        // a real result would then miss the expected value.
        for (int i = 0; i < w; ++i) e.push_back(imaginary.empty() ? 7.25 : imaginary[size_t(i)]);
        return MakeImage<double>(type, w, 1, e);
    }
    }
}

// Every element of every plane, as doubles.
std::vector<double> Doubles(const OZO_Image& image) {
    // Each of these element types converts to double without loss, so comparing doubles is as
    // strict as comparing elements. Planes follow each other: for n pixels, plane p starts at p *
    // n.
    switch (image.TypeCode()) {
    case IMG_GREY16: { auto e = ElementsOf<uint16_t>(image); return {e.begin(), e.end()}; }
    case IMG_UINT32: { auto e = ElementsOf<uint32_t>(image); return {e.begin(), e.end()}; }
    case IMG_FLOAT: { auto e = ElementsOf<float>(image); return {e.begin(), e.end()}; }
    case IMG_DOUBLE:
    case IMG_COMPLEX:
    case IMG_SPECTRUM: return ElementsOf<double>(image);
    default: { auto e = ElementsOf<uint8_t>(image); return {e.begin(), e.end()}; }
    }
}

bool Same(double got, double want) {
    if (std::isnan(want)) return std::isnan(got);
    return got == want && std::signbit(got) == std::signbit(want);
}

// The combiners are called on the first source and get the destination last, unlike AddImages and
// MultiplyImages, which are called on the destination.
int Call(Op op, const OZO_Image& first, const OZO_Image* second, OZO_Image* destination) {
    switch (op) {
    case ADD: return first.MixedTypeAdd(second, destination);
    case SUB: return first.MixedTypeSubtract(second, destination);
    case MUL: return first.MixedTypeMultiply(second, destination);
    case DIV: return first.MixedTypeDivide(second, destination);
    case MAX: return first.MixedTypeMax(second, destination);
    case MIN: return first.MixedTypeMin(second, destination);
    }
    return -1;
}

// Takes the type of the first source, because the result has that type whatever the second is.
std::unique_ptr<OZO_Image> Blank(const OZO_Image& like) {
    return std::unique_ptr<OZO_Image>(CreateImageOfType(like.width, like.height, like.TypeCode()));
}

}  // namespace

// Builds one image pair for each operation and type pair, 294 in all, and compares each element
// with the scalar reference. Status and values are only expected, not asserted, so one wrong cell
// does not hide the others.
TEST(MixedTypeArithmetic, EveryCombinerOnEveryTypePairFollowsItsCellsRule) {
    for (int op = ADD; op <= MIN; ++op) {
        for (int first : kTypes) {
            for (int second : kTypes) {
                // Every edge value of the first against every edge value of the second.
                std::vector<double> as, bs, ai;
                // The two lists are crossed into one row of pixels: float with double gives 15 *
                // 16 = 240 of them.
                for (double a : EdgeValues(first))
                    for (double b : EdgeValues(second)) {
                        // Rounded just as ImageOf stores it, so that the reference works from the
                        // stored value: 300.7 has no exact float.
                        as.push_back(first == IMG_FLOAT ? RoundToFloat(a) : a);
                        bs.push_back(second == IMG_FLOAT ? RoundToFloat(b) : b);
                        // Makes the imaginary plane differ from the real one, so swapped planes
                        // would show.
                        ai.push_back(first == IMG_COMPLEX ? -a / 2 : 0.0);
                    }
                // Colour first sources: different elements in each plane.
                std::unique_ptr<OZO_Image> a = ImageOf(first, as, ai);
                if (first == IMG_RGB24) {
                    uint8_t* px = a->store->Pin();
                    // Only the middle plane is inverted, 10 becoming 245; the outer two keep the
                    // listed values. A combiner that read the wrong plane would give other results
                    // there.
                    for (size_t i = 0; i < as.size(); ++i) px[as.size() + i] = uint8_t(255 - uint8_t(as[i]));
                    a->store->Unpin();
                }
                // Read back after the plane was changed, so the reference sees what each plane
                // really holds.
                const std::vector<double> av = Doubles(*a);
                std::unique_ptr<OZO_Image> b = ImageOf(second, bs, std::vector<double>(bs.size(), 3.0));
                std::unique_ptr<OZO_Image> out = Blank(*a);
                EXPECT_EQ(Call(Op(op), *a, b.get(), out.get()), 0);
                const std::vector<double> got = Doubles(*out);
                const size_t n = as.size();
                for (size_t i = 0; i < n; ++i) {
                    std::vector<double> want;
                    if (first == IMG_COMPLEX && second == IMG_COMPLEX) {
                        double re, im;
                        // The 3.0 must match the imaginary part given to the second image above.
                        ExpectedComplex(Op(op), av[i], av[n + i], bs[i], 3.0, re, im);
                        want = {re, im};
                    } else if (first == IMG_COMPLEX && (op == MAX || op == MIN)) {
                        double re, im;
                        // For the ordering a real second counts as a complex number with imaginary
                        // part 0, and the winner supplies both parts.
                        ExpectedComplex(Op(op), av[i], av[n + i], bs[i], 0.0, re, im);
                        want = {re, im};
                    } else if (first == IMG_COMPLEX) {
                        // In the other operations the same real second is applied to each plane on
                        // its own, so adding 2.5 to (1, 1) gives (3.5, 3.5). The last argument
                        // picks the imaginary rule where the table has two.
                        want = {Expected(Op(op), first, second, av[i], bs[i]), Expected(Op(op), first, second, av[n + i], bs[i], true)};
                    } else if (first == IMG_RGB24) {
                        // Plane by plane against a colour second source (equal channels), else the grey level.
                        for (int p = 0; p < 3; ++p) want.push_back(Expected(Op(op), first, second, av[p * n + i], bs[i]));
                    } else {
                        want = {Expected(Op(op), first, second, av[i], bs[i])};
                    }
                    for (size_t p = 0; p < want.size(); ++p)
                        EXPECT_TRUE(Same(got[p * n + i], want[p]))
                            << kOpNames[op] << " type " << first << " with " << second << ": a " << av[p * n + i] << " b " << bs[i]
                            << " plane " << p << " gives " << got[p * n + i] << ", the rule " << want[p];
                }
            }
        }
    }
}

namespace {

// One element of `first` (op) one element of `second`; the destination's elements.
std::vector<double> One(Op op, int first, std::vector<double> a, int second, std::vector<double> b) {
    // A second entry in a or b is the imaginary part. For 24-bit the single value fills all three
    // planes, so the result has three elements.
    auto x = ImageOf(first, {a[0]}, a.size() > 1 ? std::vector<double>{a[1]} : std::vector<double>{});
    auto y = ImageOf(second, {b[0]}, b.size() > 1 ? std::vector<double>{b[1]} : std::vector<double>{});
    auto out = Blank(*x);
    EXPECT_EQ(Call(op, *x, y.get(), out.get()), 0);
    return Doubles(*out);
}

}  // namespace

// The expected values are literals and do not pass through Expected, so a mistake shared by the
// engine and the reference can still be caught here.
TEST(MixedTypeArithmetic, TheListedEdgeValues) {
    struct Case {
        Op op;
        int first;
        std::vector<double> a;
        int second;
        std::vector<double> b;
        std::vector<double> want;
    };
    // A rule may apply to both planes: for complex with complex, (1.5, 2.5) + (0.5, 0.7) stays
    // (1.5, 2.5), because both added parts round down to 0.
    const Case cases[] = {
        // sums into 8 bits: only the low byte of a wider second counts; floats round down first
        {ADD, IMG_GREY8, {200}, IMG_GREY8, {100}, {255}},
        {ADD, IMG_GREY8, {10}, IMG_GREY16, {300}, {54}},
        {ADD, IMG_GREY8, {10}, IMG_FLOAT, {300.7}, {54}},
        {ADD, IMG_GREY8, {10}, IMG_FLOAT, {-1.5}, {255}},
        {SUB, IMG_GREY8, {5}, IMG_GREY8, {9}, {0}},
        {SUB, IMG_GREY16, {100}, IMG_FLOAT, {2.5}, {98}},
        {SUB, IMG_GREY16, {100}, IMG_FLOAT, {-2.5}, {0}},
        // rounding down also into floating destinations
        {ADD, IMG_DOUBLE, {1.0}, IMG_FLOAT, {2.5}, {3.0}},
        {ADD, IMG_DOUBLE, {1.0}, IMG_DOUBLE, {2.5}, {3.5}},
        {ADD, IMG_COMPLEX, {1.5, 2.5}, IMG_COMPLEX, {0.5, 0.7}, {1.5, 2.5}},
        {ADD, IMG_COMPLEX, {1, 1}, IMG_DOUBLE, {2.5}, {3.5, 3.5}},
        {SUB, IMG_FLOAT, {1e30}, IMG_RGB24, {10}, {0}},
        // products
        {MUL, IMG_GREY8, {20}, IMG_GREY8, {20}, {144}},
        {MUL, IMG_GREY8, {10}, IMG_DOUBLE, {1.5}, {15}},
        {MUL, IMG_RGB24, {10}, IMG_DOUBLE, {1.5}, {10, 10, 10}},
        {MUL, IMG_GREY8, {10}, IMG_FLOAT, {1.5}, {15}},
        {MUL, IMG_RGB24, {10}, IMG_FLOAT, {1.5}, {15, 15, 15}},
        // quotients; by zero the destination's highest, whatever the dividend
        {DIV, IMG_GREY8, {7}, IMG_GREY8, {2}, {3}},
        {DIV, IMG_GREY8, {0}, IMG_GREY8, {0}, {255}},
        {DIV, IMG_GREY16, {9}, IMG_GREY8, {0}, {65535}},
        {DIV, IMG_UINT32, {0}, IMG_DOUBLE, {0}, {4294967295.0}},
        {DIV, IMG_FLOAT, {-3}, IMG_GREY8, {0}, {3.4028234663852886e38}},
        {DIV, IMG_DOUBLE, {0}, IMG_FLOAT, {-0.0}, {1.7976931348623157e308}},
        {DIV, IMG_GREY8, {200}, IMG_FLOAT, {0.5}, {144}},
        {DIV, IMG_GREY8, {200}, IMG_FLOAT, {-1}, {56}},
        {DIV, IMG_COMPLEX, {3, 4}, IMG_COMPLEX, {0, 0}, {1, 1}},
        {DIV, IMG_COMPLEX, {3, 4}, IMG_DOUBLE, {0}, {1.7976931348623157e308, 1.7976931348623157e308}},
        // maximum and minimum
        {MAX, IMG_GREY8, {100}, IMG_GREY16, {1000}, {255}},
        {MIN, IMG_GREY16, {100}, IMG_FLOAT, {-3}, {0}},
        {MAX, IMG_GREY8, {10}, IMG_FLOAT, {12.9}, {12}},
        {MAX, IMG_DOUBLE, {kInf}, IMG_GREY8, {5}, {1.7976931348623157e308}},
        {MAX, IMG_DOUBLE, {kInf}, IMG_DOUBLE, {5}, {kInf}},
        // the complex order: the sum of absolute parts, then the real part
        {MAX, IMG_COMPLEX, {3, 0}, IMG_DOUBLE, {-4}, {-4, 0}},
        {MAX, IMG_COMPLEX, {0, 3}, IMG_DOUBLE, {3}, {3, 0}},
        {MIN, IMG_COMPLEX, {0, 3}, IMG_DOUBLE, {3}, {0, 3}},
        {MAX, IMG_COMPLEX, {0, 2}, IMG_COMPLEX, {0, -2}, {0, 2}},
    };
    for (const Case& c : cases) {
        // Plain vector equality, under which a NaN would never match and the two zeros would; no
        // case here expects NaN.
        EXPECT_EQ(One(c.op, c.first, c.a, c.second, c.b), c.want)
            << kOpNames[c.op] << " type " << c.first << " " << c.a[0] << " with type " << c.second << " " << c.b[0];
    }
}

TEST(MixedTypeArithmetic, ColourSourcesCombinePlaneByPlaneOrByTheirGreyLevel) {
    // 24-bit with 24-bit: red with red, green with green, blue with blue.
    auto x = MakeImage<uint8_t>(IMG_RGB24, 2, 1, {10, 20, 30, 40, 50, 60});
    auto y = MakeImage<uint8_t>(IMG_RGB24, 2, 1, {1, 2, 3, 4, 250, 6});
    auto out = Blank(*x);
    EXPECT_EQ(x->MixedTypeAdd(y.get(), out.get()), 0);
    // Elements are listed plane by plane, so the fifth is the blue of the first pixel: 50 + 250 =
    // 300, limited to 255.
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{11, 22, 33, 44, 255, 66}));
    // 24-bit with 8-bit: every plane against the same 8-bit image.
    auto g = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {5, 7});
    EXPECT_EQ(x->MixedTypeSubtract(g.get(), out.get()), 0);
    // 5 and 7 are taken from the first and second pixel of each plane in turn.
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{5, 13, 25, 33, 45, 53}));
    // 8-bit with 24-bit: the second's grey level, as the image reports it.
    std::vector<uint8_t> grey(2);
    // Asks the image itself for one grey byte per pixel, so this check does not depend on
    // particular colour weights.
    y->ComputeLuminance(grey.data());
    auto e = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {100, 100});
    auto out8 = Blank(*e);
    EXPECT_EQ(e->MixedTypeAdd(y.get(), out8.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out8), (std::vector<uint8_t>{uint8_t(100 + grey[0]), uint8_t(std::min(255, 100 + grey[1]))}));
}

TEST(MixedTypeArithmetic, OneImageAsBothSources) {
    auto g = MakeImage<uint8_t>(IMG_GREY8, 3, 1, {3, 100, 200});
    auto out = Blank(*g);
    EXPECT_EQ(g->MixedTypeAdd(g.get(), out.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{6, 200, 255}));
    auto z = MakeImage<double>(IMG_COMPLEX, 1, 1, {1.5, 2.5});
    auto zOut = Blank(*z);
    EXPECT_EQ(z->MixedTypeAdd(z.get(), zOut.get()), 0);
    // The second is rounded down even when it is the same image: 1.5 + 1 = 2.5 and 2.5 + 2 = 4.5.
    EXPECT_EQ(ElementsOf<double>(*zOut), (std::vector<double>{2.5, 4.5}));
    // The square under the product rule of the type: 200 * 200 = 40000, low byte 64.
    auto square = Blank(*g);
    EXPECT_EQ(square->MultiplyImages(g.get(), g.get()), 0);
    // Products wrap where sums saturate: 100 * 100 = 10000 leaves 16 in the low byte.
    EXPECT_EQ(ElementsOf<uint8_t>(*square), (std::vector<uint8_t>{9, 16, 64}));
    auto zSquare = Blank(*z);
    EXPECT_EQ(zSquare->MultiplyImages(z.get(), z.get()), 0);
    EXPECT_EQ(ElementsOf<double>(*zSquare), (std::vector<double>{1.5 * 1.5 - 2.5 * 2.5, 2 * 1.5 * 2.5}));
}

TEST(MixedTypeArithmetic, AddImagesAndMultiplyImagesCheckBothSourcesBeforeTouchingAnything) {
    auto destination = MakeImage<uint16_t>(IMG_GREY16, 3, 2, {1, 2, 3, 4, 5, 6});
    auto good = MakeImage<uint16_t>(IMG_GREY16, 3, 2, {1, 1, 1, 1, 1, 1});
    // Wrong in width and also in type. As the first source it must still answer the width code,
    // which shows that sizes are checked before the type.
    auto wide = std::unique_ptr<OZO_Image>(CreateImageOfType(4, 2, IMG_FLOAT));
    auto high = std::unique_ptr<OZO_Image>(CreateImageOfType(3, 3, IMG_GREY8));
    auto otherType = std::unique_ptr<OZO_Image>(CreateImageOfType(3, 2, IMG_DOUBLE));
    struct Case {
        const OZO_Image* first;
        const OZO_Image* second;
        int status;
    };
    const Case cases[] = {
        {nullptr, good.get(), ST_NO_SOURCE},
        {wide.get(), nullptr, ST_WIDTH_DIFFERS},  // the first source is checked first
        {high.get(), good.get(), ST_HEIGHT_DIFFERS},
        {good.get(), nullptr, ST_NO_SOURCE},
        {good.get(), wide.get(), ST_WIDTH_DIFFERS},
        {good.get(), high.get(), ST_HEIGHT_DIFFERS},
        // a first source of another type than the destination would be written past its end
        {otherType.get(), good.get(), ST_TYPE_DIFFERS},
    };
    // Planted so that the refused calls can be seen to keep the cache along with the pixels, and
    // the successful one to drop it.
    destination->cache.cachedMax = PixelValue::Real(6);
    for (const Case& c : cases) {
        EXPECT_EQ(destination->AddImages(c.first, c.second), c.status);
        EXPECT_EQ(destination->MultiplyImages(c.first, c.second), c.status);
    }
    EXPECT_EQ(ElementsOf<uint16_t>(*destination), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(destination->cache.cachedMax.IsUnset());
    // The second source's type is not compared; the result's caches are dropped.
    EXPECT_EQ(destination->AddImages(good.get(), otherType.get()), 0);
    EXPECT_TRUE(destination->cache.cachedMax.IsUnset());
    // Covers the refused calls as well as the successful one, since all of them ran on these
    // images.
    EXPECT_EQ(destination->store->PinCount(), 0);
    EXPECT_EQ(good->store->PinCount(), 0);
    EXPECT_EQ(otherType->store->PinCount(), 0);
}

TEST(MixedTypeArithmetic, ABinarySecondSourceIsItsBytesAsAnEightBitImage) {
    const std::vector<uint8_t> bits = {0, 1, 1, 0};
    for (int first : kTypes) {
        // Values that fit each of the seven types; the second list matters only for complex.
        std::vector<double> values = {0, 3, 250, 255};
        auto a = ImageOf(first, values, {1, -2, 3, -4});
        // The same bytes under two type codes, so the type code is the only difference between the
        // two calls. Its zeros also take the division through its divide-by-zero answer.
        auto binary = MakeImage<uint8_t>(IMG_BINARY, 4, 1, bits);
        auto grey = MakeImage<uint8_t>(IMG_GREY8, 4, 1, bits);
        for (int op = ADD; op <= MIN; ++op) {
            auto viaBinary = Blank(*a);
            auto viaGrey = Blank(*a);
            EXPECT_EQ(Call(Op(op), *a, binary.get(), viaBinary.get()), 0);
            EXPECT_EQ(Call(Op(op), *a, grey.get(), viaGrey.get()), 0);
            EXPECT_EQ(ElementsOf<uint8_t>(*viaBinary), ElementsOf<uint8_t>(*viaGrey)) << kOpNames[op] << " type " << first;
        }
        auto viaBinary = Blank(*a);
        auto viaGrey = Blank(*a);
        EXPECT_EQ(viaBinary->AddImages(a.get(), binary.get()), 0);
        EXPECT_EQ(viaGrey->AddImages(a.get(), grey.get()), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*viaBinary), ElementsOf<uint8_t>(*viaGrey));
        // Reuses the images that hold the sums, so the product has to overwrite them completely.
        EXPECT_EQ(viaBinary->MultiplyImages(a.get(), binary.get()), 0);
        EXPECT_EQ(viaGrey->MultiplyImages(a.get(), grey.get()), 0);
        EXPECT_EQ(ElementsOf<uint8_t>(*viaBinary), ElementsOf<uint8_t>(*viaGrey));
    }
}

TEST(MixedTypeArithmetic, ABinaryFirstSourceGivesSevenAndLeavesTheDestination) {
    auto binary = MakeImage<uint8_t>(IMG_BINARY, 3, 1, {0, 1, 1});
    auto second = MakeImage<uint8_t>(IMG_GREY8, 3, 1, {4, 5, 6});
    // Values that no binary result would contain, so any write to the destination would show.
    auto destination = MakeImage<uint8_t>(IMG_BINARY, 3, 1, {9, 8, 7});
    for (int op = ADD; op <= MIN; ++op) {
        EXPECT_EQ(Call(Op(op), *binary, second.get(), destination.get()), ST_NOT_FOR_TYPE);
    }
    EXPECT_EQ(destination->AddImages(binary.get(), second.get()), ST_NOT_FOR_TYPE);
    EXPECT_EQ(destination->MultiplyImages(binary.get(), second.get()), ST_NOT_FOR_TYPE);
    // Sizes are reported first.
    auto narrow = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {4, 5});
    // This pair has both a binary first source and a width mismatch, and the width answer must
    // win.
    EXPECT_EQ(destination->AddImages(binary.get(), narrow.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(binary->store->PinCount(), 0);
    EXPECT_EQ(destination->store->PinCount(), 0);
}
