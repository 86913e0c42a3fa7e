// Arithmetic of an image with a value, power, inversion and logic: the element rules per type and
// value kind at their edges, in place, the checks, and the logic against a plain bitwise loop.
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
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

// The largest finite float, written as a double. Results are widened to double before they are
// compared, and that step is exact, so the fill for a zero divisor can be tested for equality.
constexpr double kFltMax = 3.4028234663852886e38;
constexpr double kDblMax = 1.7976931348623157e308;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using ValueOp = std::function<int(OZO_Image&, const OZO_Image*, const PixelValue&)>;

// The value divided by the pixels, with the arguments of the other operations.
int ValueByImage(OZO_Image& destination, const OZO_Image* source, const PixelValue& value) {
    // The member takes the value first. Swapping the arguments here gives it the ValueOp
    // signature, so it can stand in the same tables as the member pointers.
    return destination.DivideValueByImage(value, source);
}

// Same width, height and type as the given image, so an operation from one to the other passes the
// size and type checks. The caller owns the result.
std::unique_ptr<OZO_Image> Blank(const OZO_Image& like) {
    return std::unique_ptr<OZO_Image>(CreateImageOfType(like.width, like.height, like.TypeCode()));
}

// Elements of any type as doubles, every plane.
std::vector<double> Doubles(const OZO_Image& image) {
    // Each of these element types fits a double exactly, so one comparison serves them all. The
    // default branch reads bytes, which covers binary, 8-bit and RGB images; complex and spectrum
    // images already hold doubles.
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

// The width is that of one plane while the vector holds all planes one after another: an RGB image
// of width 1 takes three numbers. Converting a double outside the range of an integer type is
// undefined, so callers must pass numbers that fit.
std::unique_ptr<OZO_Image> ImageOf(int type, int width, const std::vector<double>& v) {
    switch (type) {
    case IMG_GREY16: return MakeImage<uint16_t>(type, width, 1, std::vector<uint16_t>(v.begin(), v.end()));
    case IMG_UINT32: return MakeImage<uint32_t>(type, width, 1, std::vector<uint32_t>(v.begin(), v.end()));
    case IMG_FLOAT: return MakeImage<float>(type, width, 1, std::vector<float>(v.begin(), v.end()));
    case IMG_DOUBLE:
    case IMG_COMPLEX:
    case IMG_SPECTRUM: return MakeImage<double>(type, width, 1, v);
    default: return MakeImage<uint8_t>(type, width, 1, std::vector<uint8_t>(v.begin(), v.end()));
    }
}

// Stricter than comparing the vectors with ==, which would call 0.0 and -0.0 equal and a NaN
// unequal to itself.
bool SameElements(const std::vector<double>& got, const std::vector<double>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i) {
        // Where a NaN is wanted, any NaN will do. Elsewhere both the value and the sign bit must
        // match, so -0.0 is not accepted for 0.0; a NaN that was not wanted fails because it
        // differs from every number.
        if (std::isnan(want[i]) ? !std::isnan(got[i]) : (got[i] != want[i] || std::signbit(got[i]) != std::signbit(want[i])))
            return false;
    }
    return true;
}

// Six decimals are printed, so two lists that differ by less can look alike in a failure message.
std::string Show(const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += std::to_string(x) + " ";
    return s;
}

}  // namespace

