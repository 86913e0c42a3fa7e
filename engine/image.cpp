#include "engine/image.h"

#include "engine/statistics/hist_1d.h"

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
    if (PixelCount() == 0) return PixelValue::Real(MINUS_INFINITY_MARKER);
    auto hold = cache.Hold();
    BuildHistogram();
    const HistogramRef histogram = cache.histogram;
    return histogram ? histogram->GetValueAtFraction(fraction) : PixelValue{};
}

}  // namespace OZOengine
