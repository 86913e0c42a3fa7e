// Type conversions: the dispatch table, every supported pair against a per-pixel reference written
// from the rules over edge values, the binary stop, round trips, the RGB colourings and channels,
// the complex parts and the same-type operations.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/pixel_types.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"

using namespace OZOengine;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::NewImage;

namespace {

// Builds small images from known numbers, converts them, and compares both the returned status and
// the written elements with expectations worked out here in double arithmetic. EdgeValues picks
// the inputs, EdgeImage stores them plane after plane, and after ConvertInto the output is read
// back and held against Rule through SameValue. Supported predicts the status of a pair from its
// two codes alone, while ScalarPair selects the pairs whose values can be checked against Rule.
// Tests of single operations call them directly and expect fixed numbers, refusals and pin counts.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");
// The largest finite float, written as a double so that the comparisons against it run in double
// precision.
constexpr double kLargestFloat = 3.4028234663852886e38;

// Edge values of each source type (the first plane; complex sources get a nonzero imaginary part).
std::vector<double> EdgeValues(int code) {
    switch (code) {
    case IMG_BINARY: return {0, 1, 1, 0};
    case IMG_GREY8: return {0, 1, 127, 255};
    case IMG_GREY16: return {0, 255, 256, 65535};
    // 256 and 65536 are the first values past the 8-bit and 16-bit ranges. 16777217 is 2^24 + 1,
    // the first whole number a float cannot hold, so it exercises rounding on the way to float.
    case IMG_UINT32: return {0, 255, 256, 65535, 65536, 70000, 16777217, 4294967295.0};
    default: {
        // Values on both sides of the integer limits, fractions that must be cut and not rounded,
        // infinities, a NaN, a negative zero, and magnitudes too large or too small for a float.
        std::vector<double> v = {0,    255,   65535, 4294967295.0, -0.5,   255.5,   4294967296.0,  kInf, -kInf,
                                 kNaN, -0.0,  300.7, 65535.9,      1e40,   -1e40,   1.0000000001, 3.999999, 1e-300};
        // A float image cannot hold all of these exactly, so the list is narrowed first and the
        // expectations start from what the pixels really store: 4294967295 becomes 4294967296,
        // 1e-300 becomes 0 and 1e40 becomes infinity.
        if (code == IMG_FLOAT)
            for (double& x : v) x = double(float(x));
        return v;
    }
    }
}

// An image of the code whose first plane holds the values (one row); the other planes of RGB copy
// it, the imaginary plane of complex holds -7.
std::unique_ptr<OZO_Image> EdgeImage(int code, const std::vector<double>& values) {
    const int w = int(values.size());
    return VisitPixelType(
        code,
        [&](auto type) {
            using P = decltype(type);
            using T = typename P::element_type;
            std::vector<T> elements;
            // Element i of plane p lands at p * w + i. A value must already fit T, because casting
            // an out-of-range floating value to an integer type is undefined in C++. The -7 makes
            // a conversion that reads the imaginary plane by mistake show up in the results.
            for (int p = 0; p < P::planes; ++p)
                for (double v : values) elements.push_back(p == 1 && P::visit == PlaneVisit::ComplexPair ? T(-7) : T(v));
            return MakeImage<T>(code, w, 1, elements);
        },
        [] { return std::unique_ptr<OZO_Image>(); });
}

// The rules, written per destination element type: integers clamp at 0 and their maximum and
// truncate, a NaN gives 0; float clamps at the largest float, a NaN staying a NaN; double is exact.
template <class D>
D Rule(double v) {
    if constexpr (std::is_integral_v<D>) {
        const double hi = double(std::numeric_limits<D>::max());
        // NaN and everything up to 0 leave here and the next line takes what is too large, so the
        // final cast only sees values in range. Testing for NaN first matters, since a NaN would
        // pass both comparisons by failing them.
        if (std::isnan(v) || v <= 0) return 0;
        if (v > hi) return std::numeric_limits<D>::max();
        // For a 16-bit D, 300.7 gives 300 and 3.999999 gives 3, while 65535.9 has already been
        // clamped to 65535 on the line above.
        return D(std::trunc(v));
    } else if constexpr (std::is_same_v<D, float>) {
        // Infinities are clamped as well. A NaN fails both comparisons and reaches the plain cast,
        // which keeps it a NaN.
        if (v > kLargestFloat) return float(kLargestFloat);
        if (v < -kLargestFloat) return float(-kLargestFloat);
        return float(v);
    } else {
        return v;
    }
}

template <class T>
bool SameValue(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        // Plain equality would reject two NaNs and would accept 0.0 for -0.0, so NaNs are matched
        // by kind and the sign bit is compared separately.
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        return a == b && std::signbit(a) == std::signbit(b);
    } else {
        return a == b;
    }
}

