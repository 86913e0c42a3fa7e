// Statistics of the pixels under a binary mask of the image's size.
#include <cmath>
#include <memory>
#include <new>

#include "engine/core/raise_status.h"
#include "engine/images.h"
#include "engine/slot_body.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/masked_statistics.h"

namespace OZOengine {

namespace {

// 700, 702, 712, 3105, thrown.
void CheckMask(const OZO_BasicImage& image, const OZO_Image* mask) {
    // Comes first because the type test below dereferences mask.
    if (const int status = CheckSize(image, mask)) RaiseStatus(status);
    if (mask->TypeCode() != IMG_BINARY) RaiseStatus(ST_MASK_NOT_BINARY);
}

// fn(pixels as T, n, mask bytes) under the pins of the image and the mask.
template <class T, class F>
auto UnderMask(const OZO_BasicImage& image, const OZO_Image* mask, F&& fn) {
    CheckMask(image, mask);
    // The pins last until fn has returned, so fn must hand back a value and not a pointer into the
    // pixels. The order of the list sets the indices used below: 0 the image, 1 the mask.
    PinnedImages pins{&image, mask};
    return fn(pins.Pixels<T>(0), image.PixelCount(), pins.Pixels<uint8_t>(1));
}

// stat(plane, n, mask) of the grey types (kind 1), of the grey plane of an RGB image (kind 1), or of
// both complex planes (kind 3).
template <class P, class Stat>
PixelValue MaskedMoment(const OZO_BasicImage& image, const OZO_Image* mask, Stat&& stat) {
    using T = typename P::element_type;
    // Colour is reduced to one grey plane first, so the result is a single number and not one per
    // channel. This branch does not pass through UnderMask and therefore checks the mask itself.
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        CheckMask(image, mask);
        const int64_t n = image.PixelCount();
        // At least one byte is requested even for an image without pixels. The nothrow form
        // returns null on failure, which the next line turns into a status of its own.
        std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[size_t(n > 0 ? n : 1)]);
        if (!grey) RaiseStatus(ST_NO_MEMORY_BYTES);
        image.ComputeLuminance(grey.get());
        // Only the mask is pinned here, so its index is 0, not 1 as in UnderMask.
        PinnedImages pin{mask};
        return PixelValue::Real(stat(grey.get(), n, pin.Pixels<uint8_t>(0)));
    } else {
        return UnderMask<T>(image, mask, [&](const T* pixels, int64_t n, const uint8_t* bytes) {
            if constexpr (P::visit == PlaneVisit::ComplexPair)
                return PixelValue::Complex(stat(pixels, n, bytes), stat(pixels + n, n, bytes));
            else return PixelValue::Real(stat(pixels, n, bytes));
        });
    }
}

// The masked minimum (or maximum) per plane: kind 1, kind 2 per colour channel, kind 3 per part.
template <class P>
PixelValue MaskedExtreme(const OZO_BasicImage& image, const OZO_Image* mask, bool maximum) {
    using T = typename P::element_type;
    return UnderMask<T>(image, mask, [&](const T* pixels, int64_t n, const uint8_t* bytes) {
        // Plane p starts p * n values into the pixels, while the same mask bytes serve each plane.
        // With nothing under the mask the start values come back: for 8-bit pixels 255 as the
        // minimum and 0 as the maximum.
        auto one = [&](int p) { return double(maximum ? MaskedMax(pixels + p * n, n, bytes) : MaskedMin(pixels + p * n, n, bytes)); };
        if constexpr (P::visit == PlaneVisit::EachPlane) return PixelValue::Rgb(one(0), one(1), one(2));
        else if constexpr (P::visit == PlaneVisit::ComplexPair) return PixelValue::Complex(one(0), one(1));
        else return PixelValue::Real(one(0));
    });
}

// The percentile of a masked histogram of one plane.
template <class T>
PixelValue MaskedPercentile(const T* plane, const uint8_t* mask, int64_t n, double x) {
    // The histogram class follows from the element type, by size for one and two bytes and by
    // exact type after that; what remains goes to the double histogram. The constructors take the
    // mask before the count, the reverse of the moment functions.
    if constexpr (sizeof(T) == 1) return OZO_1dHist1(plane, mask, n).GetValueAtFraction(x);
    else if constexpr (sizeof(T) == 2) return OZO_1dHist2(plane, mask, n).GetValueAtFraction(x);
    else if constexpr (std::is_same_v<T, uint32_t>) return OZO_UIntHst(plane, mask, n).GetValueAtFraction(x);
    else if constexpr (std::is_same_v<T, float>) return OZO_FltHst(plane, mask, n).GetValueAtFraction(x);
    else return OZO_DblHst(plane, mask, n).GetValueAtFraction(x);
}

