#pragma once
// The parts of the images' histogram slots that every pixel type shares: building and caching the
// histogram under a pin, the level look-ups of the value operands, the scans for the extremes and
// the writing of histogram-run numbers into the label plane.
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "engine/basic_image.h"
#include "engine/image_pins.h"
#include "engine/statistics/hist_1d.h"

namespace OZOengine {

// Failures of the histogram-run labelling.
inline constexpr int kRunTableUnavailable = 9010;
inline constexpr int kHistogramWithoutCounts = 5000;
inline constexpr int kLabelPlaneUnavailable = 422;
inline constexpr int kHistogramUnavailable = 408;

// Builds the image's histogram of kind Hist over its pixels, read as elements of T, when none is
// cached; extra arguments go to the constructor after the pixels and their count. Construction
// failures propagate and leave no histogram.
template <class Hist, class T, class... Extra>
void EnsureHistogram(OZO_BasicImage& image, Extra... extra) {
    if (image.histogram) return;
    PinnedImages pin{&image};
    const T* pixels = pin.Pixels<T>(0);
    if (!pixels) return;
    image.histogram = new Hist(pixels, image.PixelCount(), extra...);
}

// The image's histogram as its kind, built when needed; null when it cannot be had.
template <class Hist>
Hist* BuiltHistogram(OZO_BasicImage& image) {
    image.BuildHistogram();
    return dynamic_cast<Hist*>(image.histogram);
}

inline uint32_t HistogramModeCount(OZO_BasicImage& image) {
    image.BuildHistogram();
    return image.histogram ? image.histogram->GetModeCount() : 0u;
}

inline PixelValue HistogramModeValue(OZO_BasicImage& image) {
    image.BuildHistogram();
    return image.histogram ? image.histogram->GetModeValue() : PixelValue{};
}

// The level an integral histogram looks up for a value operand: the value truncated toward zero and
// reduced to the low bits of T; -1 for a negative value.
template <class T>
int64_t IntegerLevelOf(const PixelValue& value) {
    const double v = value.ToDouble();
    if (v < 0) return -1;
    return int64_t(static_cast<T>(static_cast<uint64_t>(PixelValue::Real(v).ToInteger())));
}

// Pixels at the level of the value, or the image's "above" count from it (Hist::CountAbove), for the
// integral kinds; a negative value counts nothing and builds nothing.
template <class T, class Hist>
uint32_t CountAtIntegerLevel(OZO_BasicImage& image, const PixelValue& value, bool above) {
    const int64_t level = IntegerLevelOf<T>(value);
    if (level < 0) return 0;
    const Hist* h = BuiltHistogram<Hist>(image);
    if (!h) return 0;
    return above ? h->CountAbove(T(level)) : h->CountAt(T(level));
}

// The same for the sorted kinds, whose values are looked up exactly, negative ones included.
template <class Hist, class Key>
uint32_t CountAtValue(OZO_BasicImage& image, const Key& key, bool above) {
    const Hist* h = BuiltHistogram<Hist>(image);
    if (!h) return 0;
    return above ? h->CountAbove(key) : h->CountAt(key);
}

// Smallest and largest of n values. Integers start from the type's extremes, so nothing gives
// (maximum, minimum of the type). Floating values skip NaNs; only NaNs give NaN, nothing gives
// `found` false.
template <class T>
struct ValueRange {
    T lo;
    T hi;
    bool found;
};

template <class T>
ValueRange<T> ScanValueRange(const T* values, int64_t n) {
    if constexpr (std::is_integral_v<T>) {
        T lo = std::numeric_limits<T>::max();
        T hi = std::numeric_limits<T>::lowest();
        for (int64_t i = 0; i < n; ++i) {
            const T v = values[i];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        return {lo, hi, n > 0};
    } else {
        int64_t first = 0;
        while (first < n && std::isnan(values[first])) ++first;
        if (first == n) {
            const T nan = std::numeric_limits<T>::quiet_NaN();
            return {n > 0 ? nan : T(0), n > 0 ? nan : T(0), n > 0};
        }
        // A NaN fails both comparisons and is passed over. Independent lanes let the compiler use
        // vector minima and maxima, which it may not do for one running value.
        constexpr int kLanes = 16;
        T lo[kLanes], hi[kLanes];
        for (int k = 0; k < kLanes; ++k) lo[k] = hi[k] = values[first];
        int64_t i = first + 1;
        for (; i + kLanes <= n; i += kLanes)
            for (int k = 0; k < kLanes; ++k) {
                const T v = values[i + k];
                lo[k] = v < lo[k] ? v : lo[k];
                hi[k] = v > hi[k] ? v : hi[k];
            }
        for (; i < n; ++i) {
            const T v = values[i];
            lo[0] = v < lo[0] ? v : lo[0];
            hi[0] = v > hi[0] ? v : hi[0];
        }
        for (int k = 1; k < kLanes; ++k) {
            lo[0] = lo[k] < lo[0] ? lo[k] : lo[0];
            hi[0] = hi[k] > hi[0] ? hi[k] : hi[0];
        }
        return {lo[0], hi[0], true};
    }
}

// Scans the image's single plane of T under a pin.
template <class T>
ValueRange<T> ScanImageRange(const OZO_BasicImage& image) {
    PinnedImages pin{&image};
    const T* pixels = pin.Pixels<T>(0);
    return ScanValueRange(pixels, pixels ? image.PixelCount() : 0);
}

// Scans once and caches both extremes of a single-plane floating image; answers the one asked for.
template <class T>
PixelValue CachedScannedExtreme(OZO_BasicImage& image, bool maximum) {
    PixelValue& wanted = maximum ? image.cachedMax : image.cachedMin;
    if (!wanted.IsUnset()) return wanted;
    const ValueRange<T> range = ScanImageRange<T>(image);
    // An image without pixels has no extremes to keep.
    if (!range.found) return PixelValue::Real(0.0);
    if (image.cachedMin.IsUnset()) image.cachedMin = PixelValue::Real(double(range.lo));
    if (image.cachedMax.IsUnset()) image.cachedMax = PixelValue::Real(double(range.hi));
    return wanted;
}

// Runs a histogram-run labelling. A failure drops the label plane, so that no taker copies labels
// that were never written, and leaves as the thrown int status.
template <class Body>
int LabelRunsOrThrow(OZO_BasicImage& image, Body body) {
    try {
        return body();
    } catch (int) {
        image.store->FreeLabelPlane();
        throw;
    } catch (const std::bad_alloc&) {
        image.store->FreeLabelPlane();
        throw int(kHistogramUnavailable);
    }
}

// Gives the image a label plane and hands its pixels, as T, and the plane to `write` under a pin.
template <class T, class Write>
void WriteRunLabels(OZO_BasicImage& image, Write write) {
    try {
        image.store->AllocateLabelPlane(image.PixelCount());
    } catch (const std::bad_alloc&) {
        throw int(kLabelPlaneUnavailable);
    }
    PinnedImages pin{&image};
    auto* labels = reinterpret_cast<uint32_t*>(image.store->labelPlane);
    if (!labels) throw int(kLabelPlaneUnavailable);
    write(pin.Pixels<T>(0), labels);
}

}  // namespace OZOengine
