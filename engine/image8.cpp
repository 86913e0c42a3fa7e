#include "engine/image8.h"

#include "engine/image_resample.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/image_histogram.h"

namespace OZOengine {

OZO_Image8::OZO_Image8(int w, int h) : OZO_Image(w, h, IMG_DOUBLE) {}

OZO_Image8::OZO_Image8(int w, int h, const OZO_Image* source) : OZO_Image8(w, h) {
    ResampleFrom(source);
}

OZO_Image8::~OZO_Image8() {}

int OZO_Image8::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<double>(this, source, 1); }

PixelValue OZO_Image8::GetPixelValue(int x, int y) const { return GreyPixelValue<double>(*this, x, y); }

std::string OZO_Image8::GetPixelText(int x, int y) const { return GreyPixelText<double>(*this, x, y); }

void OZO_Image8::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<double, 1>(*this, {values}, x, y);
}

bool OZO_Image8::EqualsImage(const OZO_Image* other) const { return EqualPixels<double>(*this, other, 1); }

// ---- histogram

void OZO_Image8::BuildLuminanceHistogram() { BuildHistogram(); }

OZO_1dHist* OZO_Image8::GetHistogram() { return histogram; }

uint32_t OZO_Image8::GetModeCount() { return HistogramModeCount(*this); }

PixelValue OZO_Image8::GetModeValue() { return HistogramModeValue(*this); }

void OZO_Image8::BuildHistogram() { EnsureHistogram<OZO_DblHst, double>(*this); }

PixelValue OZO_Image8::GetMinValue() { return CachedScannedExtreme<double>(*this, false); }

PixelValue OZO_Image8::GetMaxValue() { return CachedScannedExtreme<double>(*this, true); }

uint32_t OZO_Image8::CountPixelsAtLevel(const PixelValue& level) {
    return CountAtValue<OZO_DblHst>(*this, static_cast<double>(level.ToDouble()), false);
}

uint32_t OZO_Image8::CountPixelsAboveLevel(const PixelValue& level) {
    return CountAtValue<OZO_DblHst>(*this, static_cast<double>(level.ToDouble()), true);
}

}  // namespace OZOengine
