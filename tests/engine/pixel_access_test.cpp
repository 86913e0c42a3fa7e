// Reading one pixel, the probe and information texts, the luminance and argument planes, the 5 x 5
// block write and image equality, for every pixel type.
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/pixel_access.h"

using namespace OZOengine;
using ozotest::LoseThePixels;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

// Indexes whole elements of T from the start of the buffer, so T must match the stored type: with
// uint16_t, element 6 is bytes 12 and 13. Planes lie one after another, so a later plane starts a
// full width x height further on. The access takes no pin and needs the buffer to be in memory.
template <class T>
T* Elements(OZO_BasicImage& image) {
    return reinterpret_cast<T*>(image.store->buffer);
}

// New images hold whatever the allocator gave.
void Clear(OZO_BasicImage& image) { std::memset(image.store->buffer, 0, size_t(image.store->byteSize)); }

// Writes element i of every plane as if raw bytes were i * 37 + 11, so that a read from a wrong
// index or plane gives something else than the value under test.
void FillWithNoise(OZO_BasicImage& image) {
    // Only the low byte is kept: i = 0 gives 11, i = 7 gives 270 - 256 = 14. As 37 is odd, the
    // pattern repeats only after 256 bytes, so neighbouring elements and the planes of these small
    // images differ.
    for (int64_t i = 0; i < image.store->byteSize; ++i) image.store->buffer[i] = uint8_t(i * 37 + 11);
}

// Runs the body with a decimal-comma locale for LC_ALL, restoring the previous one afterwards;
// false when no such locale is installed.
bool WithDecimalComma(const std::function<void()>& body) {
    // A null locale name only queries. The answer is copied into a string because later setlocale
    // calls may overwrite the storage it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        // A refused name leaves the locale as it was, so nothing has to be restored before trying
        // the next one.
        if (!std::setlocale(LC_ALL, name)) continue;
        char probe[16];
        // Prints 0.5 to see whether the accepted locale really changes number formatting. The body
        // runs only if the comma shows up, otherwise the tests in it would pass without proving
        // anything.
        std::snprintf(probe, sizeof probe, "%g", 0.5);
        const bool comma = std::string(probe) == "0,5";
        if (comma) body();
        // Restored before either outcome is handled, so the next name and the tests that follow
        // start from the original locale.
        std::setlocale(LC_ALL, before.c_str());
        if (comma) return true;
    }
    std::setlocale(LC_ALL, before.c_str());
    return false;
}

// ---- pixel values and probe texts

struct PixelCase {
    const char* what;
    // Type code 1 to 9 for CreateImageOfType. The element type used by write has to fit it.
    int type;
    // Writes the pixel at (2, 1) of a 4 x 3 image.
    std::function<void(OZO_Image&)> write;
    // Expected result of GetPixelValue. Its kind decides how many components count: d1 for real
    // values, d1 and d2 for complex ones, all three for RGB.
    PixelValue value;
    const char* text;
};

// Index of pixel (2, 1) in a plane 4 wide: 1 * 4 + 2 = 6. The row and column differ, so swapping x
// and y would read index 1 * 1 + ... no longer 6 but another, noisy element.
constexpr int64_t kAt = 1 * 4 + 2;

// The value is captured by copy because the returned function sits in the case table and runs long
// after Put has returned.
template <class T>
std::function<void(OZO_Image&)> Put(T v) {
    return [v](OZO_Image& image) { Elements<T>(image)[kAt] = v; };
}

// A 4 x 3 plane has 12 one-byte elements, so red, green and blue of the pixel go to bytes 6, 18
// and 30.
std::function<void(OZO_Image&)> PutRgb(uint8_t r, uint8_t g, uint8_t b) {
    return [=](OZO_Image& image) {
        uint8_t* p = Elements<uint8_t>(image);
        p[kAt] = r;
        p[12 + kAt] = g;
        p[24 + kAt] = b;
    };
}

// The imaginary plane starts 12 doubles after the real one, so the two parts go to elements 6 and
// 18, not side by side.
std::function<void(OZO_Image&)> PutComplex(double re, double im) {
    return [=](OZO_Image& image) {
        double* p = Elements<double>(image);
        p[kAt] = re;
        p[12 + kAt] = im;
    };
}

// The texts follow %g with six significant digits while the values are compared exactly. Floats
// near 123456789 are 8 apart, so that number is stored as 123456792 and printed as 1.23457e+08.
// 0.1f is expected as the double it widens to, yet still prints as 0.1. Binary pixels read as 1
// for any of the non-zero bytes tried here.
const PixelCase kPixelCases[] = {
    {"binary 0", 1, Put<uint8_t>(0), PixelValue::Real(0), " i=0"},
    {"binary stored as 2", 1, Put<uint8_t>(2), PixelValue::Real(1), " i=1"},
    {"binary stored as 255", 1, Put<uint8_t>(255), PixelValue::Real(1), " i=1"},
    {"8-bit", 2, Put<uint8_t>(255), PixelValue::Real(255), " i=255"},
    {"16-bit", 3, Put<uint16_t>(65535), PixelValue::Real(65535), " i=65535"},
    {"RGB", 4, PutRgb(10, 20, 30), PixelValue::Rgb(10, 20, 30), " r=10; g=20; b=30"},
    {"RGB extremes", 4, PutRgb(0, 255, 128), PixelValue::Rgb(0, 255, 128), " r=0; g=255; b=128"},
    {"32-bit above 2^31 - 1", 5, Put<uint32_t>(2147483648u), PixelValue::Real(2147483648.0), " i=2147483648"},
    {"32-bit largest", 5, Put<uint32_t>(4294967295u), PixelValue::Real(4294967295.0), " i=4294967295"},
    {"float 0.1", 6, Put<float>(0.1f), PixelValue::Real(double(0.1f)), " i=0.1"},
    {"float six digits", 6, Put<float>(123456789.0f), PixelValue::Real(123456792.0), " i=1.23457e+08"},
    {"float small", 6, Put<float>(-2.5e-7f), PixelValue::Real(double(-2.5e-7f)), " i=-2.5e-07"},
    {"double", 7, Put<double>(0.1), PixelValue::Real(0.1), " i=0.1"},
    {"double integral", 7, Put<double>(1234567.0), PixelValue::Real(1234567.0), " i=1.23457e+06"},
    {"double minus zero", 7, Put<double>(-0.0), PixelValue::Real(-0.0), " i=-0"},
    {"complex", 8, PutComplex(1, -2), PixelValue::Complex(1, -2), " Re=1, Im=-2"},
    {"spectrum", 9, PutComplex(0.5, 1e300), PixelValue::Complex(0.5, 1e300), " Re=0.5, Im=1e+300"},
};

}  // namespace

