#include "engine/image_f.h"

#include "engine/image_resample.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/image_histogram.h"

namespace OZOengine {

OZO_ImageF::OZO_ImageF(int w, int h) : OZO_Image(w, h, IMG_FLOAT) {}

OZO_ImageF::OZO_ImageF(int w, int h, const OZO_Image* source) : OZO_ImageF(w, h) {
    ResampleFrom(source);
}

OZO_ImageF::~OZO_ImageF() {}

int OZO_ImageF::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<float>(this, source, 1); }

PixelValue OZO_ImageF::GetPixelValue(int x, int y) const { return GreyPixelValue<float>(*this, x, y); }

std::string OZO_ImageF::GetPixelText(int x, int y) const { return GreyPixelText<float>(*this, x, y); }

void OZO_ImageF::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<float, 1>(*this, {values}, x, y);
}

bool OZO_ImageF::EqualsImage(const OZO_Image* other) const { return EqualPixels<float>(*this, other, 1); }

// ---- histogram

void OZO_ImageF::BuildLuminanceHistogram() { BuildHistogram(); }

OZO_1dHist* OZO_ImageF::GetHistogram() { return histogram; }

uint32_t OZO_ImageF::GetModeCount() { return HistogramModeCount(*this); }

PixelValue OZO_ImageF::GetModeValue() { return HistogramModeValue(*this); }

void OZO_ImageF::BuildHistogram() { EnsureHistogram<OZO_FltHst, float>(*this); }

PixelValue OZO_ImageF::GetMinValue() { return CachedScannedExtreme<float>(*this, false); }

PixelValue OZO_ImageF::GetMaxValue() { return CachedScannedExtreme<float>(*this, true); }

uint32_t OZO_ImageF::CountPixelsAtLevel(const PixelValue& level) {
    return CountAtValue<OZO_FltHst>(*this, static_cast<float>(level.ToDouble()), false);
}

uint32_t OZO_ImageF::CountPixelsAboveLevel(const PixelValue& level) {
    return CountAtValue<OZO_FltHst>(*this, static_cast<float>(level.ToDouble()), true);
}

}  // namespace OZOengine