// Each row runs twice against the same expected elements: into a separate image, then onto its own
// source.
TEST(ValueArithmetic, ElementRulesByOperationTypeAndValueKind) {
    struct Case {
        const char* what;
        // Called with the destination first. For a member pointer, std::function uses that
        // argument as the object.
        ValueOp op;
        int type;
        std::vector<double> pixels;  // every plane; the image is as wide as one plane
        // The kind need not match the image. A double image takes 1 from the complex 1 + 2i, 3
        // from the triple 1, 2, 6 and 0 from an unset value, whatever numbers the unset one holds.
        PixelValue value;
        // Plane by plane, like the pixels. In the row that adds rgb per channel, the pixels 1 and
        // 250 become 11 and 255 in the first plane, 21 and 255 in the second, 31 and 255 in the
        // third.
        std::vector<double> want;
    };
    // Three different channels, so a swapped plane would show. On a grey image the same value
    // counts as 20.
    const PixelValue rgb = PixelValue::Rgb(10, 20, 30);
    // Worked numbers for the wrapping rows: 200 x 2 = 400, less 256 is 144; 200 x -1 = -200, plus
    // 256 is 56; 40000 x 2 = 80000, less 65536 is 14464; 100 / -2 = -50, plus 256 is 206. An rgb
    // value is first limited to channel bytes, so 2 x 300 is 2 x 255 = 510, which wraps to 254,
    // and the channel -1 counts as 0. In the complex maximum with 1, the pixel 0 + 2i stays
    // although its real part is smaller, while -1 gives way to the value.
    const Case cases[] = {
        // saturation and the value brought to the type
        {"8-bit add 10", &OZO_Image::AddValue, IMG_GREY8, {250, 10}, PixelValue::Real(10), {255, 20}},
        {"8-bit subtract 20", &OZO_Image::SubtractValue, IMG_GREY8, {250, 10}, PixelValue::Real(20), {230, 0}},
        {"8-bit add -5 is add 0", &OZO_Image::AddValue, IMG_GREY8, {250, 10}, PixelValue::Real(-5), {250, 10}},
        {"8-bit add 300 is add 255", &OZO_Image::AddValue, IMG_GREY8, {250, 10}, PixelValue::Real(300), {255, 255}},
        {"8-bit add NaN is add 0", &OZO_Image::AddValue, IMG_GREY8, {250, 10}, PixelValue::Real(kNaN), {250, 10}},
        {"8-bit subtract 255 empties", &OZO_Image::SubtractValue, IMG_GREY8, {250, 10}, PixelValue::Real(1e9), {0, 0}},
        {"binary add 5", &OZO_Image::AddValue, IMG_BINARY, {0, 1}, PixelValue::Real(5), {5, 6}},
        {"16-bit add", &OZO_Image::AddValue, IMG_GREY16, {65000, 7}, PixelValue::Real(600.9), {65535, 607}},
        {"32-bit subtract", &OZO_Image::SubtractValue, IMG_UINT32, {4294967295.0, 7}, PixelValue::Real(8), {4294967287.0, 0}},
        // value kinds
        {"8-bit add the grey of rgb", &OZO_Image::AddValue, IMG_GREY8, {0, 1}, rgb, {20, 21}},
        {"RGB add rgb per channel", &OZO_Image::AddValue, IMG_RGB24, {1, 250, 1, 250, 1, 250}, rgb, {11, 255, 21, 255, 31, 255}},
        {"RGB add a real clamps", &OZO_Image::AddValue, IMG_RGB24, {1, 2, 3, 4, 5, 6}, PixelValue::Real(-3), {1, 2, 3, 4, 5, 6}},
        {"double add complex is its real part", &OZO_Image::AddValue, IMG_DOUBLE, {0.5}, PixelValue::Complex(1, 2), {1.5}},
        {"complex add complex", &OZO_Image::AddValue, IMG_COMPLEX, {0.5, 0.25}, PixelValue::Complex(1, 2), {1.5, 2.25}},
        {"double add triple is the mean", &OZO_Image::AddValue, IMG_DOUBLE, {0}, PixelValue::Triple(1, 2, 6), {3}},
        {"double add unset is 0", &OZO_Image::AddValue, IMG_DOUBLE, {0.5}, PixelValue{4, 4, 4, VALUE_UNSET}, {0.5}},
        {"float add rounds the value to float", &OZO_Image::AddValue, IMG_FLOAT, {1}, PixelValue::Real(0.1), {double(1.0f + 0.1f)}},
        {"float subtract", &OZO_Image::SubtractValue, IMG_FLOAT, {1}, PixelValue::Real(0.1), {double(1.0f + -0.1f)}},
        {"complex subtract", &OZO_Image::SubtractValue, IMG_COMPLEX, {1, 1}, PixelValue::Complex(0.5, 2), {0.5, -1}},
        // wrapping products, not brought to the type
        {"8-bit 200 x 2", &OZO_Image::MultiplyByValue, IMG_GREY8, {200, 3}, PixelValue::Real(2), {144, 6}},
        {"8-bit x 0.5", &OZO_Image::MultiplyByValue, IMG_GREY8, {200, 3}, PixelValue::Real(0.5), {100, 1}},
        {"8-bit x -1", &OZO_Image::MultiplyByValue, IMG_GREY8, {200, 3}, PixelValue::Real(-1), {56, 253}},
        {"16-bit 40000 x 2", &OZO_Image::MultiplyByValue, IMG_GREY16, {40000}, PixelValue::Real(2), {14464}},
        {"8-bit x NaN or infinity stores 0", &OZO_Image::MultiplyByValue, IMG_GREY8, {3}, PixelValue::Real(kInf), {0}},
        {"32-bit x 1e300 stores 0", &OZO_Image::MultiplyByValue, IMG_UINT32, {3}, PixelValue::Real(1e300), {0}},
        {"RGB x rgb per channel byte", &OZO_Image::MultiplyByValue, IMG_RGB24, {2, 2, 2}, PixelValue::Rgb(3, 300, -1), {6, 254, 0}},
        {"RGB x a real", &OZO_Image::MultiplyByValue, IMG_RGB24, {2, 3, 4}, PixelValue::Real(-1), {254, 253, 252}},
        {"float x 1e300 is infinite", &OZO_Image::MultiplyByValue, IMG_FLOAT, {2, -2}, PixelValue::Real(1e300), {kInf, -kInf}},
        {"complex x complex", &OZO_Image::MultiplyByValue, IMG_COMPLEX, {1, 2}, PixelValue::Complex(3, 4), {-5, 10}},
        // division: a zero divisor fills with the type's largest
        {"8-bit / 0", &OZO_Image::DivideByValue, IMG_GREY8, {7, 0}, PixelValue::Real(0), {255, 255}},
        {"8-bit / 0.5 divides by 0", &OZO_Image::DivideByValue, IMG_GREY8, {7, 0}, PixelValue::Real(0.5), {255, 255}},
        {"16-bit / 0", &OZO_Image::DivideByValue, IMG_GREY16, {7}, PixelValue::Real(0), {65535}},
        {"32-bit / 0", &OZO_Image::DivideByValue, IMG_UINT32, {7}, PixelValue::Real(0), {4294967295.0}},
        {"32-bit / 2", &OZO_Image::DivideByValue, IMG_UINT32, {7}, PixelValue::Real(2.9), {3}},
        {"float / 0", &OZO_Image::DivideByValue, IMG_FLOAT, {-7}, PixelValue::Real(0), {kFltMax}},
        {"float / 1e-50 divides by 0", &OZO_Image::DivideByValue, IMG_FLOAT, {-7}, PixelValue::Real(1e-50), {kFltMax}},
        {"double / 0", &OZO_Image::DivideByValue, IMG_DOUBLE, {-7}, PixelValue::Real(-0.0), {kDblMax}},
        {"double / 4", &OZO_Image::DivideByValue, IMG_DOUBLE, {-7}, PixelValue::Real(4), {-1.75}},
        {"RGB / -2 wraps", &OZO_Image::DivideByValue, IMG_RGB24, {100, 100, 100}, PixelValue::Real(-2), {206, 206, 206}},
        {"RGB / rgb, a zero channel fills", &OZO_Image::DivideByValue, IMG_RGB24, {100, 100, 100}, PixelValue::Rgb(0, 3, 1000), {255, 33, 0}},
        {"complex / 0 is 1 + 1i", &OZO_Image::DivideByValue, IMG_COMPLEX, {3, -4}, PixelValue::Real(0), {1, 1}},
        {"complex / (1, 1)", &OZO_Image::DivideByValue, IMG_COMPLEX, {2, 0}, PixelValue::Complex(1, 1), {1, -1}},
        // value divided by the pixels
        {"8-bit 100 / p", ValueByImage, IMG_GREY8, {0, 3}, PixelValue::Real(100), {255, 33}},
        {"16-bit", ValueByImage, IMG_GREY16, {0, 3}, PixelValue::Real(100), {65535, 33}},
        {"float", ValueByImage, IMG_FLOAT, {0, 4}, PixelValue::Real(1), {kFltMax, 0.25}},
        {"double", ValueByImage, IMG_DOUBLE, {-0.0, 4}, PixelValue::Real(1), {kDblMax, 0.25}},
        {"RGB", ValueByImage, IMG_RGB24, {0, 2, 5}, PixelValue::Rgb(9, 9, 9), {255, 4, 1}},
        {"complex 0 + 0i gives 1 + 1i", ValueByImage, IMG_COMPLEX, {0, 0}, PixelValue::Complex(3, 4), {1, 1}},
        {"complex", ValueByImage, IMG_COMPLEX, {0, 2}, PixelValue::Complex(4, 0), {0, -2}},
        // larger and smaller
        {"8-bit max", &OZO_Image::MaxWithValue, IMG_GREY8, {5, 50}, PixelValue::Real(20.9), {20, 50}},
        {"8-bit min", &OZO_Image::MinWithValue, IMG_GREY8, {5, 50}, PixelValue::Real(-20), {0, 0}},
        {"float max keeps NaN", &OZO_Image::MaxWithValue, IMG_FLOAT, {kNaN, 1}, PixelValue::Real(2), {kNaN, 2}},
        {"double min with NaN keeps the pixels", &OZO_Image::MinWithValue, IMG_DOUBLE, {3, -3}, PixelValue::Real(kNaN), {3, -3}},
        {"RGB min per channel", &OZO_Image::MinWithValue, IMG_RGB24, {15, 15, 15}, rgb, {10, 15, 15}},
        {"complex max keeps 0 + 2i", &OZO_Image::MaxWithValue, IMG_COMPLEX, {0, -1, 2, 0}, PixelValue::Real(1), {0, 1, 2, 0}},
        {"complex min, equal numbers give the value", &OZO_Image::MinWithValue, IMG_COMPLEX, {1, 0}, PixelValue::Complex(1, -0.0), {1, -0.0}},
    };
    for (const Case& c : cases) {
        // The list length over the number of planes is the width: six RGB elements make an image
        // two pixels wide. The table has no spectrum row; one would need two planes here as well.
        const int planes = c.type == IMG_RGB24 ? 3 : (c.type == IMG_COMPLEX ? 2 : 1);
        auto source = ImageOf(c.type, int(c.pixels.size()) / planes, c.pixels);
        auto out = Blank(*source);
        // The separate destination has to come first, because the in-place run below overwrites
        // the source.
        EXPECT_EQ(c.op(*out, source.get(), c.value), 0) << c.what;
        EXPECT_TRUE(SameElements(Doubles(*out), c.want)) << c.what << ": " << Show(Doubles(*out));
        // In place gives the same.
        EXPECT_EQ(c.op(*source, source.get(), c.value), 0) << c.what;
        EXPECT_TRUE(SameElements(Doubles(*source), c.want)) << c.what << " in place: " << Show(Doubles(*source));
    }
}