TEST(PixelAccess, EveryTypeReadsItsPixelAsValueAndProbeText) {
    for (const PixelCase& c : kPixelCases) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(4, 3, c.type));
        // The noise has to come before the case's own write, which then replaces just the pixel
        // under test.
        FillWithNoise(*image);
        c.write(*image);
        const PixelValue v = image->GetPixelValue(2, 1);
        EXPECT_EQ(v.kind, c.value.kind) << c.what;
        EXPECT_EQ(v.d1, c.value.d1) << c.what;
        // 0.0 and -0.0 compare equal, so the line above cannot tell them apart. The sign bit does,
        // which the minus zero case needs.
        EXPECT_EQ(std::signbit(v.d1), std::signbit(c.value.d1)) << c.what;
        // For real values the further components are not compared; nothing is expected of them
        // here.
        if (c.value.kind != VALUE_REAL) {
            EXPECT_EQ(v.d2, c.value.d2) << c.what;
        }
        if (c.value.kind == VALUE_RGB) {
            EXPECT_EQ(v.d3, c.value.d3) << c.what;
        }
        EXPECT_EQ(image->GetPixelText(2, 1), c.text) << c.what;
        // Each read has to give back the pin it took, or the store would count as in use from then
        // on.
        EXPECT_EQ(image->store->PinCount(), 0) << c.what;
    }
}

TEST(PixelAccess, NonFiniteFloatingPixelsFormatAsTheCLibraryDoes) {
    OZO_Image8 image(1, 1);
    Elements<double>(image)[0] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(image.GetPixelText(0, 0), " i=inf");
    Elements<double>(image)[0] = -kNaN;
    EXPECT_TRUE(std::isnan(image.GetPixelValue(0, 0).d1));
    const std::string text = image.GetPixelText(0, 0);
    // Whether the sign of a NaN is printed depends on the C library, so both spellings pass.
    EXPECT_TRUE(text == " i=nan" || text == " i=-nan") << text;
}

// The printf family takes its decimal separator from the process locale. These texts must not
// follow it, or 0.5 would turn into 0,5 for some users.
TEST(PixelAccess, TextsKeepTheDecimalPointUnderAUserLocaleWithComma) {
    OZO_ImageF grey(1, 1);
    Elements<float>(grey)[0] = 0.5f;
    OZO_Image8C complex(1, 1);
    Elements<double>(complex)[0] = 1.5;
    Elements<double>(complex)[1] = -2.25;
    const bool ran = WithDecimalComma([&] {
        EXPECT_EQ(grey.GetPixelText(0, 0), " i=0.5");
        EXPECT_EQ(complex.GetPixelText(0, 0), " Re=1.5, Im=-2.25");
        // Placed in the cache by hand: -0.25 is not a pixel of this image, so finding it in the
        // text shows that the cached extremes were used, and both have a fraction to format.
        grey.cache.cachedMin = PixelValue::Real(-0.25);
        grey.cache.cachedMax = PixelValue::Real(0.5);
        EXPECT_NE(grey.GetInfoText().find(" min. luminance: -0.25\n max. luminance: 0.5"), std::string::npos)
            << grey.GetInfoText();
        EXPECT_EQ(ozo::FormatC("%g|%.3f|%d", 1.5, 2.0, 7), "1.5|2.000|7");
    });
    // Without a suitable locale the body never ran, so the test reports itself as skipped instead
    // of passed.
    if (!ran) GTEST_SKIP() << "no locale with a decimal comma installed";
}

TEST(PixelAccess, LongTextsAreNotCut) {
    const std::string tail(1000, 'x');
    // The result has 1000 + 4 characters. The number stands at the end, where a formatter with a
    // smaller fixed buffer would lose it.
    EXPECT_EQ(ozo::FormatC("%s%g", tail.c_str(), 0.25), tail + "0.25");
}

// With 3 x 2 pixels a plane has 6 elements: bytes 0, 6 and 12 for the colours, doubles 0 and 6 for
// the complex parts. Asking for a plane the type does not have gives null, which callers must
// check.
TEST(PixelAccess, PlanesOfColourAndComplexImagesOnly) {
    OZO_Image3 rgb(3, 2);
    EXPECT_EQ(rgb.GetRedPlane(), rgb.store->buffer);
    EXPECT_EQ(rgb.GetGreenPlaneConst(), rgb.store->buffer + 6);
    EXPECT_EQ(rgb.GetBluePlane(), rgb.store->buffer + 12);
    EXPECT_EQ(rgb.GetRealPlane(), nullptr);
    OZO_Image8C complex(3, 2);
    EXPECT_EQ(complex.GetRealPlaneConst(), Elements<double>(complex));
    EXPECT_EQ(complex.GetImaginaryPlane(), Elements<double>(complex) + 6);
    EXPECT_EQ(complex.GetRedPlane(), nullptr);
}