// Codes whose cell of the table names a value conversion (not a copy, not RGB).
bool ScalarPair(int s, int d) {
    auto scalar = [](int c) { return c != IMG_RGB24; };
    if (!scalar(s) || !scalar(d) || d == IMG_BINARY) return false;
    // Spectrum is folded into complex on both sides, so complex to spectrum and spectrum to
    // spectrum both drop out here, as does any type paired with itself.
    const int sc = s == IMG_SPECTRUM ? IMG_COMPLEX : s, dc = d == IMG_SPECTRUM ? IMG_COMPLEX : d;
    return sc != dc;
}

bool Supported(int s, int d) {
    const int sc = s == IMG_SPECTRUM ? IMG_COMPLEX : s, dc = d == IMG_SPECTRUM ? IMG_COMPLEX : d;
    if (sc == dc) return sc != IMG_COMPLEX;  // complex to complex is not a conversion, even 8 to 8
    if (dc == IMG_BINARY) return false;
    // RGB to RGB has already been answered as a copy, so binary is the only other source left. An
    // 8-bit grey source is refused by the table, although Convert8BitTo24Bit does that work when
    // called directly.
    if (dc == IMG_RGB24) return sc == IMG_BINARY;
    // RGB goes to the three unsigned integer types only; float, double and complex destinations
    // are refused.
    if (sc == IMG_RGB24) return dc == IMG_GREY8 || dc == IMG_GREY16 || dc == IMG_UINT32;
    return true;
}

TEST(ConvertInto, EveryCellOfTheTable) {
    for (int s = IMG_BINARY; s <= IMG_SPECTRUM; ++s)
        for (int d = IMG_BINARY; d <= IMG_SPECTRUM; ++d) {
            // The expected status depends on the types alone, so the pixels must not cause a
            // failure of their own. Binary gets only 0 and 1, since a larger byte would return
            // ST_BINARY_ONLY; the other sources get 0 to 255, which fits each element type.
            auto source = EdgeImage(s, EdgeValues(s == IMG_RGB24 ? IMG_GREY8 : s == IMG_BINARY ? IMG_BINARY : IMG_GREY8));
            auto destination = NewImage(source->width, 1, d);
            const int status = source->ConvertInto(destination.get());
            const int expected = Supported(s, d) ? 0 : ST_CONVERSION_NOT_SUPPORTED;
            EXPECT_EQ(status, expected) << "from " << s << " to " << d;
            EXPECT_EQ(destination->TypeCode(), d);  // a conversion writes values only
        }
}

TEST(ConvertInto, TypeCodesOutsideTheTable) {
    auto source = NewImage(2, 2, IMG_GREY8);
    auto destination = NewImage(2, 2, IMG_GREY16);
    for (int code : {0, 10}) {
        // Only the stored code is overwritten; the object keeps its class. The lookup therefore
        // has to reject the number itself, one below and one above the range.
        source->format.typeCode = code;
        EXPECT_EQ(source->ConvertInto(destination.get()), ST_CONVERSION_NOT_SUPPORTED) << code;
    }
    // The valid code is put back so that the second loop fails because of the destination alone.
    source->format.typeCode = IMG_GREY8;
    for (int code : {0, 10}) {
        destination->format.typeCode = code;
        EXPECT_EQ(source->ConvertInto(destination.get()), ST_CONVERSION_NOT_SUPPORTED) << code;
    }
}

