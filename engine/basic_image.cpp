#include "engine/basic_image.h"

#include <cmath>
#include <cstdint>

#include "engine/kernels/sums.h"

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
    if (store) {
        {
            std::lock_guard hold(store->mutex);
            store->keepInMemory = false;
        }
        store->ReleasePixels();
        store->FreeLabelPlane();
        store->cachePath.clear();
        delete store;
        store = nullptr;
    }
}


void UnpinImagePixels(const OZO_BasicImage* image) {
    if (image && image->store) image->store->Unpin();
}

void OZO_BasicImage::PixelsChanged() {
    auto hold = cache.Hold();
    cache.Reset();
    // Labels numbered from the old pixels (histogram runs, objects) no longer describe them.
    if (store) store->FreeLabelPlane();
}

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

// Colour images answer the extreme of their grey plane, complex images that of their magnitudes;
// both planes are the image's derived plane.
double DerivedPlaneExtreme(OZO_BasicImage& image, bool maximum) {
    const int code = image.TypeCode();
    auto hold = image.cache.Hold();
    const int64_t n = image.PixelCount();
    if (n == 0) return 0.0;
    image.RefreshLuminanceCache();
    if (code == IMG_RGB24) {
        const uint8_t* grey = static_cast<const uint8_t*>(image.cache.derivedPlane);
        uint8_t m = grey[0];
        for (int64_t i = 1; i < n; ++i) m = maximum ? (grey[i] > m ? grey[i] : m) : (grey[i] < m ? grey[i] : m);
        return double(m);
    }
    const double* magnitude = static_cast<const double*>(image.cache.derivedPlane);
    return maximum ? MaxOfArray(magnitude, n) : MinOfArray(magnitude, n);
}

bool HasDerivedPlane(int code) { return code == IMG_RGB24 || code == IMG_COMPLEX || code == IMG_SPECTRUM; }

}  // namespace

double OZO_BasicImage::GetMinMagnitude() {
    if (HasDerivedPlane(TypeCode())) return DerivedPlaneExtreme(*this, false);
    return MagnitudeOf(GetMinValue());
}

double OZO_BasicImage::GetMaxMagnitude() {
    if (HasDerivedPlane(TypeCode())) return DerivedPlaneExtreme(*this, true);
    return MagnitudeOf(GetMaxValue());
}

}  // namespace OZOengine
