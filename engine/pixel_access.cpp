/*
 * Converts colour planes to grey and complex planes to modulus and argument, and turns single
 * pixels and whole images into values or display texts. The plane functions work element by
 * element on the caller's arrays and keep no state. The one-pixel functions go through ReadPixel,
 * each with a lambda that builds the result from the pixel's elements. The information texts take
 * a non-const image and ask it for extremes, counts or object measures before formatting them.
 */
#include "engine/pixel_access.h"

#include <cmath>
#include <limits>

#include "engine/image3.h"

namespace OZOengine {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

}  // namespace

// ---- planes

void GreyFromPlanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t count, uint8_t* output) {
    // Integer division truncates exactly as the quotient in double would.
    for (int64_t i = 0; i < count; ++i)
        output[i] = static_cast<uint8_t>((unsigned(red[i]) + unsigned(green[i]) + unsigned(blue[i])) / 3u);
}

void ComplexMagnitude(double* output, const double* real, const double* imaginary, int64_t count) {
    // For a double, min() is the smallest positive normal value, not the most negative one.
    constexpr double kSmallest = std::numeric_limits<double>::min();
    constexpr double kLargest = std::numeric_limits<double>::max();
    for (int64_t i = 0; i < count; ++i) {
        const double re = real[i];
        const double im = imaginary[i];
        const double sum = im * im + re * re;
        // Squares outside the normal range would give infinity or lose digits the modulus has.
        const bool squaresInRange = sum >= kSmallest && sum <= kLargest;
        // With re = 3e200 and im = 4e200 the sum is infinite, so hypot gives 5e200. A sum of 0
        // also takes hypot and gives 0. Infinite or NaN parts stay with sqrt, which passes the
        // infinity or NaN of the sum on. Both parts are read before this write, so output may be
        // the same array as real or imaginary.
        output[i] = !squaresInRange && std::isfinite(re) && std::isfinite(im) ? std::hypot(re, im) : std::sqrt(sum);
    }
}

double ArgumentOf(double re, double im) {
    if (re > 0.0) return std::atan(im / re);
    if (re < 0.0) {
        if (im >= 0.0) return std::atan(im / re) + kPi;
        if (im < 0.0) return std::atan(im / re) - kPi;
        return 0.0;  // NaN imaginary part
    }
    // On the imaginary axis the quotient would divide by zero, so the angle is set directly; the
    // origin gets 0.
    if (re == 0.0) {
        if (im > 0.0) return kHalfPi;
        if (im < 0.0) return -kHalfPi;
        return 0.0;
    }
    return 0.0;  // NaN real part
}

// Output comes last here but first in ComplexMagnitude; with three non-const double pointers a
// call in the wrong order still compiles.
void ComplexArgument(const double* real, const double* imaginary, double* output, int64_t count) {
    for (int64_t i = 0; i < count; ++i) output[i] = ArgumentOf(real[i], imaginary[i]);
}

// ---- one pixel

PixelValue RgbPixelValue(const OZO_BasicImage& image, int x, int y) {
    return ReadPixel<uint8_t, 3>(image, x, y, PixelValue::Rgb(0.0, 0.0, 0.0),
                                 [](const uint8_t* e) { return PixelValue::Rgb(e[0], e[1], e[2]); });
}

// Takes the elements in the same r, g, b order as RgbPixelValue, so a change of channel order must
// reach both.
std::string RgbPixelText(const OZO_BasicImage& image, int x, int y) {
    return ReadPixel<uint8_t, 3>(image, x, y, std::string(), [](const uint8_t* e) {
        return ozo::FormatC(" r=%d; g=%d; b=%d", int(e[0]), int(e[1]), int(e[2]));
    });
}

PixelValue ComplexPixelValue(const OZO_BasicImage& image, int x, int y) {
    return ReadPixel<double, 2>(image, x, y, PixelValue::Complex(0.0, 0.0),
                                [](const double* e) { return PixelValue::Complex(e[0], e[1]); });
}

std::string ComplexPixelText(const OZO_BasicImage& image, int x, int y) {
    return ReadPixel<double, 2>(image, x, y, std::string(),
                                [](const double* e) { return ozo::FormatC(" Re=%g, Im=%g", e[0], e[1]); });
}

// ---- information texts

std::string CommonInfoText(OZO_BasicImage& image) {
    // Levels are counted only for integral images; floating ones report just their extremes,
    // printed with %g.
    if (image.format.floating) {
        const double minimum = image.GetMinValue().ToDouble();
        const double maximum = image.GetMaxValue().ToDouble();
        return ozo::FormatC(" width: %d\n height: %d\n bpp: %d\n Floating point type\n min. luminance: %g\n"
                       " max. luminance: %g",
                       image.width, image.height, int(image.format.bpp), minimum, maximum);
    }
    const auto maximum = static_cast<unsigned>(image.GetMaxValue().ToInteger());
    const auto minimum = static_cast<unsigned>(image.GetMinValue().ToInteger());
    const unsigned levels = image.CountOccupiedLevels();
    return ozo::FormatC(" width: %d\n height: %d\n bpp: %d\n Integral type\n min. luminance: %u\n max. luminance: %u\n"
                   " number of distinct levels: %u",
                   image.width, image.height, int(image.format.bpp), minimum, maximum, levels);
}

std::string ChannelRangeText(OZO_Image3& image) {
    // Must run before the cached counts are dereferenced on the next line.
    image.EnsureChannelCounts();
    const ImageCache::ChannelCounts& counts = *image.cache.channelCounts;
    // The text opens with a line break, so it can follow CommonInfoText's, which ends without one.
    return ozo::FormatC("\n min.R %d\n max.R %d\n min.G %d\n max.G %d\n min.B %d\n max.B %d",
                   LowestLevel(counts.red), HighestLevel(counts.red), LowestLevel(counts.green),
                   HighestLevel(counts.green), LowestLevel(counts.blue), HighestLevel(counts.blue));
}

std::string ComplexInfoText(OZO_BasicImage& image) {
    const PixelValue minimum = image.GetMinValue();
    const PixelValue maximum = image.GetMaxValue();
    // d2 is read only from values of complex kind; for another kind the imaginary extreme is shown
    // as 0.
    const double minimumImaginary = minimum.kind == VALUE_COMPLEX ? minimum.d2 : 0.0;
    const double maximumImaginary = maximum.kind == VALUE_COMPLEX ? maximum.d2 : 0.0;
    return ozo::FormatC(" width: %d\n height: %d\n bpp: %d\n Complex type\n min. real luminance: %g\n"
                   " max. real luminance: %g \n min. imag. luminance: %g\n max. imag. luminance: %g",
                   image.width, image.height, int(image.format.bpp), minimum.ToDouble(), maximum.ToDouble(),
                   minimumImaginary, maximumImaginary);
}

std::string BinaryInfoText(OZO_Image& image) {
    // Measuring labels the objects when needed; the counts below then come from the records.
    (void)image.MeasureObjects();
    const auto count = static_cast<unsigned>(image.GetObjectCount(0));
    const double meanArea = image.GetMeanObjectArea(0);
    const unsigned maxArea = image.GetMaxObjectArea(0);
    // Unlike the other information texts, this one ends with a line break.
    return ozo::FormatC(" width: %d\n height: %d\n bpp: %d\n Blob count(8-conn): %u\n Average blob area(8-conn): %g\n"
                   " Max. blob area(8-conn): %u\n",
                   image.width, image.height, int(image.format.bpp), count, meanArea, maxArea);
}

}  // namespace OZOengine