// Every scalar pair of the table against the rule, through ConvertInto.
TEST(ConvertInto, EveryValuePairFollowsItsRule) {
    for (int s : {IMG_BINARY, IMG_GREY8, IMG_GREY16, IMG_UINT32, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX, IMG_SPECTRUM})
        for (int d : {IMG_GREY8, IMG_GREY16, IMG_UINT32, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX, IMG_SPECTRUM}) {
            // Same-type copies, refused pairs and RGB have no per-value rule and are left to the
            // other tests.
            if (!ScalarPair(s, d)) continue;
            const std::vector<double> values = EdgeValues(s == IMG_SPECTRUM ? IMG_COMPLEX : s);
            auto source = EdgeImage(s, values);
            auto destination = NewImage(int(values.size()), 1, d);
            ASSERT_EQ(source->ConvertInto(destination.get()), 0) << s << " to " << d;
            EXPECT_EQ(destination->TypeCode(), d);
            VisitPixelType(
                d,
                [&](auto type) {
                    using P = decltype(type);
                    using D = typename P::element_type;
                    const std::vector<D> out = ElementsOf<D>(*destination);
                    for (size_t i = 0; i < values.size(); ++i) {
                        // For a complex source the first plane is the real part, so the expected
                        // value comes from there and the -7 of the imaginary plane must leave no
                        // trace.
                        EXPECT_TRUE(SameValue(out[i], Rule<D>(values[i])))
                            << "from " << s << " to " << d << ": " << values[i] << " gave " << double(out[i]);
                        if (P::visit == PlaneVisit::ComplexPair) {
                            // The image is one row, so the second plane starts at values.size().
                            // Complex to complex was skipped above, which leaves real sources
                            // only, and their imaginary part must be written as 0.
                            EXPECT_EQ(double(out[i + values.size()]), 0.0);
                        }
                    }
                },
                [] {});
        }
}

TEST(ConvertInto, WorkedValues) {
    auto f = EdgeImage(IMG_FLOAT, {300.7, -0.5, 4294967296.0});
    auto g8 = NewImage(3, 1, IMG_GREY8);
    auto g16 = NewImage(3, 1, IMG_GREY16);
    auto g32 = NewImage(3, 1, IMG_UINT32);
    ASSERT_EQ(f->ConvertInto(g8.get()), 0);
    ASSERT_EQ(f->ConvertInto(g16.get()), 0);
    ASSERT_EQ(f->ConvertInto(g32.get()), 0);
    // 300.7 exceeds 255 and clamps, while the 16-bit image below has room for it and keeps the
    // truncated 300. The negative value gives 0 in both.
    EXPECT_EQ(ElementsOf<uint8_t>(*g8), (std::vector<uint8_t>{255, 0, 255}));
    EXPECT_EQ(ElementsOf<uint16_t>(*g16), (std::vector<uint16_t>{300, 0, 65535}));
    EXPECT_EQ(ElementsOf<uint32_t>(*g32)[2], 4294967295u);

    auto u = EdgeImage(IMG_UINT32, {70000, 4294967295.0, 0});
    auto fl = NewImage(3, 1, IMG_FLOAT);
    ASSERT_EQ(u->ConvertInto(g16.get()), 0);
    ASSERT_EQ(u->ConvertInto(g8.get()), 0);
    ASSERT_EQ(u->ConvertInto(fl.get()), 0);
    EXPECT_EQ(ElementsOf<uint16_t>(*g16)[0], 65535);
    EXPECT_EQ(ElementsOf<uint8_t>(*g8)[0], 255);
    // 4294967295 needs 32 significant bits and a float has 24, so it rounds up to 2^32.
    EXPECT_EQ(ElementsOf<float>(*fl)[1], 4294967296.0f);

    auto d = EdgeImage(IMG_DOUBLE, {1e40, kNaN, -1e40});
    ASSERT_EQ(d->ConvertInto(fl.get()), 0);
    const std::vector<float> floats = ElementsOf<float>(*fl);
    EXPECT_EQ(double(floats[0]), kLargestFloat);
    EXPECT_TRUE(std::isnan(floats[1]));
    EXPECT_EQ(double(floats[2]), -kLargestFloat);

    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 1, 1, {10, 20, 30});
    auto one8 = NewImage(1, 1, IMG_GREY8);
    auto one32 = NewImage(1, 1, IMG_UINT32);
    ASSERT_EQ(rgb->ConvertInto(one8.get()), 0);
    ASSERT_EQ(rgb->ConvertInto(one32.get()), 0);
    // An 8-bit destination receives the middle plane alone, not a weighted mix of the three.
    EXPECT_EQ(ElementsOf<uint8_t>(*one8)[0], 20);
    // The 32-bit value packs the three planes with the first in the lowest byte: 10 + 5120 +
    // 1966080 = 1971210.
    EXPECT_EQ(ElementsOf<uint32_t>(*one32)[0], 10u + 20u * 256u + 30u * 65536u);
}