TEST(PixelAccess, ReadsOfASwappedOutImageThatCannotComeBackThrow210AndLeaveNothingPinned) {
    for (int type = 1; type <= 9; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(3, 3, type));
        LoseThePixels(*image);
        // Both arrays are given and (1, 1) lies inside the image, so the block write really has to
        // reach the pixels. With a null array or a block wholly outside it would return without
        // touching them.
        const double values[25] = {};
        EXPECT_EQ(ozotest::StatusOf([&] { image->GetPixelValue(1, 1); }), ST_CACHE_RESTORE_FAILED) << type;
        EXPECT_EQ(ozotest::StatusOf([&] { image->GetPixelText(1, 1); }), ST_CACHE_RESTORE_FAILED) << type;
        EXPECT_EQ(ozotest::StatusOf([&] { image->SetBlock5x5(values, values, 1, 1); }), ST_CACHE_RESTORE_FAILED) << type;
        // The RGB text counts the levels of each channel from the pixels themselves, so it needs
        // them in memory too.
        if (type == IMG_RGB24) {
            EXPECT_EQ(ozotest::StatusOf([&] { image->GetInfoText(); }), ST_CACHE_RESTORE_FAILED);
        }
        // A pin that failed must not stay counted, even after several failures in a row.
        EXPECT_EQ(image->store->PinCount(), 0) << type;
    }
}

// ---- information texts

namespace {

// An image whose statistics slots answer what the test sets, as they will once histograms and
// labelling are built; the texts must show exactly these answers.
template <class Base>
class ScriptedStatistics : public Base {
public:
    using Base::Base;
    PixelValue GetMinValue() override {
        calls += "min ";
        return minimum;
    }
    PixelValue GetMaxValue() override {
        calls += "max ";
        return maximum;
    }
    unsigned CountOccupiedLevels() override {
        calls += "levels ";
        return levels;
    }
    // Set by the test before it asks for the text. The kind matters as much as the numbers: RGB
    // records are shown as one grey level, and records that are not complex show an imaginary part
    // of 0.
    PixelValue minimum, maximum;
    unsigned levels = 0;
    std::string calls;
};

// Answers the object queries with fixed figures and logs each call with its connectivity argument,
// so a test can check both the order of the calls and what was asked for.
class ScriptedObjects : public OZO_ImageB {
public:
    using OZO_ImageB::OZO_ImageB;
    int MeasureObjects() override {
        calls += "measure ";
        return 0;
    }
    int GetObjectCount(int connectivity) override {
        calls += "count(" + std::to_string(connectivity) + ") ";
        return 3;
    }
    double GetMeanObjectArea(int connectivity) override {
        calls += "mean(" + std::to_string(connectivity) + ") ";
        return 2.5;
    }
    uint32_t GetMaxObjectArea(int connectivity) override {
        calls += "max(" + std::to_string(connectivity) + ") ";
        // Larger than 2147483647, so the text comes out right only if the area is formatted as an
        // unsigned number.
        return 4000000000u;
    }
    std::string calls;
};

}  // namespace

TEST(PixelAccess, IntegralInformationTextShowsTruncatedExtremesAndLevels) {
    ScriptedStatistics<OZO_Image2> grey16(640, 480);
    // Integral types cut the fraction off: 5.9 is shown as 5, where rounding would give 6.
    grey16.minimum = PixelValue::Real(5.9);
    grey16.maximum = PixelValue::Real(60000);
    grey16.levels = 17;
    EXPECT_EQ(grey16.GetInfoText(),
              " width: 640\n height: 480\n bpp: 16\n Integral type\n min. luminance: 5\n max. luminance: 60000\n"
              " number of distinct levels: 17");

    ScriptedStatistics<OZO_Image4> grey32(2, 1);
    grey32.minimum = PixelValue::Real(0);
    // The largest 32-bit level. It does not fit a signed int, so a conversion through int would
    // spoil the text.
    grey32.maximum = PixelValue::Real(4294967295.0);
    grey32.levels = 2;
    EXPECT_EQ(grey32.GetInfoText(),
              " width: 2\n height: 1\n bpp: 32\n Integral type\n min. luminance: 0\n max. luminance: 4294967295\n"
              " number of distinct levels: 2");

    ScriptedStatistics<OZO_Image1> grey8(3, 7);
    grey8.minimum = PixelValue::Real(0);
    grey8.maximum = PixelValue::Real(255);
    grey8.levels = 256;
    EXPECT_EQ(grey8.GetInfoText(),
              " width: 3\n height: 7\n bpp: 8\n Integral type\n min. luminance: 0\n max. luminance: 255\n"
              " number of distinct levels: 256");
}

TEST(PixelAccess, FloatingInformationTextShowsExtremesWithG) {
    ScriptedStatistics<OZO_ImageF> single(5, 4);
    single.minimum = PixelValue::Real(-1.5);
    // Seven digits, one more than %g keeps: 1234567 is shown as 1.23457e+06.
    single.maximum = PixelValue::Real(1234567.0);
    EXPECT_EQ(single.GetInfoText(),
              " width: 5\n height: 4\n bpp: 32\n Floating point type\n min. luminance: -1.5\n"
              " max. luminance: 1.23457e+06");

    ScriptedStatistics<OZO_Image8> dbl(1, 1);
    dbl.minimum = PixelValue::Real(1e-300);
    dbl.maximum = PixelValue::Real(0.1);
    EXPECT_EQ(dbl.GetInfoText(),
              " width: 1\n height: 1\n bpp: 64\n Floating point type\n min. luminance: 1e-300\n max. luminance: 0.1");
}

TEST(PixelAccess, InformationTextWithTheDefaultStatisticsStillNamesTheImage) {
    OZO_Image1 grey(2, 2);
    // rfind with position 0 can only match at the very start, so this is a prefix test. The
    // statistics lines after the type are left open.
    EXPECT_EQ(grey.GetInfoText().rfind(" width: 2\n height: 2\n bpp: 8\n Integral type\n", 0), 0u);
    OZO_Image8 dbl(2, 2);
    EXPECT_EQ(dbl.GetInfoText().rfind(" width: 2\n height: 2\n bpp: 64\n Floating point type\n", 0), 0u);
}