// No results are worked out here: the run into another image serves as the reference for the run
// in place. The values themselves are checked by the table in the test above.
TEST(ValueArithmetic, EveryOperationOnEveryTypeGivesTheSameInPlaceAsIntoAnotherImage) {
    const ValueOp ops[] = {&OZO_Image::AddValue, &OZO_Image::SubtractValue, &OZO_Image::MultiplyByValue,
                           &OZO_Image::DivideByValue, &OZO_Image::MaxWithValue, &OZO_Image::MinWithValue, ValueByImage};
    // Chosen to reach different paths: a fraction, unequal channels, a complex number, a triple, a
    // default-constructed value, a zero divisor, and a negative number far outside the integer and
    // float ranges.
    const PixelValue values[] = {PixelValue::Real(3.5), PixelValue::Rgb(1, 200, 7), PixelValue::Complex(-2, 5),
                                 PixelValue::Triple(2, 4, 9), PixelValue{}, PixelValue::Real(0), PixelValue::Real(-1e300)};
    // Walks the type codes as consecutive integers, so each code from IMG_BINARY to IMG_SPECTRUM
    // has to be one that CreateImageOfType can build.
    for (int type = IMG_BINARY; type <= IMG_SPECTRUM; ++type) {
        auto original = std::unique_ptr<OZO_Image>(CreateImageOfType(7, 3, type));
        // A byte pattern rather than chosen pixels: 11, 48, 85 and so on, modulo 256. Floating
        // elements get whatever numbers these bits form, and binary images get bytes other than 0
        // and 1.
        for (int64_t i = 0; i < original->store->byteSize; ++i) original->store->buffer[i] = uint8_t(i * 37 + 11);
        for (ValueOp op : ops) {
            for (const PixelValue& v : values) {
                // A fresh copy for each value, since the in-place run destroys its input and the
                // original must stay intact for the next round.
                auto copy = Blank(*original);
                ASSERT_EQ(copy->CopySameType(original.get()), 0);
                auto out = Blank(*original);
                EXPECT_EQ(op(*out, original.get(), v), 0);
                EXPECT_EQ(op(*copy, copy.get(), v), 0);
                // Compared as bytes whatever the type, so NaN results match when their bits do,
                // and zeros of opposite sign count as different.
                EXPECT_EQ(ElementsOf<uint8_t>(*copy), ElementsOf<uint8_t>(*out)) << "type " << type << " kind " << v.kind;
            }
        }
    }
}

