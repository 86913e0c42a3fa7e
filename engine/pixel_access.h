#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/numbers.h"
#include "engine/image.h"
#include "engine/image_pins.h"
#include "engine/statistics/hist_8bit.h"

namespace OZOengine {

class OZO_Image3;

// ---- planes derived from other planes

// output[i] = (red[i] + green[i] + blue[i]) / 3, truncated.
void GreyFromPlanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t count, uint8_t* output);
// output[i] = sqrt(imaginary[i]^2 + real[i]^2); exact also where the squares overflow or underflow.
void ComplexMagnitude(double* output, const double* real, const double* imaginary, int64_t count);
// output[i] = the argument of (real[i], imaginary[i]): 0 at the origin and for NaN parts it cannot place.
void ComplexArgument(const double* real, const double* imaginary, double* output, int64_t count);
double ArgumentOf(double re, double im);

// ---- information texts

// Size, bits, range and level count; what the grey types show and the RGB text begins with.
std::string CommonInfoText(OZO_BasicImage& image);
// The channel ranges that the RGB text adds to the common text.
std::string ChannelRangeText(OZO_Image3& image);
std::string ComplexInfoText(OZO_BasicImage& image);
std::string BinaryInfoText(OZO_Image& image);

// ---- one pixel

// Reads the elements of each of the image's planes at (x, y) under a pin and hands them to
// `build`; `empty` is the answer for an image without pixels or a position outside it.
template <class T, int kPlanes, class Answer, class Build>
Answer ReadPixel(const OZO_BasicImage& image, int x, int y, Answer empty, Build build) {
    // A position outside the image has no pixel to read.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return empty;
    PinnedImages pin{&image};
    const T* pixels = pin.Pixels<T>(0);
    if (!pixels) return empty;
    const int64_t at = int64_t(y) * image.width + x;
    T elements[kPlanes];
    for (int p = 0; p < kPlanes; ++p) elements[p] = pixels[p * image.PixelCount() + at];
    return build(elements);
}

// A grey element as a value: the binary image answers 1 for any non-zero byte.
template <class T, bool kBinary>
double GreyElementValue(T element) {
    if constexpr (kBinary) return element != 0 ? 1.0 : 0.0;
    else return static_cast<double>(element);
}

template <class T, bool kBinary>
std::string GreyElementText(T element) {
    if constexpr (kBinary) return ozo::FormatC(" i=%d", element != 0 ? 1 : 0);
    else if constexpr (std::is_floating_point_v<T>) return ozo::FormatC(" i=%g", static_cast<double>(element));
    else if constexpr (sizeof(T) == 4) return ozo::FormatC(" i=%u", static_cast<unsigned>(element));
    else return ozo::FormatC(" i=%d", static_cast<int>(element));
}

template <class T, bool kBinary = false>
PixelValue GreyPixelValue(const OZO_BasicImage& image, int x, int y) {
    return ReadPixel<T, 1>(image, x, y, PixelValue::Real(0.0),
                           [](const T* e) { return PixelValue::Real(GreyElementValue<T, kBinary>(e[0])); });
}

template <class T, bool kBinary = false>
std::string GreyPixelText(const OZO_BasicImage& image, int x, int y) {
    return ReadPixel<T, 1>(image, x, y, std::string(), [](const T* e) { return GreyElementText<T, kBinary>(e[0]); });
}

PixelValue RgbPixelValue(const OZO_BasicImage& image, int x, int y);
std::string RgbPixelText(const OZO_BasicImage& image, int x, int y);
PixelValue ComplexPixelValue(const OZO_BasicImage& image, int x, int y);
std::string ComplexPixelText(const OZO_BasicImage& image, int x, int y);

// ---- the 5 x 5 block

// A double as an element: integers keep the low bits of the truncated value, floats round.
template <class T>
T ElementFromDouble(double d) {
    if constexpr (std::is_integral_v<T>) return static_cast<T>(static_cast<uint64_t>(PixelValue::Real(d).ToInteger()));
    else return static_cast<T>(d);
}

// Writes 25 values row by row centred at (x, y) into every plane p from sources[p]; cells outside
// the image are skipped and their values unused. A missing source leaves its plane alone.
template <class T, int kPlanes>
void WriteBlock5x5(OZO_Image& image, const double* const (&sources)[kPlanes], int x, int y) {
    bool written = false;
    {
        PinnedImages pin{&image};
        T* pixels = pin.Pixels<T>(0);
        if (!pixels) return;
        for (int r = 0; r < 5; ++r) {
            const int row = y - 2 + r;
            if (row < 0 || row >= image.height) continue;
            for (int c = 0; c < 5; ++c) {
                const int column = x - 2 + c;
                if (column < 0 || column >= image.width) continue;
                const int64_t at = int64_t(row) * image.width + column;
                for (int p = 0; p < kPlanes; ++p) {
                    if (!sources[p]) continue;
                    pixels[p * image.PixelCount() + at] = ElementFromDouble<T>(sources[p][5 * r + c]);
                    written = true;
                }
            }
        }
    }
    // Histogram, extremes and derived planes no longer describe the pixels.
    if (written) image.PixelsChanged();
}

// ---- equality

// Same width, height and type code and equal elements in every plane. Floats compare as numbers:
// a NaN equals nothing, +0 equals -0.
template <class T>
bool EqualPixels(const OZO_BasicImage& image, const OZO_BasicImage* other, int planes) {
    if (!other || other->width != image.width || other->height != image.height ||
        other->TypeCode() != image.TypeCode())
        return false;
    PinnedImages pins{other, &image};
    const T* theirs = pins.Pixels<T>(0);
    const T* ours = pins.Pixels<T>(1);
    if (!theirs || !ours) return false;
    const int64_t count = image.PixelCount() * planes;
    if constexpr (std::is_integral_v<T>) {
        return std::memcmp(ours, theirs, static_cast<size_t>(count) * sizeof(T)) == 0;
    } else {
        for (int64_t i = 0; i < count; ++i)
            if (!(ours[i] == theirs[i])) return false;
        return true;
    }
}

}  // namespace OZOengine
