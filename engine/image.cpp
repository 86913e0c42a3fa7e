/*
 * Supplies parts of an image shared by the pixel types: construction, two convolution entry points
 * that differ only in the last code they pass on, and the pixel value at a given fraction of the
 * histogram. The value query uses the cached histogram for single-plane images and temporary ones
 * per plane for colour and complex images.
 */
#include "engine/image.h"

#include "engine/image_pins.h"
#include "engine/statistics/hist_1d.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"

namespace OZOengine {

OZO_Image::OZO_Image(int w, int h, int typeCode) : OZO_BasicImage(w, h, typeCode) {}

OZO_Image::~OZO_Image() {}

int OZO_Image::ConvolveRectKernel(const OZO_Image* source, const OZO_Image* kernel) {
    return Convolve(source, kernel, 0);
}

int OZO_Image::ConvolveEllipticKernel(const OZO_Image* source, const OZO_Image* kernel) {
    return Convolve(source, kernel, 1);
}

PixelValue OZO_Image::GetValueAtFraction(double fraction) {
    // An image without pixels answers with a marker value before any histogram is touched.
    if (PixelCount() == 0) return PixelValue::Real(MINUS_INFINITY_MARKER);
    const int code = TypeCode();
    if (code == IMG_RGB24 || code == IMG_COMPLEX || code == IMG_SPECTRUM) {
        // Colour and complex images answer plane by plane, each plane on a histogram of its own.
        const int64_t n = PixelCount();
        PinnedImages pin{this};
        if (code == IMG_RGB24) {
            const uint8_t* planes = pin.Pixels<uint8_t>(0);
            auto level = [&](int c) {
                return double(uint8_t(OZO_1dHist1(planes + c * n, n).GetValueAtFraction(fraction).ToInteger()));
            };
            return PixelValue::Rgb(level(0), level(1), level(2));
        }
        const double* planes = pin.Pixels<double>(0);
        return PixelValue::Complex(OZO_DblHst(planes, n).GetValueAtFraction(fraction).ToDouble(),
                                   OZO_DblHst(planes + n, n).GetValueAtFraction(fraction).ToDouble());
    }
    // The hold spans both the build and the read, so the cached histogram is fetched under the
    // same hold that ensured it.
    auto hold = cache.Hold();
    BuildHistogram();
    const HistogramRef histogram = cache.histogram;
    return histogram ? histogram->GetValueAtFraction(fraction) : PixelValue{};
}

}  // namespace OZOengine