TEST(ConvertInto, SpectrumMarkStaysWithTheDestination) {
    auto spectrum = EdgeImage(IMG_SPECTRUM, {1, 2});
    // An arbitrary mark on the source, to be looked for in the destination afterwards.
    spectrum->originalWidth = 7;
    auto dbl = NewImage(2, 1, IMG_DOUBLE);
    ASSERT_EQ(spectrum->ConvertInto(dbl.get()), 0);
    EXPECT_EQ(ElementsOf<double>(*dbl), (std::vector<double>{1, 2}));
    EXPECT_NE(dbl->originalWidth, 7);  // nothing of the source's format or size is passed on
    auto complex = NewImage(2, 1, IMG_COMPLEX);
    ASSERT_EQ(dbl->ConvertInto(complex.get()), 0);
    EXPECT_EQ(complex->TypeCode(), IMG_COMPLEX);
    auto intoSpectrum = NewImage(2, 1, IMG_SPECTRUM);
    ASSERT_EQ(dbl->ConvertInto(intoSpectrum.get()), 0);
    EXPECT_EQ(intoSpectrum->TypeCode(), IMG_SPECTRUM);
}

TEST(BinaryConversions, AByteAbove1StopsThereWithThePixelsBeforeItWritten) {
    for (int d : {IMG_GREY8, IMG_GREY16, IMG_RGB24, IMG_UINT32, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX}) {
        // The third byte, 2, is the first that is not a binary value. The two valid ones after it
        // must stay unconverted.
        auto source = MakeImage<uint8_t>(IMG_BINARY, 5, 1, {1, 0, 2, 1, 1});
        auto destination = NewImage(5, 1, d);
        // Fill the destination with a marker to see what was written.
        {
            uint8_t* pixels = destination->store->Pin();
            // The pixels may only be touched between Pin and Unpin, and the block keeps that span
            // as short as the fill.
            std::memset(pixels, 0x5a, size_t(destination->store->byteSize));
            destination->store->Unpin();
        }
        EXPECT_EQ(source->ConvertInto(destination.get()), ST_BINARY_ONLY) << d;
        std::vector<double> firstPlane(5);
        // Only the status counts here: complex images refuse to be copied to doubles, and RGB is
        // not asked and simply stands as 0.
        ASSERT_EQ(destination->TypeCode() == IMG_RGB24 ? 0 : destination->CopyToDoubles(firstPlane.data()),
                  destination->TypeCode() == IMG_COMPLEX ? ST_NOT_FOR_TYPE : 0);
        VisitPixelType(
            d,
            [&](auto type) {
                using P = decltype(type);
                using T = typename P::element_type;
                const std::vector<T> out = ElementsOf<T>(*destination);
                T marker;
                // The same byte pattern in the width of T, so untouched elements can be compared
                // bit for bit whatever the type.
                std::memset(&marker, 0x5a, sizeof(T));
                // A binary 1 becomes full intensity, 255, in each RGB plane, but stays the number
                // 1 in the other types.
                const T one = P::visit == PlaneVisit::EachPlane ? T(255) : T(1);
                for (int p = 0; p < P::planes; ++p) {
                    // The imaginary plane is written too, with 0 for both converted pixels. Its
                    // third element onwards must still hold the marker, so the stop applies at the
                    // same pixel in each plane.
                    const T first = p == 1 && P::visit == PlaneVisit::ComplexPair ? T(0) : one;
                    const T second = T(0);
                    EXPECT_TRUE(SameValue(out[size_t(p * 5)], first)) << d;
                    EXPECT_TRUE(SameValue(out[size_t(p * 5 + 1)], second)) << d;
                    for (int i = 2; i < 5; ++i) EXPECT_EQ(std::memcmp(&out[size_t(p * 5 + i)], &marker, sizeof(T)), 0) << d;
                }
            },
            [] {});
    }
    auto source = MakeImage<uint8_t>(IMG_BINARY, 2, 1, {0, 1});
    auto rgb = NewImage(2, 1, IMG_RGB24);
    ASSERT_EQ(source->ConvertInto(rgb.get()), 0);
    // The expected bytes are planar: the pair 0, 255 once for each of the three planes.
    EXPECT_EQ(ElementsOf<uint8_t>(*rgb), (std::vector<uint8_t>{0, 255, 0, 255, 0, 255}));
}