// Deviation of the masked variance; a variance that rounding left just below 0 is 0, while an
// empty mask (0 / 0) stays not a number.
double MaskedDeviation(double variance) { return std::sqrt(variance < 0 ? 0.0 : variance); }

}  // namespace

// The test on n keeps MaskedMean from reading values[0] of an empty plane. Values 10, 20 and 60
// under the mask give 90 / 3 = 30; an empty mask gives 0.
PixelValue OZO_Image::GetMaskedMean(const OZO_Image* mask) {
    return DispatchSlot<slot::GetMaskedMean>(*this, [&](auto type) {
        return MaskedMoment<decltype(type)>(*this, mask, [](const auto* v, int64_t n, const uint8_t* m) {
            return n < 1 ? 0.0 : MaskedMean(v, n, m);
        });
    });
}

// Divides by the count, not by the count less one: 1 and 5 under the mask give 26 / 2 - 3 * 3 = 4,
// so a deviation of 2. Unlike the mean, an empty mask yields not a number.
PixelValue OZO_Image::GetMaskedStdDev(const OZO_Image* mask) {
    return DispatchSlot<slot::GetMaskedStdDev>(*this, [&](auto type) {
        return MaskedMoment<decltype(type)>(*this, mask, [](const auto* v, int64_t n, const uint8_t* m) {
            return MaskedDeviation(MaskedVariance(v, n, m));
        });
    });
}

// Works on the stored planes, so a colour image gets one minimum per channel, where the mean and
// deviation use its grey plane.
PixelValue OZO_Image::GetMaskedMin(const OZO_Image* mask) {
    return DispatchSlot<slot::GetMaskedMin>(
        *this, [&](auto type) { return MaskedExtreme<decltype(type)>(*this, mask, false); });
}

PixelValue OZO_Image::GetMaskedMax(const OZO_Image* mask) {
    return DispatchSlot<slot::GetMaskedMax>(
        *this, [&](auto type) { return MaskedExtreme<decltype(type)>(*this, mask, true); });
}

PixelValue OZO_Image::GetMaskedValueAtFraction(const OZO_Image* mask, double fraction) {
    return DispatchSlot<slot::GetMaskedValueAtFraction>(*this, [&](auto type) {
        using P = decltype(type);
        using T = typename P::element_type;
        if (fraction < 0 || fraction > 1) RaiseStatus(ST_RANK_OUTSIDE_0_1);
        // Needed ahead of the sum, which is taken through the mask pointer.
        CheckMask(*this, mask);
        // A mask with no pixel set leaves the histograms nothing to rank, so the answer is
        // GetMinValue(), which is given no mask.
        if (const_cast<OZO_Image*>(mask)->GetSum() == 0) return GetMinValue();
        return UnderMask<T>(*this, mask, [&](const T* pixels, int64_t n, const uint8_t* bytes) {
            // Builds a separate histogram per call, so each colour channel or complex part is
            // ranked by itself and the combined result need not occur at any single pixel. Colour
            // values are then cut to 8 bits, integers of two bytes or more pass through ToInteger,
            // and the other types keep the double.
            auto one = [&](int p) { return MaskedPercentile(pixels + p * n, bytes, n, fraction); };
            if constexpr (P::visit == PlaneVisit::EachPlane)
                return PixelValue::Rgb(double(uint8_t(one(0).ToInteger())), double(uint8_t(one(1).ToInteger())),
                                       double(uint8_t(one(2).ToInteger())));
            else if constexpr (P::visit == PlaneVisit::ComplexPair)
                return PixelValue::Complex(one(0).ToDouble(), one(1).ToDouble());
            else if constexpr (std::is_integral_v<T> && sizeof(T) >= 2)
                return PixelValue::Real(double(one(0).ToInteger()));
            else return PixelValue::Real(one(0).ToDouble());
        });
    });
}

}  // namespace OZOengine