TEST(PixelAccess, ComplexInformationTextShowsBothPartsOfTheExtremes) {
    ScriptedStatistics<OZO_Image8C> complex(8, 2);
    complex.minimum = PixelValue::Complex(-1, -3.5);
    complex.maximum = PixelValue::Complex(2, 0.25);
    // The blank after the real maximum, before the line break, is part of the expected text. The
    // order is both real extremes first, then both imaginary ones.
    EXPECT_EQ(complex.GetInfoText(),
              " width: 8\n height: 2\n bpp: 128\n Complex type\n min. real luminance: -1\n max. real luminance: 2 \n"
              " min. imag. luminance: -3.5\n max. imag. luminance: 0.25");
    // Extremes that are not complex records contribute no imaginary part.
    complex.minimum = PixelValue::Real(-7);
    complex.maximum = PixelValue::Real(7);
    EXPECT_EQ(complex.GetInfoText(),
              " width: 8\n height: 2\n bpp: 128\n Complex type\n min. real luminance: -7\n max. real luminance: 7 \n"
              " min. imag. luminance: 0\n max. imag. luminance: 0");
}

TEST(PixelAccess, BinaryInformationTextMeasuresThenCountsEightConnectedObjects) {
    ScriptedObjects binary(10, 6);
    EXPECT_EQ(binary.GetInfoText(),
              " width: 10\n height: 6\n bpp: 1\n Blob count(8-conn): 3\n Average blob area(8-conn): 2.5\n"
              " Max. blob area(8-conn): 4000000000\n");
    // The objects must be measured before anything is asked about them, and measured once for all
    // three figures. Argument 0 is what yields the lines marked 8-conn.
    EXPECT_EQ(binary.calls, "measure count(0) mean(0) max(0) ");
}

TEST(PixelAccess, RgbInformationTextAddsTheRangeOfEachChannel) {
    ScriptedStatistics<OZO_Image3> rgb(4, 3);
    uint8_t* red = rgb.GetRedPlane();
    uint8_t* green = rgb.GetGreenPlane();
    uint8_t* blue = rgb.GetBluePlane();
    // Red and green are constant at the two ends of the range, which checks levels 0 and 255. Blue
    // runs from 100 to 111 until two of its pixels are replaced below, giving it a range of 3 to
    // 254.
    for (int i = 0; i < 12; ++i) {
        red[i] = 0;
        green[i] = 255;
        blue[i] = uint8_t(100 + i);
    }
    blue[5] = 3;
    blue[11] = 254;
    // The grey extremes come as RGB records, shown as their grey levels.
    rgb.minimum = PixelValue::Rgb(10, 20, 30);
    // The grey level is the truncated mean: (200 + 210 + 251) / 3 = 220.33 is shown as 220, and
    // the minimum (10 + 20 + 30) / 3 as 20.
    rgb.maximum = PixelValue::Rgb(200, 210, 251);
    rgb.levels = 9;
    const std::string expected =
        " width: 4\n height: 3\n bpp: 24\n Integral type\n min. luminance: 20\n max. luminance: 220\n"
        " number of distinct levels: 9\n min.R 0\n max.R 0\n min.G 255\n max.G 255\n min.B 3\n max.B 254";
    EXPECT_EQ(rgb.GetInfoText(), expected);
    EXPECT_EQ(rgb.store->PinCount(), 0);
    EXPECT_TRUE(rgb.cache.redCounted && rgb.cache.greenCounted && rgb.cache.blueCounted);
    // Exactly one blue pixel has level 3, and all 12 green ones have level 255. This checks the
    // tables themselves, not just the ranges read from them.
    EXPECT_EQ(rgb.cache.channelCounts->blue[3], 1u);
    EXPECT_EQ(rgb.cache.channelCounts->green[255], 12u);

    // The tables are counted once and kept while nobody declares the pixels changed ...
    red[0] = 77;
    // The write through the plane pointer went unnoticed, so the text still says max.R 0. Code
    // that writes pixels directly has to call PixelsChanged itself.
    EXPECT_EQ(rgb.GetInfoText(), expected);
    // ... and counted again afterwards.
    rgb.PixelsChanged();
    // The other eleven red pixels are still 0, so only the maximum moves to 77.
    EXPECT_NE(rgb.GetInfoText().find(" min.R 0\n max.R 77\n"), std::string::npos);
}

TEST(PixelAccess, ChannelLevelsOfEmptyAndFullTables) {
    uint32_t counts[256] = {};
    // An empty table gives a lowest level of 255 above a highest level of 0. No table with a count
    // in it can give that reversed pair, so it marks emptiness; a single level gives the same
    // number twice.
    EXPECT_EQ(LowestLevel(counts), 255);
    EXPECT_EQ(HighestLevel(counts), 0);
    counts[255] = 1;
    EXPECT_EQ(LowestLevel(counts), 255);
    EXPECT_EQ(HighestLevel(counts), 255);
    counts[255] = 0;
    counts[0] = 4;
    EXPECT_EQ(LowestLevel(counts), 0);
    EXPECT_EQ(HighestLevel(counts), 0);
}

// ---- luminance and argument planes

