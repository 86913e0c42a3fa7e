#include "operands/display_range.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/image.h"
#include "engine/image_pins.h"
#include "operands/palettizer.h"

using OZOengine::PixelValue;

namespace {

struct FiniteExtremes {
    double lo = 0;
    double hi = 0;
    bool found = false;
};

template <class T>
FiniteExtremes ScanFinite(const T* values, int64_t n) {
    FiniteExtremes e;
    for (int64_t i = 0; i < n; ++i) {
        const T v = values[i];
        // One comparison passes over NaN and both infinities.
        if (!(std::fabs(v) <= std::numeric_limits<T>::max())) continue;
        if (!e.found) {
            e.lo = e.hi = double(v);
            e.found = true;
        } else {
            e.lo = double(v) < e.lo ? double(v) : e.lo;
            e.hi = double(v) > e.hi ? double(v) : e.hi;
        }
    }
    return e;
}

bool Finite(const PixelValue& v) { return std::isfinite(v.d1) && std::isfinite(v.d2) && std::isfinite(v.d3); }

}  // namespace

DisplayRange FiniteValueRange(OZOengine::OZO_Image& image) {
    // The image's own extremes are kept with it; only an image holding an infinity (or nothing but
    // NaN) is scanned again.
    DisplayRange range{image.GetMinValue(), image.GetMaxValue()};
    if (Finite(range.minimum) && Finite(range.maximum)) return range;
    const int type = image.TypeCode();
    using namespace OZOengine;
    if (type != IMG_FLOAT && type != IMG_DOUBLE && type != IMG_COMPLEX && type != IMG_SPECTRUM) return range;
    const int64_t n = image.PixelCount();
    OZOengine::PinnedImages pin{&image};
    if (!pin.Pixels<const uint8_t>(0)) return range;
    if (type == IMG_FLOAT) {
        const FiniteExtremes e = ScanFinite(pin.Pixels<const float>(0), n);
        return {PixelValue::Real(e.lo), PixelValue::Real(e.hi)};
    }
    const double* pixels = pin.Pixels<const double>(0);
    const FiniteExtremes re = ScanFinite(pixels, n);
    if (type == IMG_DOUBLE) return {PixelValue::Real(re.lo), PixelValue::Real(re.hi)};
    const FiniteExtremes im = ScanFinite(pixels + n, n);
    return {PixelValue::Complex(re.lo, im.lo), PixelValue::Complex(re.hi, im.hi)};
}

int SetRangeFromImage(OZO_Palettizer& palettizer, OZOengine::OZO_Image& image) {
    DisplayRange range = FiniteValueRange(image);
    // A flat real image (a flat kernel) has no span to spread: its value is shown against 0, so
    // that 1s are white rather than the black of a range of width 0.
    const int type = image.TypeCode();
    const bool real = type == OZOengine::IMG_FLOAT || type == OZOengine::IMG_DOUBLE;
    const double v = range.minimum.d1;
    if (real && Finite(range.minimum) && range.maximum.d1 == v && v != 0) {
        range.minimum = PixelValue::Real(std::min(v, 0.0));
        range.maximum = PixelValue::Real(std::max(v, 0.0));
    }
    return palettizer.SetRange(range.minimum, range.maximum);
}