TEST(Conversions, ChecksComeBeforeAnythingIsPinned) {
    auto destination = NewImage(4, 3, IMG_GREY16);
    // A snapshot taken before the refused calls; comparing with it at the end of the loop shows
    // that none of them wrote a pixel.
    const std::vector<uint8_t> before = ElementsOf<uint8_t>(*destination);
    struct Case {
        int width, height, type, status;
    };
    const Case cases[] = {
        {4, 3, IMG_GREY16, ST_CONVERT_NEEDS_8BIT},
        {5, 3, IMG_GREY8, ST_WIDTH_DIFFERS},
        {4, 2, IMG_GREY8, ST_HEIGHT_DIFFERS},
        {5, 2, IMG_FLOAT, ST_CONVERT_NEEDS_8BIT},  // the type is checked before the size
    };
    for (const Case& c : cases) {
        auto source = NewImage(c.width, c.height, c.type);
        // One destination serves all the cases, so a write by any of them would show in the
        // comparison below.
        EXPECT_EQ(destination->Convert8BitTo16Bit(source.get()), c.status);
    }
    EXPECT_EQ(destination->Convert8BitTo16Bit(nullptr), ST_NO_SOURCE);
    EXPECT_EQ(ElementsOf<uint8_t>(*destination), before);
    // Each pair names the type it needs.
    struct Need {
        int (OZO_Image::*conversion)(const OZO_Image*);
        int destinationType, status;
    };
    const Need needs[] = {
        {&OZO_Image::ConvertBinaryTo8Bit, IMG_GREY8, ST_CONVERT_NEEDS_1BIT},
        {&OZO_Image::Convert16BitTo8Bit, IMG_GREY8, ST_CONVERT_NEEDS_16BIT},
        {&OZO_Image::Convert24BitTo32Bit, IMG_UINT32, ST_CONVERT_NEEDS_24BIT},
        {&OZO_Image::Convert32BitTo8Bit, IMG_GREY8, ST_CONVERT_NEEDS_32BIT},
        {&OZO_Image::ConvertFloatTo8Bit, IMG_GREY8, ST_CONVERT_NEEDS_FLOAT},
        {&OZO_Image::ConvertDoubleTo8Bit, IMG_GREY8, ST_CONVERT_NEEDS_DOUBLE},
        {&OZO_Image::ConvertComplexTo8Bit, IMG_GREY8, ST_CONVERT_NEEDS_COMPLEX},
        {&OZO_Image::ExtractRedChannel, IMG_GREY8, ST_CONVERT_NEEDS_24BIT},
    };
    auto grey8 = NewImage(4, 3, IMG_GREY8);
    auto grey16 = NewImage(4, 3, IMG_GREY16);
    for (const Need& n : needs) {
        auto target = NewImage(4, 3, n.destinationType);
        // An 8-bit grey source is the wrong type for each conversion listed above; an entry that
        // wants 8-bit input would be given the 16-bit image instead.
        const OZO_Image* wrong = n.status == ST_CONVERT_NEEDS_8BIT ? grey16.get() : grey8.get();
        // The outer parentheses are required, because a call binds more tightly than the .*
        // operator.
        EXPECT_EQ(((*target).*n.conversion)(wrong), n.status);
    }
    // A conversion called on a class that does not have it.
    auto g8 = NewImage(4, 3, IMG_GREY8);
    // The source is a valid 8-bit image of the right size, so the refusal can only come from the
    // destination's own type.
    EXPECT_EQ(grey8->Convert8BitTo16Bit(g8.get()), ST_NOT_FOR_TYPE);
}