TEST(PixelAccess, RgbLuminanceIsTheTruncatedMeanOfTheChannels) {
    OZO_Image3 rgb(3, 2);
    const uint8_t r[6] = {255, 255, 1, 0, 100, 7};
    const uint8_t g[6] = {255, 255, 1, 0, 50, 8};
    const uint8_t b[6] = {255, 254, 0, 2, 0, 9};
    std::memcpy(rgb.GetRedPlane(), r, 6);
    std::memcpy(rgb.GetGreenPlane(), g, 6);
    std::memcpy(rgb.GetBluePlane(), b, 6);
    // Worked by hand: (255 + 255 + 254) / 3 = 254.67 gives 254, (1 + 1 + 0) / 3 and (0 + 0 + 2) /
    // 3 give 0, (100 + 50 + 0) / 3 gives 50. The sum can reach 765, so it must be formed in
    // something wider than a byte.
    const std::vector<uint8_t> expected = {255, 254, 0, 0, 50, 8};

    // One element more than the image has pixels. It is a guard that a write past the end would
    // change.
    std::vector<uint8_t> out(7, 0xAB);
    rgb.ComputeLuminance(out.data());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), expected);
    EXPECT_EQ(out[6], 0xAB);  // nothing past width x height
    EXPECT_EQ(rgb.store->PinCount(), 0);

    rgb.RefreshLuminanceCache();
    ASSERT_NE(rgb.cache.derivedPlane, nullptr);
    const auto* plane = static_cast<const uint8_t*>(rgb.cache.derivedPlane);
    EXPECT_EQ(std::vector<uint8_t>(plane, plane + 6), expected);
    // Recomputed in the same plane on every call.
    rgb.GetBluePlane()[2] = 253;
    // No PixelsChanged was called after the blue pixel was altered, so the refresh may not rely on
    // being told. Pixel 2 becomes (1 + 1 + 253) / 3 = 85.
    rgb.RefreshLuminanceCache();
    // The address stays the same, so the pointer taken after the first refresh can be used to read
    // the new values.
    EXPECT_EQ(rgb.cache.derivedPlane, plane);
    EXPECT_EQ(plane[2], 85);
}

TEST(PixelAccess, ComplexLuminanceIsTheModulusAndArgumentThePhase) {
    OZO_Image8C complex(3, 2);
    // The first two pairs are the triangles 3-4-5 and 5-12-13 with exact results. Squaring 1e200
    // gives 1e400, beyond the largest double of about 1.8e308, and squaring 1e-200 gives 0, so a
    // plain square root of the sum would return infinity and 0.
    const double re[6] = {3, -5, 0, 1e200, 1e-200, -1};
    const double im[6] = {4, 12, 0, 1e200, 0, -1};
    std::memcpy(complex.GetRealPlane(), re, sizeof re);
    std::memcpy(complex.GetImaginaryPlane(), im, sizeof im);

    double magnitude[6];
    complex.ComputeLuminance(magnitude);
    EXPECT_EQ(magnitude[0], 5.0);
    EXPECT_EQ(magnitude[1], 13.0);
    EXPECT_EQ(magnitude[2], 0.0);
    // Squares that overflow or underflow do not take the modulus with them.
    EXPECT_DOUBLE_EQ(magnitude[3], std::sqrt(2.0) * 1e200);
    EXPECT_EQ(magnitude[4], 1e-200);
    EXPECT_DOUBLE_EQ(magnitude[5], std::sqrt(2.0));

    double argument[6];
    complex.ComputeArgument(argument);
    EXPECT_DOUBLE_EQ(argument[0], std::atan2(4.0, 3.0));
    EXPECT_DOUBLE_EQ(argument[1], std::atan2(12.0, -5.0));
    EXPECT_EQ(argument[2], 0.0);
    // Equal parts lie on the diagonal whatever their size, so 1e200 in both still gives a quarter
    // of pi.
    EXPECT_DOUBLE_EQ(argument[3], kPi / 4);
    EXPECT_EQ(argument[4], 0.0);
    EXPECT_DOUBLE_EQ(argument[5], -3 * kPi / 4);
    EXPECT_EQ(complex.store->PinCount(), 0);

    complex.RefreshLuminanceCache();
    ASSERT_NE(complex.cache.derivedPlane, nullptr);
    const auto* plane = static_cast<const double*>(complex.cache.derivedPlane);
    // Compared exactly: the cached plane must hold the same doubles ComputeLuminance writes into a
    // caller's array.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(plane[i], magnitude[i]) << i;
}

// The results differ from plain atan2 in two places. For (-1, -0.0) atan2 gives -pi, here it is
// +pi, and a NaN in either part gives 0 instead of spreading into the plane.
TEST(PixelAccess, ArgumentRules) {
    struct Case {
        double re, im, expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {-1, 0, kPi},
        {-1, -0.0, kPi},  // -0 counts as not below 0
        {0, -1, -kPi / 2},
        {0, 3, kPi / 2},
        {-1, -1, -3 * kPi / 4},
        {-1, 1, 3 * kPi / 4},
        {1, -1, -kPi / 4},
        {2, 0, 0},
        {kNaN, 1, 0},
        {-1, kNaN, 0},
        {0, kNaN, 0},
    };
    // The cases are split into two arrays because ComplexArgument takes the real and imaginary
    // parts as separate planes.
    std::vector<double> re, im;
    for (const Case& c : cases) {
        re.push_back(c.re);
        im.push_back(c.im);
    }
    std::vector<double> out(re.size());
    ComplexArgument(re.data(), im.data(), out.data(), int64_t(out.size()));
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_DOUBLE_EQ(out[i], cases[i].expected) << cases[i].re << ", " << cases[i].im;
    // EXPECT_EQ asks for the very same double, whereas EXPECT_DOUBLE_EQ above allows a difference
    // of a few units in the last place.
    EXPECT_EQ(ArgumentOf(-1, 0), 3.141592653589793);
    EXPECT_EQ(ArgumentOf(0, -1), -1.5707963267948966);
}

