#include "engine/basic_image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/image_pins.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_1d.h"

namespace OZOengine {

OZO_BasicImage::OZO_BasicImage(int w, int h, int typeCode)
    : height(h), width(w), originalHeight(h), originalWidth(w) {
    format.typeCode = typeCode;
    format.spectrum = 0;
    if (typeCode <= IMG_SPECTRUM) format.FromTypeCode();
    store = new PixelStore(w, h, typeCode);
    const int32_t iw = w;
    const int32_t ring[8] = {-(iw + 1), -iw, 1 - iw, 1, iw + 1, iw, iw - 1, -1};
    for (int i = 0; i < 8; ++i) neighbourRing[i] = ring[i];
}

OZO_BasicImage::~OZO_BasicImage() {
    delete histogram;
    histogram = nullptr;
    if (store) {
        {
            MutexHold hold(store->mutex);
            store->keepInMemory = false;
        }
        store->ReleasePixels();
        store->FreeLabelPlane();
        store->cachePath.clear();
        delete store;
        store = nullptr;
    }
    FreeDerivedPlane();
}

void OZO_BasicImage::FreeDerivedPlane() {
    // Bytes for RGB, doubles for complex; both came from new[] of their element type.
    if (format.typeCode == IMG_RGB24) delete[] static_cast<uint8_t*>(derivedPlane);
    else delete[] static_cast<double*>(derivedPlane);
    derivedPlane = nullptr;
}

void OZO_BasicImage::UnpinPixels() const { store->Unpin(); }

void UnpinImagePixels(const OZO_BasicImage* image) {
    if (image && image->store) image->store->Unpin();
}

void OZO_BasicImage::PixelsChanged() {
    delete histogram;
    histogram = nullptr;
    cachedMax = PixelValue{};
    cachedMin = PixelValue{};
    cachedDisplayMax = PixelValue{};
    FreeDerivedPlane();
    // Labels numbered from the old pixels (histogram runs, objects) no longer describe them.
    if (store) store->FreeLabelPlane();
}

std::string OZO_BasicImage::GetInfoText() { return CommonInfoText(*this); }

void OZO_BasicImage::RefreshLuminanceCache() { derivedPlane = nullptr; }

unsigned OZO_BasicImage::GetHistogramSize() {
    BuildHistogram();
    return histogram ? unsigned(histogram->GetBinCount()) : 0u;
}

PixelValue OZO_BasicImage::GetMinValue() {
    if (!cachedMin.IsUnset()) return cachedMin;
    BuildHistogram();
    return histogram ? histogram->GetMinValue() : PixelValue{};
}

PixelValue OZO_BasicImage::GetMaxValue() {
    if (!cachedMax.IsUnset()) return cachedMax;
    BuildHistogram();
    return histogram ? histogram->GetMaxValue() : PixelValue{};
}

PixelValue OZO_BasicImage::GetDisplayMax() {
    if (!cachedDisplayMax.IsUnset()) return cachedDisplayMax;
    BuildHistogram();
    if (!histogram) return PixelValue{};
    const auto count = static_cast<int64_t>(double(width) * 0.95 * double(height));
    // Histogram counts are 32-bit; an image beyond them asks for the last counted value.
    return histogram->GetValueAtCount(static_cast<uint32_t>(std::min<int64_t>(count, UINT32_MAX)));
}

unsigned OZO_BasicImage::CountOccupiedLevels() {
    BuildHistogram();
    return histogram ? unsigned(histogram->GetBinCount()) : 0u;
}

unsigned OZO_BasicImage::CountDisplayLevels() { return CountOccupiedLevels(); }

ObjectRecord OZO_BasicImage::GetEmptyBlobRecord(int /*objectIndex*/) const { return ObjectRecord{}; }

namespace {

// One double for a value record: grey of RGB, modulus of complex, magnitude of a triple, else |x|.
double MagnitudeOf(const PixelValue& v) {
    switch (v.kind) {
    case VALUE_RGB: return v.RgbToGrey();
    case VALUE_COMPLEX: return v.Modulus();
    case VALUE_TRIPLE: return v.Magnitude();
    default: return std::fabs(v.d1);
    }
}

}  // namespace

double OZO_BasicImage::GetMinMagnitude() { return MagnitudeOf(GetMinValue()); }

double OZO_BasicImage::GetMaxMagnitude() { return MagnitudeOf(GetMaxValue()); }

}  // namespace OZOengine
