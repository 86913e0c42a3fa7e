#include "engine/image8c.h"

#include <memory>

#include "engine/image_resample.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_1d.h"

namespace OZOengine {

OZO_Image8C::OZO_Image8C(int w, int h) : OZO_Image(w, h, IMG_COMPLEX) {}

OZO_Image8C::OZO_Image8C(int w, int h, const OZO_Image* source) : OZO_Image8C(w, h) {
    ResampleFrom(source);
    // Resampling may have built a histogram of the empty image.
    delete histogram;
    histogram = nullptr;
}

OZO_Image8C::~OZO_Image8C() {}

int OZO_Image8C::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<double>(this, source, 2); }

double* OZO_Image8C::GetRealPlane() { return reinterpret_cast<double*>(store->buffer); }
const double* OZO_Image8C::GetRealPlaneConst() const { return reinterpret_cast<const double*>(store->buffer); }
double* OZO_Image8C::GetImaginaryPlane() {
    return store->channels > 1 && store->buffer ? reinterpret_cast<double*>(store->buffer) + PixelCount() : nullptr;
}
const double* OZO_Image8C::GetImaginaryPlaneConst() const {
    return store->channels > 1 && store->buffer ? reinterpret_cast<const double*>(store->buffer) + PixelCount()
                                                : nullptr;
}

PixelValue OZO_Image8C::GetPixelValue(int x, int y) const { return ComplexPixelValue(*this, x, y); }

std::string OZO_Image8C::GetPixelText(int x, int y) const { return ComplexPixelText(*this, x, y); }

std::string OZO_Image8C::GetInfoText() { return ComplexInfoText(*this); }

void OZO_Image8C::ComputeLuminance(void* buffer) const {
    PinnedImages pin{this};
    ComplexMagnitude(static_cast<double*>(buffer), GetRealPlaneConst(), GetImaginaryPlaneConst(), PixelCount());
}

void OZO_Image8C::RefreshLuminanceCache() {
    if (derivedPlane) {
        ComputeLuminance(derivedPlane);
        return;
    }
    std::unique_ptr<double[]> plane(new double[static_cast<size_t>(PixelCount())]);
    ComputeLuminance(plane.get());
    derivedPlane = plane.release();
}

void OZO_Image8C::ComputeArgument(double* buffer) const {
    PinnedImages pin{this};
    OZOengine::ComplexArgument(GetRealPlaneConst(), GetImaginaryPlaneConst(), buffer, PixelCount());
}

void OZO_Image8C::SetBlock5x5(const double* values, const double* imaginaryValues, int x, int y) {
    WriteBlock5x5<double, 2>(*this, {values, imaginaryValues}, x, y);
}

bool OZO_Image8C::EqualsImage(const OZO_Image* other) const { return EqualPixels<double>(*this, other, 2); }

}  // namespace OZOengine