TEST(PixelAccess, FreePlaneFunctionsAgainstHandValues) {
    const uint8_t r[4] = {255, 255, 0, 1}, g[4] = {255, 255, 0, 1}, b[4] = {255, 254, 2, 1};
    uint8_t grey[4];
    // The output array comes last here but first in ComplexMagnitude. Both take plain pointers, so
    // a swapped argument is easily missed.
    GreyFromPlanes(r, g, b, 4, grey);
    EXPECT_EQ(std::vector<uint8_t>(grey, grey + 4), (std::vector<uint8_t>{255, 254, 0, 1}));

    const double re[3] = {6, 0, -8}, im[3] = {8, -2.5, 15};
    double magnitude[3];
    ComplexMagnitude(magnitude, re, im, 3);
    EXPECT_EQ(std::vector<double>(magnitude, magnitude + 3), (std::vector<double>{10, 2.5, 17}));
    const double nanRe[1] = {kNaN}, zero[1] = {0};
    // A NaN part makes the modulus NaN, while the argument of such a pixel is 0. The length of 1
    // leaves the other two results alone.
    ComplexMagnitude(magnitude, nanRe, zero, 1);
    EXPECT_TRUE(std::isnan(magnitude[0]));
}

TEST(PixelAccess, OtherTypesHaveNoLuminanceCache) {
    // The types left out are 4, 8 and 9, the colour and complex ones. For the rest the call is
    // allowed and simply leaves the plane null.
    for (int type : {1, 2, 3, 5, 6, 7}) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(3, 3, type));
        image->RefreshLuminanceCache();
        EXPECT_EQ(image->cache.derivedPlane, nullptr) << type;
    }
}

// ---- the 5 x 5 block

namespace {

// Values 100 to 124, row by row.
std::vector<double> BlockValues(double start = 100) {
    // The value for block row r and column c is start + 5r + c, so a number found in the image
    // tells which cell it came from. The centre is index 12.
    std::vector<double> v(25);
    for (int i = 0; i < 25; ++i) v[i] = start + i;
    return v;
}

// The 8-bit pixels as rows of text, for readable failures.
std::vector<std::vector<int>> Rows(OZO_Image1& image) {
    // Sized from the image, height rows of width zeros, so an image smaller than the block works
    // too.
    std::vector<std::vector<int>> rows(image.height, std::vector<int>(image.width));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) rows[y][x] = Elements<uint8_t>(image)[y * image.width + x];
    return rows;
}

}  // namespace