TEST(Conversions, ASourceWhosePixelsAreLostGives210AndReleasesBothStores) {
    auto source = NewImage(4, 3, IMG_GREY8);
    auto destination = NewImage(4, 3, IMG_FLOAT);
    ozotest::LoseThePixels(*source);
    // Types and sizes match, so the call gets past its checks and fails on the pixels. A pin left
    // behind on that path would keep the count above 0.
    EXPECT_EQ(destination->Convert8BitToFloat(source.get()), ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(destination->store->PinCount(), 0);
    EXPECT_EQ(source->store->PinCount(), 0);
}

// Sends the values through an image of codeB and back. The comparison is exact, so the type in the
// middle must be able to represent each value passed in.
template <class A, class B>
void RoundTrip(int codeA, int codeB, std::vector<A> values) {
    auto a = MakeImage<A>(codeA, int(values.size()), 1, values);
    auto b = NewImage(int(values.size()), 1, codeB);
    auto back = NewImage(int(values.size()), 1, codeA);
    ASSERT_EQ(a->ConvertInto(b.get()), 0);
    ASSERT_EQ(b->ConvertInto(back.get()), 0);
    EXPECT_EQ(ElementsOf<A>(*back), values) << codeA << " through " << codeB;
}

TEST(ConvertInto, RoundTripsKeepEveryValue) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[size_t(i)] = uint8_t(i);
    RoundTrip<uint8_t, uint16_t>(IMG_GREY8, IMG_GREY16, bytes);
    std::vector<uint16_t> words(65536);
    for (int i = 0; i < 65536; ++i) words[size_t(i)] = uint16_t(i);
    // Float holds whole numbers exactly up to 2^24, which covers all 65536 words.
    RoundTrip<uint16_t, float>(IMG_GREY16, IMG_FLOAT, words);
    std::vector<uint32_t> longs = {0, 1, 4294967295u, 2147483648u, 16777217u};
    for (int i = 0; i < 1000; ++i) longs.push_back(uint32_t(random()));
    // Double has 53 significant bits and keeps any 32-bit value; going through float would already
    // lose 16777217.
    RoundTrip<uint32_t, double>(IMG_UINT32, IMG_DOUBLE, longs);
}