// Each refused call must return its own status, leave the destination's elements alone and leave
// no pin behind.
TEST(ValueArithmetic, ChecksComeInArgumentOrderBeforeAnythingIsPinned) {
    // The numbers 1 to 4 are there to be found unchanged at the end.
    auto destination = MakeImage<double>(IMG_COMPLEX, 2, 1, {1, 2, 3, 4});
    // This image and the next two each differ from the 2 x 1 complex destination in one property,
    // so the status tells which check fired.
    auto wide = std::unique_ptr<OZO_Image>(CreateImageOfType(3, 1, IMG_COMPLEX));
    auto high = std::unique_ptr<OZO_Image>(CreateImageOfType(2, 2, IMG_COMPLEX));
    auto spectrum = std::unique_ptr<OZO_Image>(CreateImageOfType(2, 1, IMG_SPECTRUM));
    const PixelValue v = PixelValue::Real(2);
    // The lambdas bring nine operations with different parameters to one signature, so the four
    // bad sources below can be tried on each of them.
    const std::vector<std::function<int(const OZO_Image*)>> calls = {
        [&](const OZO_Image* s) { return destination->Power(s, 2); },
        [&](const OZO_Image* s) { return destination->Invert(s); },
        [&](const OZO_Image* s) { return destination->AddValue(s, v); },
        [&](const OZO_Image* s) { return destination->SubtractValue(s, v); },
        [&](const OZO_Image* s) { return destination->MultiplyByValue(s, v); },
        [&](const OZO_Image* s) { return destination->DivideValueByImage(v, s); },
        [&](const OZO_Image* s) { return destination->DivideByValue(s, v); },
        [&](const OZO_Image* s) { return destination->MaxWithValue(s, v); },
        [&](const OZO_Image* s) { return destination->MinWithValue(s, v); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(call(nullptr), ST_NO_SOURCE);
        EXPECT_EQ(call(wide.get()), ST_WIDTH_DIFFERS);
        EXPECT_EQ(call(high.get()), ST_HEIGHT_DIFFERS);
        EXPECT_EQ(call(spectrum.get()), ST_TYPE_DIFFERS);  // complex and spectrum are two types
    }
    // One look after the whole loop is enough: a write by any of the refused calls would still be
    // visible.
    EXPECT_EQ(ElementsOf<double>(*destination), (std::vector<double>{1, 2, 3, 4}));
    // Logic of two images: the first source, then the second.
    auto g = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {1, 2});
    // As a source for the 8-bit image this has the right size and the wrong type; the next one has
    // the right type and the wrong width.
    auto g16 = std::unique_ptr<OZO_Image>(CreateImageOfType(2, 1, IMG_GREY16));
    auto narrow = std::unique_ptr<OZO_Image>(CreateImageOfType(1, 1, IMG_GREY8));
    // The logic methods are reached through OZO_IntImage. The static_cast is unchecked, so it
    // holds only for images that really are of that class, as the integer types here have to be.
    auto& logic = static_cast<OZO_IntImage&>(*g);
    // Both sources are bad. The type status belongs to the first, which shows that the second has
    // not been judged yet.
    EXPECT_EQ(logic.AndImages(g16.get(), narrow.get()), ST_TYPE_DIFFERS);
    // With a valid first source, the checks go on to the second and report its width.
    EXPECT_EQ(logic.OrImages(g.get(), narrow.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(logic.XorImages(g.get(), nullptr), ST_NO_SOURCE);
    EXPECT_EQ(logic.AndValue(g16.get(), v), ST_TYPE_DIFFERS);
    EXPECT_EQ(ElementsOf<uint8_t>(*g), (std::vector<uint8_t>{1, 2}));
    // A pin taken before a failing check and not released would leave this count above 0.
    EXPECT_EQ(g->store->PinCount(), 0);
    EXPECT_EQ(destination->store->PinCount(), 0);
}

// Integer images limit the result to their range, float and double images stop at a negative
// pixel, and complex images accept every number in the list.
TEST(ValueArithmetic, PowerByType) {
    // 8-bit: the maximum above it, 0^-1 is infinite, 4^-1 truncates to 0.
    auto g = MakeImage<uint8_t>(IMG_GREY8, 4, 1, {20, 0, 4, 3});
    // One output image serves all three exponents, so each call has to overwrite what the last one
    // left.
    auto out = Blank(*g);
    EXPECT_EQ(out->Power(g.get(), 2), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{255, 0, 16, 9}));
    EXPECT_EQ(out->Power(g.get(), -1), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{0, 255, 0, 0}));
    // A NaN exponent is no error: the status is 0 and these pixels are stored as 0.
    EXPECT_EQ(out->Power(g.get(), kNaN), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Float and double: a negative pixel stops the pass; the pixels before it hold their results.
    auto d = MakeImage<double>(IMG_DOUBLE, 4, 1, {2, -0.0, -1, 3});
    // The nines mark elements that have not been written.
    auto dOut = MakeImage<double>(IMG_DOUBLE, 4, 1, {9, 9, 9, 9});
    EXPECT_EQ(dOut->Power(d.get(), 2), ST_NEGATIVE_TO_POWER);
    // 2 squared is 4, and -0.0 does not count as negative, so it is processed too. The pass stops
    // at -1, so the last 9 stays although the pixel 3 there is valid. This vector comparison takes
    // 0 and -0 as equal.
    EXPECT_EQ(ElementsOf<double>(*dOut), (std::vector<double>{4, 0, 9, 9}));
    auto f = MakeImage<float>(IMG_FLOAT, 3, 1, {2, 1e20f, -1});
    auto fOut = MakeImage<float>(IMG_FLOAT, 3, 1, {9, 9, 9});
    // The cube of 1e20 is 1e60, too large for a float. It is stored as infinity and the pass goes
    // on; the error comes from the -1 after it.
    EXPECT_EQ(fOut->Power(f.get(), 3), ST_NEGATIVE_TO_POWER);
    EXPECT_EQ(ElementsOf<float>(*fOut), (std::vector<float>{8, std::numeric_limits<float>::infinity(), 9}));
    // Complex by the polar form, against std::pow away from the branch cut.
    const std::vector<std::complex<double>> zs = {{1, 1}, {-2, 0.5}, {0.3, -4}, {-1, -1}, {5, 0}, {0, 2}, {0, -3}};
    // Whole, fractional and negative powers. No number in the list is zero, so the negative ones
    // stay finite.
    const double exponents[] = {2, -1, 0.5, 3.7, -2.25};
    std::vector<double> planes;
    // All real parts first, then all imaginary parts: the seven numbers fill two planes of seven,
    // and the imaginary part of number i is read back at index 7 + i.
    for (auto z : zs) planes.push_back(z.real());
    for (auto z : zs) planes.push_back(z.imag());
    auto c = MakeImage<double>(IMG_COMPLEX, int(zs.size()), 1, planes);
    auto cOut = Blank(*c);
    for (double x : exponents) {
        EXPECT_EQ(cOut->Power(c.get(), x), 0);
        const std::vector<double> got = ElementsOf<double>(*cOut);
        for (size_t i = 0; i < zs.size(); ++i) {
            const std::complex<double> want = std::pow(zs[i], x);
            const std::complex<double> have(got[i], got[zs.size() + i]);
            // The allowance is relative to the modulus of the expected number, not to each part. A
            // part that should be zero, as in the square of 2i, may therefore carry a little
            // rounding.
            EXPECT_LE(std::abs(have - want), 1e-12 * std::abs(want)) << zs[i] << "^" << x;
        }
    }
}

// Integer types give their largest value minus the pixel, as in 255 - 200 = 55, and binary images
// swap 0 and 1. Floating types flip the sign, in both parts of a complex number.
TEST(ValueArithmetic, InvertByType) {
    struct Case {
        int type;
        std::vector<double> pixels, want;
    };
    const Case cases[] = {
        {IMG_BINARY, {0, 1}, {1, 0}},
        {IMG_GREY8, {0, 200}, {255, 55}},
        {IMG_RGB24, {0, 1, 2}, {255, 254, 253}},
        {IMG_GREY16, {0, 1}, {65535, 65534}},
        {IMG_UINT32, {0, 1}, {4294967295.0, 4294967294.0}},
        {IMG_FLOAT, {0, -2.5}, {-0.0, 2.5}},
        {IMG_DOUBLE, {0, kInf}, {-0.0, -kInf}},
        {IMG_COMPLEX, {1, -0.0}, {-1, 0.0}},
    };
    for (const Case& c : cases) {
        const int planes = c.type == IMG_RGB24 ? 3 : c.type == IMG_COMPLEX ? 2 : 1;
        auto source = ImageOf(c.type, int(c.pixels.size()) / planes, c.pixels);
        auto out = Blank(*source);
        EXPECT_EQ(out->Invert(source.get()), 0);
        // The sign of zero matters here: inverting 0 must give -0.0, which a plain == would not
        // tell from 0. The type code is the label that identifies the row.
        EXPECT_TRUE(SameElements(Doubles(*out), c.want)) << c.type << ": " << Show(Doubles(*out));
    }
}

namespace {

// The logic of one grey type against a brute-force loop: the value truncated to 64 bits, combined
// bit by bit, its low bits kept.
template <class T>
void CheckLogicAgainstBitLoop(int type) {
    std::vector<T> pixels;
    // The product wraps modulo 2 to the 64 and is shifted before it is cut to T, which gives
    // repeatable mixed bits. The first pixel is 0. Binary images get whole bytes here too, so all
    // eight bits take part.
    for (uint64_t i = 0; i < 12; ++i) pixels.push_back(T(i * 0x9E3779B97F4A7C15ull >> 13));
    // One pixel with all bits set and, after it, one with none.
    pixels.push_back(std::numeric_limits<T>::max());
    pixels.push_back(0);
    const int w = int(pixels.size());
    auto source = MakeImage<T>(type, w, 1, pixels);
    auto out = std::unique_ptr<OZO_Image>(CreateImageOfType(w, 1, type));
    auto& logic = static_cast<OZO_IntImage&>(*out);
    // The values sit around the type widths. 257.9 truncates to 257, whose low byte is 1; 65541
    // keeps 5 in 16 bits; 4294967299 keeps 3 in 32 bits; -4294967297 has its low 32 bits all set.
    // 1e30 and NaN do not fit 64 bits and count as 0.
    const double values[] = {0, 1, -1, -2, 255, 256, 257.9, -256.5, 65536 + 5, 4294967296.0 + 3, -4294967297.0, 1e30, kNaN};
    for (double v : values) {
        // The test comes before the cast because converting a NaN or an out-of-range double to
        // int64_t is undefined. The bound 9.2e18 lies just below 2 to the 63, about 9.22e18.
        const int64_t k = std::isnan(v) || std::fabs(v) >= 9.2e18 ? 0 : int64_t(std::trunc(v));
        // 0 is and, 1 is or, 2 is exclusive or; the choice of call and the expected bit below must
        // use the same numbering.
        for (int op = 0; op < 3; ++op) {
            const int status = op == 0 ? logic.AndValue(source.get(), PixelValue::Real(v))
                             : op == 1 ? logic.OrValue(source.get(), PixelValue::Real(v))
                                       : logic.XorValue(source.get(), PixelValue::Real(v));
            EXPECT_EQ(status, 0);
            const std::vector<T> got = ElementsOf<T>(*out);
            for (int i = 0; i < w; ++i) {
                T want = 0;
                for (int bit = 0; bit < int(sizeof(T) * 8); ++bit) {
                    // As an unsigned number a negative k shows its two's complement bits: -1 has
                    // all of them set, so the and with -1 keeps each pixel as it was.
                    const bool x = (uint64_t(k) >> bit) & 1, p = (uint64_t(pixels[size_t(i)]) >> bit) & 1;
                    const bool r = op == 0 ? (x && p) : op == 1 ? (x || p) : (x != p);
                    if (r) want = T(want | (T(1) << bit));
                }
                // The unary plus promotes the pixel to a number; a uint8_t would otherwise be
                // printed as a character.
                EXPECT_EQ(got[size_t(i)], want) << "type " << type << " op " << op << " value " << v << " pixel " << +pixels[size_t(i)];
            }
        }
    }
    // Two images, and an image with itself.
    std::vector<T> other(pixels.rbegin(), pixels.rend());
    auto second = MakeImage<T>(type, w, 1, other);
    EXPECT_EQ(logic.AndImages(source.get(), second.get()), 0);
    std::vector<T> got = ElementsOf<T>(*out);
    // The operator promotes small types to int, so the expected value is cast back to T.
    for (int i = 0; i < w; ++i) EXPECT_EQ(got[size_t(i)], T(pixels[size_t(i)] & other[size_t(i)]));
    EXPECT_EQ(logic.OrImages(source.get(), second.get()), 0);
    got = ElementsOf<T>(*out);
    for (int i = 0; i < w; ++i) EXPECT_EQ(got[size_t(i)], T(pixels[size_t(i)] | other[size_t(i)]));
    // The same image may be passed as both sources; exclusive or with itself must clear each
    // pixel.
    EXPECT_EQ(logic.XorImages(source.get(), source.get()), 0);
    EXPECT_EQ(ElementsOf<T>(*out), std::vector<T>(size_t(w), T(0)));
}

}  // namespace

// Binary and 8-bit images share the byte version of the check, so a binary image is expected to
// combine whole bytes rather than a single bit.
TEST(ValueArithmetic, LogicAgainstABitwiseLoop) {
    CheckLogicAgainstBitLoop<uint8_t>(IMG_BINARY);
    CheckLogicAgainstBitLoop<uint8_t>(IMG_GREY8);
    CheckLogicAgainstBitLoop<uint16_t>(IMG_GREY16);
    CheckLogicAgainstBitLoop<uint32_t>(IMG_UINT32);
    // Colour: each plane with its channel byte; a negative value is the byte 0, a large one 255.
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 1, 1, {0xf0, 0x0f, 0x55});
    auto out = std::unique_ptr<OZO_Image>(CreateImageOfType(1, 1, IMG_RGB24));
    auto& logic = static_cast<OZO_IntImage&>(*out);
    // By plane: 0xf0 with 0 stays 0xf0, 0x0f with 255 gives 0xff, and 0x55 with 0x0a gives 0x5f.
    EXPECT_EQ(logic.OrValue(rgb.get(), PixelValue::Rgb(-5, 300, 0x0a)), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{0xf0, 0xff, 0x5f}));
    // Here colour differs from grey: -1 becomes the byte 0 and clears the pixel, while on a grey
    // image its bits are all set and the pixel would stay.
    EXPECT_EQ(logic.AndValue(rgb.get(), PixelValue::Real(-1)), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{0, 0, 0}));
    // A real value goes to all three planes: 0xf0, 0x0f and 0x55 each combine with 0x11.
    EXPECT_EQ(logic.XorValue(rgb.get(), PixelValue::Real(0x11)), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*out), (std::vector<uint8_t>{0xe1, 0x1e, 0x44}));
}