TEST(PixelAccess, BlockAtTheUpperLeftCornerWritesOnlyItsInsideCells) {
    OZO_Image1 image(6, 5);
    Clear(image);
    const std::vector<double> values = BlockValues(0);
    // The position names the centre of the block, so index 12 lands on (0, 0). Block rows and
    // columns 0 and 1 fall outside and are dropped, not moved inwards.
    image.SetBlock5x5(values.data(), nullptr, 0, 0);
    const std::vector<std::vector<int>> expected = {
        {12, 13, 14, 0, 0, 0}, {17, 18, 19, 0, 0, 0}, {22, 23, 24, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(Rows(image), expected);
    EXPECT_EQ(image.store->PinCount(), 0);
}

TEST(PixelAccess, BlockIsClippedAtEveryBorder) {
    struct Case {
        const char* where;
        // The centre of the block, which may itself lie outside the image. Cell (r, c) goes to
        // pixel (x - 2 + c, y - 2 + r), so a centre at y = 5 still reaches rows 3 and 4 of this
        // image, while x = -3 covers columns -5 to -1 and writes nothing.
        int x, y;
        std::vector<std::vector<int>> expected;
    };
    // 6 x 5 image, values 100 + 5r + c; 0 marks cells left alone.
    const Case cases[] = {
        {"lower right corner", 5, 4,
         {{0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0},
          {0, 0, 0, 100, 101, 102},
          {0, 0, 0, 105, 106, 107},
          {0, 0, 0, 110, 111, 112}}},
        {"top edge", 3, 0,
         {{0, 110, 111, 112, 113, 114},
          {0, 115, 116, 117, 118, 119},
          {0, 120, 121, 122, 123, 124},
          {0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0}}},
        {"left edge", 0, 2,
         {{102, 103, 104, 0, 0, 0},
          {107, 108, 109, 0, 0, 0},
          {112, 113, 114, 0, 0, 0},
          {117, 118, 119, 0, 0, 0},
          {122, 123, 124, 0, 0, 0}}},
        {"right edge", 4, 2,
         {{0, 0, 100, 101, 102, 103},
          {0, 0, 105, 106, 107, 108},
          {0, 0, 110, 111, 112, 113},
          {0, 0, 115, 116, 117, 118},
          {0, 0, 120, 121, 122, 123}}},
        {"bottom edge, one row inside", 2, 5,
         {{0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0},
          {100, 101, 102, 103, 104, 0},
          {105, 106, 107, 108, 109, 0}}},
        {"wholly outside", -3, 1, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}},
    };
    // Starting at 100 keeps all block values apart from 0, which stands for untouched cells, and
    // the largest, 124, still fits a byte.
    const std::vector<double> values = BlockValues();
    for (const Case& c : cases) {
        OZO_Image1 image(6, 5);
        Clear(image);
        image.SetBlock5x5(values.data(), nullptr, c.x, c.y);
        EXPECT_EQ(Rows(image), c.expected) << c.where;
    }
    // Smaller than the block: clipped on all four sides at once.
    OZO_Image1 small(2, 2);
    Clear(small);
    // Pixel (0, 0) takes block row 2, column 1, since 1 - 2 + 1 = 0 and 0 - 2 + 2 = 0. That is 100
    // + 10 + 1 = 111.
    small.SetBlock5x5(values.data(), nullptr, 1, 0);
    EXPECT_EQ(Rows(small), (std::vector<std::vector<int>>{{111, 112}, {116, 117}}));
}

TEST(PixelAccess, BlockStoresTheLowBitsOfTruncatedValues) {
    struct Case {
        const char* what;
        int type;
        double value;
        double stored;  // the element read back
    };
    // Integral types first drop the fraction and then keep the low bits. 256.7 becomes 256 and its
    // low byte is 0, -1.5 becomes -1 and then 255, 70000 - 65536 leaves 4464, and 4294967301 -
    // 4294967296 leaves 5. Nothing is clamped to the range. Floating types keep the fraction, and
    // a float too small for the value becomes infinity.
    const Case cases[] = {
        {"8-bit above range", 2, 256.7, 0},
        {"8-bit negative", 2, -1.5, 255},
        {"8-bit truncated", 2, 255.99, 255},
        {"8-bit NaN", 2, kNaN, 0},
        {"binary keeps 2", 1, 2.0, 2},
        {"binary keeps the low byte", 1, 259.5, 3},
        {"16-bit", 3, 70000, 4464},
        {"16-bit negative", 3, -1, 65535},
        {"32-bit", 5, 4294967301.0, 5},
        {"32-bit negative", 5, -2.9, 4294967294.0},
        {"float rounds", 6, 0.1, double(0.1f)},
        {"float beyond range", 6, 1e40, std::numeric_limits<double>::infinity()},
        {"double", 7, -0.1, -0.1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(5, 5, c.type));
        std::vector<double> values(25, 1.0);
        // Index 12 is the centre of the block. Placed at (2, 2) of a 5 x 5 image, the block covers
        // it exactly, so the value is also element 12 of the image.
        values[12] = c.value;
        image->SetBlock5x5(values.data(), nullptr, 2, 2);
        double got = 0;
        // Reads the raw element in its stored width. GetPixelValue would not do, because it turns
        // a binary 2 into 1 and so hides what was written.
        switch (c.type) {
        case 1:
        case 2: got = Elements<uint8_t>(*image)[12]; break;
        case 3: got = Elements<uint16_t>(*image)[12]; break;
        case 5: got = Elements<uint32_t>(*image)[12]; break;
        case 6: got = Elements<float>(*image)[12]; break;
        default: got = Elements<double>(*image)[12]; break;
        }
        EXPECT_EQ(got, c.stored) << c.what;
    }
    // A binary pixel written as 2 still reads as 1.
    OZO_ImageB binary(5, 5);
    std::vector<double> twos(25, 2.0);
    binary.SetBlock5x5(twos.data(), nullptr, 2, 2);
    EXPECT_EQ(binary.GetPixelText(4, 4), " i=1");
}

TEST(PixelAccess, RgbBlockWritesTheSameByteToEachChannel) {
    OZO_Image3 rgb(3, 3);
    // 300 - 256 = 44. The block around (1, 1) covers the whole 3 x 3 image, so no Clear is needed
    // before it.
    std::vector<double> values(25, 300.0);  // low byte 44
    values[6] = -1;                         // (0, 0): 255
    rgb.SetBlock5x5(values.data(), nullptr, 1, 1);
    for (const uint8_t* plane : {rgb.GetRedPlane(), rgb.GetGreenPlane(), rgb.GetBluePlane()}) {
        EXPECT_EQ(plane[0], 255);
        for (int i = 1; i < 9; ++i) EXPECT_EQ(plane[i], 44) << i;
    }
}

TEST(PixelAccess, ComplexBlockWritesBothPlanesAtTheSameCells) {
    OZO_Image8C complex(20, 20);
    Clear(complex);
    const std::vector<double> real = BlockValues(0);
    const std::vector<double> imaginary = BlockValues(-50);
    complex.SetBlock5x5(real.data(), imaginary.data(), 10, 10);
    const double* re = complex.GetRealPlaneConst();
    const double* im = complex.GetImaginaryPlaneConst();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // A block centred on 10 reaches two cells to each side, from 8 to 12.
            const bool inside = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            // Index into the block, meaningful only inside it. Outside it may be negative or
            // belong to another cell, so it is used only where inside is true.
            const int k = (y - 8) * 5 + (x - 8);
            EXPECT_EQ(re[y * 20 + x], inside ? double(k) : 0.0) << x << "," << y;
            EXPECT_EQ(im[y * 20 + x], inside ? k - 50.0 : 0.0) << x << "," << y;
        }
    // Without the second array the imaginary plane stays as it is.
    const std::vector<double> ones(25, 1.0);
    complex.SetBlock5x5(ones.data(), nullptr, 10, 10);
    // Pixel (8, 8) is the first cell of the block. The real part is now 1 while the imaginary part
    // still has its -50 from the first write.
    EXPECT_EQ(re[8 * 20 + 8], 1.0);
    EXPECT_EQ(im[8 * 20 + 8], -50.0);
}

TEST(PixelAccess, BlockWriteDropsWhatWasDerivedFromTheOldPixels) {
    OZO_Image3 rgb(4, 4);
    rgb.RefreshLuminanceCache();
    // Fills the channel tables, as the line before filled the luminance plane. Both have to exist
    // before the write, or dropping them would prove nothing.
    rgb.GetInfoText();
    rgb.cache.cachedMax = PixelValue::Rgb(0, 0, 0);
    const std::vector<double> values(25, 90.0);
    rgb.SetBlock5x5(values.data(), nullptr, 1, 1);
    EXPECT_TRUE(rgb.cache.cachedMax.IsUnset());
    EXPECT_EQ(rgb.cache.derivedPlane, nullptr);
    // The block around (1, 1) reaches from -1 to 3 in both directions and so covers the whole 4 x
    // 4 image. Every red pixel is 90, and any other maximum would come from the old tables.
    EXPECT_NE(rgb.GetInfoText().find(" max.R 90\n"), std::string::npos);
    // Nothing written, nothing dropped.
    rgb.cache.cachedMax = PixelValue::Rgb(90, 90, 90);
    rgb.SetBlock5x5(values.data(), nullptr, -10, -10);
    // Without a first array there is nothing to write, even at a position inside the image.
    // Neither call may reset the cache.
    rgb.SetBlock5x5(nullptr, nullptr, 1, 1);
    EXPECT_FALSE(rgb.cache.cachedMax.IsUnset());
}