TEST(ColourOperations, ChannelsGreyPaletteAndPlanes) {
    // Planar order: reds 10 and 200, greens 20 and 201, blues 30 and 202.
    auto rgb = MakeImage<uint8_t>(IMG_RGB24, 2, 1, {10, 200, 20, 201, 30, 202});
    auto red = NewImage(2, 1, IMG_GREY8), green = NewImage(2, 1, IMG_GREY8), blue = NewImage(2, 1, IMG_BINARY);
    ASSERT_EQ(red->ExtractRedChannel(rgb.get()), 0);
    ASSERT_EQ(green->ExtractGreenChannel(rgb.get()), 0);
    ASSERT_EQ(blue->ExtractBlueChannel(rgb.get()), 0);  // the binary class has the channels too
    EXPECT_EQ(ElementsOf<uint8_t>(*red), (std::vector<uint8_t>{10, 200}));
    EXPECT_EQ(ElementsOf<uint8_t>(*green), (std::vector<uint8_t>{20, 201}));
    EXPECT_EQ(ElementsOf<uint8_t>(*blue), (std::vector<uint8_t>{30, 202}));

    auto grey = MakeImage<uint8_t>(IMG_GREY8, 2, 1, {7, 255});
    auto coloured = NewImage(2, 1, IMG_RGB24);
    ASSERT_EQ(coloured->Convert8BitTo24Bit(grey.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*coloured), (std::vector<uint8_t>{7, 255, 7, 255, 7, 255}));
    std::vector<PaletteEntry> palette(256);
    palette[7] = {1, 2, 3, 0};     // blue, green, red
    palette[255] = {4, 5, 6, 0};
    ASSERT_EQ(coloured->Convert8BitTo24BitWithPalette(grey.get(), palette.data()), 0);
    // The palette entry lists blue first but the image stores red first, so grey 7 with entry {1,
    // 2, 3} becomes red 3, green 2, blue 1.
    EXPECT_EQ(ElementsOf<uint8_t>(*coloured), (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
    EXPECT_EQ(coloured->Convert8BitTo24BitWithPalette(grey.get(), nullptr), ST_RGB_NEEDS_FILE_PALETTE);
    EXPECT_EQ(coloured->Convert8BitTo24BitWithPalette(red.get(), nullptr), ST_RGB_NEEDS_FILE_PALETTE);

    auto composed = NewImage(2, 1, IMG_RGB24);
    // The blue plane is a binary image holding 30 and 202. It is accepted as an 8-bit plane and
    // its bytes are taken as they are.
    ASSERT_EQ(composed->ComposeFromPlanes(red.get(), green.get(), blue.get()), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*composed), ElementsOf<uint8_t>(*rgb));
    auto wide = NewImage(2, 1, IMG_GREY16);
    auto other = NewImage(3, 1, IMG_GREY8);
    EXPECT_EQ(composed->ComposeFromPlanes(red.get(), wide.get(), blue.get()), ST_CONVERT_NEEDS_8BIT);
    EXPECT_EQ(composed->ComposeFromPlanes(red.get(), nullptr, blue.get()), ST_NO_SOURCE);
    EXPECT_EQ(composed->ComposeFromPlanes(red.get(), green.get(), other.get()), ST_WIDTH_DIFFERS);
    // The three refused calls above must have left the earlier composition in place.
    EXPECT_EQ(ElementsOf<uint8_t>(*composed), ElementsOf<uint8_t>(*rgb));

    std::vector<uint8_t> grey2(2);
    // Grey levels of an RGB image are its green plane, and CopyToDoubles below reads the same one.
    rgb->WriteGreyLevels(grey2.data(), 2);
    EXPECT_EQ(grey2, (std::vector<uint8_t>{20, 201}));
    std::vector<double> doubles(2);
    ASSERT_EQ(rgb->CopyToDoubles(doubles.data()), 0);
    EXPECT_EQ(doubles, (std::vector<double>{20, 201}));
}

TEST(ComplexParts, RealImaginaryMagnitudeArgument) {
    // Two pixels, 3 - 4i and -1 + 0i, with the real parts stored first. The magnitudes are sqrt(9
    // + 16) = 5 and 1.
    auto complex = MakeImage<double>(IMG_SPECTRUM, 2, 1, {3, -1, -4, 0});
    auto out = NewImage(2, 1, IMG_DOUBLE);
    ASSERT_EQ(out->ExtractRealPart(complex.get()), 0);
    EXPECT_EQ(ElementsOf<double>(*out), (std::vector<double>{3, -1}));
    ASSERT_EQ(out->ExtractImaginaryPart(complex.get()), 0);
    EXPECT_EQ(ElementsOf<double>(*out), (std::vector<double>{-4, 0}));
    ASSERT_EQ(out->ExtractMagnitude(complex.get()), 0);
    EXPECT_EQ(ElementsOf<double>(*out), (std::vector<double>{5, 1}));
    ASSERT_EQ(out->ExtractArgument(complex.get()), 0);
    EXPECT_DOUBLE_EQ(ElementsOf<double>(*out)[0], std::atan2(-4.0, 3.0));
    EXPECT_DOUBLE_EQ(ElementsOf<double>(*out)[1], std::acos(-1.0));  // (-1, 0): pi, in (-pi, pi]
    auto notComplex = NewImage(2, 1, IMG_DOUBLE);
    auto narrow = NewImage(1, 1, IMG_COMPLEX);
    EXPECT_EQ(out->ExtractRealPart(notComplex.get()), ST_CONVERT_NEEDS_COMPLEX);
    EXPECT_EQ(out->ExtractRealPart(narrow.get()), ST_WIDTH_DIFFERS);
    EXPECT_EQ(out->ExtractRealPart(nullptr), ST_NO_SOURCE);
    auto f = NewImage(2, 1, IMG_FLOAT);
    EXPECT_EQ(f->ExtractRealPart(complex.get()), ST_NOT_FOR_TYPE);
}

TEST(SameTypeOperations, AbsoluteValue) {
    auto c = MakeImage<double>(IMG_COMPLEX, 1, 1, {3, -4});
    auto cOut = NewImage(1, 1, IMG_COMPLEX);
    ASSERT_EQ(cOut->AbsoluteValue(c.get()), 0);
    // The magnitude goes into the real part and the imaginary part is cleared, so the result stays
    // a complex image.
    EXPECT_EQ(ElementsOf<double>(*cOut), (std::vector<double>{5, 0}));
    auto f = MakeImage<float>(IMG_FLOAT, 3, 1, {-2.5f, -0.0f, std::nanf("")});
    auto fOut = NewImage(3, 1, IMG_FLOAT);
    ASSERT_EQ(fOut->AbsoluteValue(f.get()), 0);
    const std::vector<float> out = ElementsOf<float>(*fOut);
    EXPECT_EQ(out[0], 2.5f);
    // The comparison has to look at the sign bit, because -0.0 == 0.0 is true.
    EXPECT_FALSE(std::signbit(out[1]));
    EXPECT_TRUE(std::isnan(out[2]));
    auto w = MakeImage<uint16_t>(IMG_GREY16, 2, 1, {65535, 3});
    auto wOut = NewImage(2, 1, IMG_GREY16);
    ASSERT_EQ(wOut->AbsoluteValue(w.get()), 0);
    // Unsigned values pass through unchanged; 65535 read as a signed word would be -1 and come out
    // as 1.
    EXPECT_EQ(ElementsOf<uint16_t>(*wOut), (std::vector<uint16_t>{65535, 3}));
    auto spectrum = NewImage(1, 1, IMG_SPECTRUM);
    EXPECT_EQ(cOut->AbsoluteValue(spectrum.get()), ST_TYPE_DIFFERS);
    // Copying a spectrum into a complex image is refused as well.
    EXPECT_EQ(cOut->CopySameType(spectrum.get()), ST_TYPE_DIFFERS);
}

TEST(SameTypeOperations, CopyToDoublesWidensUnsigned) {
    auto u = MakeImage<uint32_t>(IMG_UINT32, 2, 1, {4294967295u, 1});
    std::vector<double> out(2);
    ASSERT_EQ(u->CopyToDoubles(out.data()), 0);
    // A signed reading of the first element would give -1 here.
    EXPECT_EQ(out, (std::vector<double>{4294967295.0, 1}));
    auto c = NewImage(2, 1, IMG_COMPLEX);
    EXPECT_EQ(c->CopyToDoubles(out.data()), ST_NOT_FOR_TYPE);
}

}  // namespace
