#include "engine/image8c.h"

#include "engine/image_resample.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_1d.h"
#include "engine/statistics/hist_complex.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/image_histogram.h"

namespace OZOengine {

OZO_Image8C::OZO_Image8C(int w, int h) : OZO_Image(w, h, IMG_COMPLEX) {}

OZO_Image8C::OZO_Image8C(int w, int h, const OZO_Image* source) : OZO_Image8C(w, h) { ResampleFrom(source); }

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

void OZO_Image8C::RefreshLuminanceCache() { RefreshDerivedPlane<double>(); }

void OZO_Image8C::ComputeArgument(double* buffer) const {
    PinnedImages pin{this};
    OZOengine::ComplexArgument(GetRealPlaneConst(), GetImaginaryPlaneConst(), buffer, PixelCount());
}

void OZO_Image8C::SetBlock5x5(const double* values, const double* imaginaryValues, int x, int y) {
    WriteBlock5x5<double, 2>(*this, {values, imaginaryValues}, x, y);
}

bool OZO_Image8C::EqualsImage(const OZO_Image* other) const { return EqualPixels<double>(*this, other, 2); }

// ---- histogram

void OZO_Image8C::BuildHistogram() {
    if (histogram && histogram->kindTag != OZO_1dHist::KIND_COMPLEX) {
        delete histogram;
        histogram = nullptr;
    }
    EnsureHistogram<OZO_CplxHist, double>(*this);
}

void OZO_Image8C::BuildLuminanceHistogram() {
    if (histogram && histogram->kindTag == OZO_1dHist::KIND_SCALAR) return;
    delete histogram;
    histogram = nullptr;
    EnsureHistogram<OZO_DblHst, double>(*this, true);
}

OZO_1dHist* OZO_Image8C::GetHistogram() { return histogram; }

uint32_t OZO_Image8C::GetModeCount() { return HistogramModeCount(*this); }

PixelValue OZO_Image8C::GetModeValue() { return HistogramModeValue(*this); }

namespace {

ComplexValue PairOf(const PixelValue& value) {
    const CCartBase z = value.ToComplex();
    return ComplexValue{z.re, z.im};
}

// Scans both planes once and keeps both extremes; answers the one asked for.
PixelValue ComplexExtreme(OZO_Image8C& image, bool maximum) {
    PixelValue& wanted = maximum ? image.cachedMax : image.cachedMin;
    if (!wanted.IsUnset()) return wanted;
    ValueRange<double> re, im;
    {
        PinnedImages pin{&image};
        const double* real = image.GetRealPlaneConst();
        const double* imaginary = image.GetImaginaryPlaneConst();
        const int64_t n = real && imaginary ? image.PixelCount() : 0;
        re = ScanValueRange(real, n);
        im = ScanValueRange(imaginary, n);
    }
    // An image without pixels has no extremes to keep.
    if (!re.found) return PixelValue::Complex(0.0, 0.0);
    if (image.cachedMin.IsUnset()) image.cachedMin = PixelValue::Complex(re.lo, im.lo);
    if (image.cachedMax.IsUnset()) image.cachedMax = PixelValue::Complex(re.hi, im.hi);
    return wanted;
}

}  // namespace

PixelValue OZO_Image8C::GetMinValue() { return ComplexExtreme(*this, false); }

PixelValue OZO_Image8C::GetMaxValue() { return ComplexExtreme(*this, true); }

uint32_t OZO_Image8C::CountPixelsAtLevel(const PixelValue& level) {
    return CountAtValue<OZO_CplxHist>(*this, PairOf(level), false);
}

uint32_t OZO_Image8C::CountPixelsAboveLevel(const PixelValue& level) {
    return CountAtValue<OZO_CplxHist>(*this, PairOf(level), true);
}

}  // namespace OZOengine