// ---- equality

namespace {

// The noise depends on the byte index alone, so equal arguments give equal images. It also yields
// no NaN, which would break equality: on a little-endian machine the top byte of a float or double
// has an odd index i, where i * 37 + 11 is even, so it is never 0x7F or 0xFF.
std::unique_ptr<OZO_Image> Noisy(int width, int height, int type) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(width, height, type));
    FillWithNoise(*image);
    return image;
}

}  // namespace

TEST(PixelAccess, EqualImagesOfEveryTypeAndTheFirstDifferenceInAnyPlane) {
    for (int type = 1; type <= 9; ++type) {
        auto a = Noisy(5, 3, type);
        auto b = Noisy(5, 3, type);
        EXPECT_TRUE(a->EqualsImage(b.get())) << type;
        EXPECT_TRUE(b->EqualsImage(a.get())) << type;
        // The last byte lies in the last plane.
        b->store->buffer[b->store->byteSize - 1] ^= 0x10;
        // Flipping that one bit changes a value in the last plane, so a comparison that stopped
        // after the first plane would still report equality.
        EXPECT_FALSE(a->EqualsImage(b.get())) << type;
        EXPECT_EQ(a->store->PinCount(), 0) << type;
        EXPECT_EQ(b->store->PinCount(), 0) << type;
    }
}

TEST(PixelAccess, ImagesOfOtherShapeOrTypeAreNeverEqual) {
    auto grey8 = Noisy(4, 4, 2);
    EXPECT_FALSE(grey8->EqualsImage(nullptr));
    // The temporary image lives until the end of the full expression, so the raw pointer stays
    // valid during the call.
    EXPECT_FALSE(grey8->EqualsImage(Noisy(4, 4, 1).get()));  // same bytes, binary
    EXPECT_FALSE(grey8->EqualsImage(Noisy(5, 4, 2).get()));
    EXPECT_FALSE(grey8->EqualsImage(Noisy(4, 5, 2).get()));
    EXPECT_FALSE(Noisy(4, 4, 2)->EqualsImage(Noisy(4, 4, 3).get()));
    // Complex and spectrum images have the same layout, two planes of doubles, so just the type
    // code tells them apart.
    EXPECT_FALSE(Noisy(4, 4, 8)->EqualsImage(Noisy(4, 4, 9).get()));
    // Without pixels there is nothing to differ, so two empty images of one type are equal.
    EXPECT_TRUE(Noisy(0, 0, 7)->EqualsImage(Noisy(0, 0, 7).get()));
}

TEST(PixelAccess, FloatingEqualityIsNumeric) {
    OZO_ImageF a(2, 1), b(2, 1);
    Elements<float>(a)[0] = 0.0f;
    Elements<float>(b)[0] = -0.0f;
    Elements<float>(a)[1] = Elements<float>(b)[1] = 3.0f;
    // The bytes of 0.0 and -0.0 differ while their values are equal, so comparing floating images
    // by memcmp would fail here.
    EXPECT_TRUE(a.EqualsImage(&b));
    Elements<float>(a)[1] = Elements<float>(b)[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a.EqualsImage(&b));
    // This rules out a shortcut that answers true when both pointers are the same.
    EXPECT_FALSE(a.EqualsImage(&a));  // a NaN does not even equal itself

    OZO_Image8C c(1, 1), d(1, 1);
    Clear(c);
    Clear(d);
    Elements<double>(c)[0] = -0.0;
    Elements<double>(c)[1] = kNaN;
    Elements<double>(d)[1] = kNaN;
    // The real parts, -0.0 and 0.0, are equal. It is the NaN in the imaginary plane that decides.
    EXPECT_FALSE(c.EqualsImage(&d));
    Elements<double>(c)[1] = Elements<double>(d)[1] = 0.0;
    EXPECT_TRUE(c.EqualsImage(&d));
}

// The lost image stands once on each side of the comparison. Whichever order the two are pinned
// in, one of the calls fails with the other image already pinned, and that pin has to be released
// as the error passes through.
TEST(PixelAccess, EqualityOfAnImageThatCannotBePinnedThrowsAndReleasesTheOther) {
    auto a = Noisy(3, 3, 6);
    auto b = Noisy(3, 3, 6);
    LoseThePixels(*a);
    EXPECT_EQ(ozotest::StatusOf([&] { a->EqualsImage(b.get()); }), ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(ozotest::StatusOf([&] { b->EqualsImage(a.get()); }), ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(a->store->PinCount(), 0);
    EXPECT_EQ(b->store->PinCount(), 0);
}

TEST(PixelAccess, PositionsOutsideTheImageReadNothing) {
    // Both coordinates need a check of their own: in a 3 x 2 image, (3, 0) has linear index 3,
    // which is a real pixel of the next row. The last pair would overflow an index computed before
    // the check.
    const int outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT32_MIN, INT32_MAX}};
    for (int type = IMG_BINARY; type <= IMG_SPECTRUM; ++type) {
        std::unique_ptr<OZO_Image> image(CreateImageOfType(3, 2, type));
        // Repeated bytes of 7 are non-zero in each element type, so a read that reached the buffer
        // would not give the expected 0.
        std::fill(image->store->buffer, image->store->buffer + image->store->byteSize, uint8_t(7));
        const double expected = 0.0;
        for (const auto& at : outside) {
            const PixelValue value = image->GetPixelValue(at[0], at[1]);
            EXPECT_EQ(value.d1, expected) << type << " at " << at[0] << "," << at[1];
            // The text is empty, not a formatted 0, so a position outside can be told from a pixel
            // that is 0.
            EXPECT_EQ(image->GetPixelText(at[0], at[1]), "") << type;
        }
    }
}
