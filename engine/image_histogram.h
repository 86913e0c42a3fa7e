#pragma once
// The parts of the images' histogram slots that every pixel type shares: building and caching the
// histogram under a pin, the level look-ups of the value operands, the scans for the extremes and
// the writing of histogram-run numbers into the label plane.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include "engine/basic_image.h"
#include "engine/core/raise_status.h"
#include "engine/image_pins.h"
#include "engine/statistics/hist_1d.h"
#include "platform/parallel.h"

namespace OZOengine {

// Builds the image's histogram of kind Hist over its pixels, read as elements of T, when none is
// cached; extra arguments go to the constructor after the pixels and their count. Built once under
// the cache's lock; construction failures propagate and leave no histogram.
template <class Hist, class T, class... Extra>
void EnsureHistogram(OZO_BasicImage& image, Extra... extra) {
    auto hold = image.cache.Hold();
    if (image.cache.histogram) return;
    PinnedImages pin{&image};
    const T* pixels = pin.Pixels<T>(0);
    if (!pixels) return;
    image.cache.histogram = std::make_shared<Hist>(pixels, image.PixelCount(), extra...);
}

// The image's histogram as its kind, built when needed; null when it cannot be had. The caller's
// reference keeps it alive whatever the image does meanwhile.
template <class Hist>
std::shared_ptr<Hist> BuiltHistogram(OZO_BasicImage& image) {
    auto hold = image.cache.Hold();
    image.BuildHistogram();
    return std::dynamic_pointer_cast<Hist>(image.cache.histogram);
}

// The histogram BuildHistogram keeps, built when needed.
inline std::shared_ptr<OZO_1dHist> BuiltHistogram(OZO_BasicImage& image) {
    auto hold = image.cache.Hold();
    image.BuildHistogram();
    return image.cache.histogram;
}

inline uint32_t HistogramModeCount(OZO_BasicImage& image) {
    const auto h = BuiltHistogram(image);
    return h ? h->GetModeCount() : 0u;
}

inline PixelValue HistogramModeValue(OZO_BasicImage& image) {
    const auto h = BuiltHistogram(image);
    return h ? h->GetModeValue() : PixelValue{};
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
    const auto h = BuiltHistogram<Hist>(image);
    if (!h) return 0;
    return above ? h->CountAbove(T(level)) : h->CountAt(T(level));
}

// The same for the sorted kinds, whose values are looked up exactly, negative ones included.
template <class Hist, class Key>
uint32_t CountAtValue(OZO_BasicImage& image, const Key& key, bool above) {
    const auto h = BuiltHistogram<Hist>(image);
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
    if constexpr (std::is_same_v<T, uint16_t>) {
        // Biased to signed values, whose vector minima and maxima every x86-64 has.
        int16_t lo = std::numeric_limits<int16_t>::max();
        int16_t hi = std::numeric_limits<int16_t>::lowest();
        for (int64_t i = 0; i < n; ++i) {
            const auto v = int16_t(values[i] ^ 0x8000u);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        return {T(uint16_t(lo) ^ 0x8000u), T(uint16_t(hi) ^ 0x8000u), n > 0};
    } else if constexpr (std::is_integral_v<T>) {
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

// Scans the image's single plane of T under a pin. Integer planes are scanned in parallel, in blocks
// the threads share: their extremes do not depend on the order (a floating plane's may, between -0
// and +0).
template <class T>
ValueRange<T> ScanImageRange(const OZO_BasicImage& image) {
    PinnedImages pin{&image};
    const T* pixels = pin.Pixels<T>(0);
    const int64_t n = pixels ? image.PixelCount() : 0;
    if constexpr (std::is_integral_v<T>) {
        constexpr int64_t kChunk = int64_t(1) << 16;
        const int64_t chunks = (n + kChunk - 1) / kChunk;
        if (chunks > 1) {
            std::mutex mutex;
            ValueRange<T> range{std::numeric_limits<T>::max(), std::numeric_limits<T>::lowest(), true};
            ozo::ParallelRowsShared(chunks, 16, [&](int64_t first, int64_t last) {
                const int64_t end = last * kChunk < n ? last * kChunk : n;
                const ValueRange<T> part = ScanValueRange(pixels + first * kChunk, end - first * kChunk);
                std::lock_guard<std::mutex> lock(mutex);
                range.lo = part.lo < range.lo ? part.lo : range.lo;
                range.hi = part.hi > range.hi ? part.hi : range.hi;
            });
            return range;
        }
    }
    return ScanValueRange(pixels, n);
}

// Scans once and caches both extremes of a single-plane floating image, under the cache's lock;
// answers the one asked for.
template <class T>
PixelValue CachedScannedExtreme(OZO_BasicImage& image, bool maximum) {
    auto hold = image.cache.Hold();
    PixelValue& wanted = maximum ? image.cache.cachedMax : image.cache.cachedMin;
    if (!wanted.IsUnset()) return wanted;
    const ValueRange<T> range = ScanImageRange<T>(image);
    // An image without pixels has no extremes to keep.
    if (!range.found) return PixelValue::Real(0.0);
    if (image.cache.cachedMin.IsUnset()) image.cache.cachedMin = PixelValue::Real(double(range.lo));
    if (image.cache.cachedMax.IsUnset()) image.cache.cachedMax = PixelValue::Real(double(range.hi));
    return wanted;
}

// Runs a histogram-run labelling, whose answer is the count of runs, so its failure is raised. A
// failure drops the label plane, so that no taker copies labels that were never written.
template <class Body>
int LabelRunsOrThrow(OZO_BasicImage& image, Body body) {
    try {
        struct DropOnFailure {
            OZO_BasicImage& image;
            bool done = false;
            ~DropOnFailure() {
                if (!done) image.store->FreeLabelPlane();
            }
        } drop{image};
        const int runs = body();
        drop.done = true;
        return runs;
    } catch (const std::bad_alloc&) {
        RaiseStatus(ST_NO_MEMORY);
    }
}

// Hands the image's pixels, as T, and a fresh label plane to `write` under a pin; the plane takes
// the place of the store's labels once written.
template <class T, class Write>
void WriteRunLabels(OZO_BasicImage& image, Write write) {
    std::unique_ptr<LabelPlaneDraft> draft;
    try {
        draft = std::make_unique<LabelPlaneDraft>(*image.store);
    } catch (const std::bad_alloc&) {
        RaiseStatus(ST_NO_MEMORY_32BIT);
    }
    {
        PinnedImages pin{&image};
        write(pin.Pixels<T>(0), draft->Labels());
    }
    draft->Publish();
}

}  // namespace OZOengine
