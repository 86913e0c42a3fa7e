#include "engine/image.h"

#include "engine/statistics/hist_1d.h"

namespace OZOengine {

OZO_Image::OZO_Image(int w, int h, int typeCode) : OZO_BasicImage(w, h, typeCode) {}

OZO_Image::~OZO_Image() {
    delete[] watershedLabels;
    watershedLabels = nullptr;
    delete[] clusterCentres;
    clusterCentres = nullptr;
    delete[] distanceMap;
    distanceMap = nullptr;
}

void OZO_Image::PixelsChanged() {
    OZO_BasicImage::PixelsChanged();
    delete[] watershedLabels;
    watershedLabels = nullptr;
    delete[] distanceMap;
    distanceMap = nullptr;
}

int OZO_Image::ResampleFrom(const OZO_Image* source) {
    if (!source) return ST_NO_SOURCE;
    return source->format.typeCode != format.typeCode ? ST_TYPE_DIFFERS : 0;
}

// Mixed-type products come with the mixed arithmetic.
int OZO_Image::MultiplyImages(const OZO_Image* /*first*/, const OZO_Image* /*second*/) { return ST_NOT_FOR_TYPE; }

int OZO_Image::ConvolveRectKernel(const OZO_Image* source, const OZO_Image* kernel) {
    return Convolve(source, kernel, 0);
}

int OZO_Image::ConvolveEllipticKernel(const OZO_Image* source, const OZO_Image* kernel) {
    return Convolve(source, kernel, 1);
}

IntRect OZO_Image::LargestRectInMask() const { return IntRect{}; }

PixelValue OZO_Image::GetValueAtFraction(double fraction) {
    if (PixelCount() == 0) return PixelValue::Real(MINUS_INFINITY_MARKER);
    BuildHistogram();
    return histogram ? histogram->GetValueAtFraction(fraction) : PixelValue{};
}

}  // namespace OZOengine
