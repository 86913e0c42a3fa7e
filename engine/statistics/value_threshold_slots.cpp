// The value thresholds: above a value, equal to a value, at the levels of another image, and within
// a band set by the statistics of a foreground image. The public slots are the binary
// destination's; the workers belong to the source, whose pixel class decides the comparison.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/image_histogram.h"
#include "engine/images.h"
#include "engine/slot_body.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_colour.h"
#include "engine/statistics/hist_complex.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/statistics/threshold_marks.h"

namespace OZOengine {

namespace {

// Limits the ends of a float band to finite numbers, which keeps infinite pixels out of it.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// The source against the destination, the second image's presence, then the two bit counts.
int CheckPair(const OZO_BasicImage& destination, const OZO_BasicImage* source, const OZO_BasicImage* second) {
    // The order of the checks decides which status a caller sees when several would fail: size,
    // then a missing second image, then the bit counts. The formats are read last because both
    // images are needed for that.
    if (const int status = CheckSize(destination, source)) return status;
    if (!second) return ST_NO_SOURCE;
    if (source->format.bpp != second->format.bpp) return ST_THRESHOLD_BPP_DIFFERS;
    return 0;
}

// Marks dest[i] = select(i) over n pixels on every thread.
template <class Select>
void MarkWhere(int64_t n, uint8_t* dest, Select&& select) {
    // select runs on several threads at once and in no fixed order, so it may depend on i and on
    // data that nobody changes meanwhile. Its result is stored as it is, so it must give a bool or
    // 0 or 1 to keep the marks binary.
    ForChunks(n, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) dest[i] = uint8_t(select(i));
    });
}

// dest = table[pixel].
template <class T>
void MarkThroughTable(const T* pixels, int64_t n, const uint8_t* table, uint8_t* dest) {
    // The pixel is used as an index without a check, so the table needs an entry for each value T
    // can hold: 256 for bytes, 65536 for words.
    MarkWhere(n, dest, [&](int64_t i) { return table[pixels[i]]; });
}

// The three channel thresholds of an above-value test on colour pixels.
ByteTriple ChannelThresholds(const PixelValue& v) {
    // A colour or triple value gives each channel its own threshold, while a real or complex one
    // applies its first number to all three. Any other kind gives zeros, which mark the pixels
    // whose three channels are all above 0.
    switch (v.kind) {
    case VALUE_RGB:
    case VALUE_TRIPLE: return ClampToBgr(v.d1, v.d2, v.d3);
    case VALUE_REAL:
    case VALUE_COMPLEX: {
        const uint8_t b = ClampToByte(v.d1);
        return {b, b, b};
    }
    default: return {0, 0, 0};
    }
}

// A threshold without an imaginary part counts as lying on the real axis.
double ImaginaryOf(const PixelValue& v) { return v.kind == VALUE_COMPLEX ? v.d2 : 0.0; }

template <class P>
void MarkAboveValueOf(const void* sourcePixels, int64_t n, const PixelValue& value, uint8_t* dest) {
    using T = typename P::element_type;
    // The caller passes untyped memory, so it must hold n pixels of exactly the class that was
    // dispatched on: three planes of n for colour, two for complex.
    const T* pixels = static_cast<const T*>(sourcePixels);
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        const ByteTriple t = ChannelThresholds(value);
        MarkWhere(n, dest, [&](int64_t i) {
            // All three channels have to be above their thresholds. With 100 for each, a pixel of
            // 200, 200, 100 stays unmarked.
            return pixels[i] > t[0] && pixels[n + i] > t[1] && pixels[2 * n + i] > t[2];
        });
    } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
        const double re = value.ToDouble();
        const double im = ImaginaryOf(value);
        // The two parts are compared separately, not by magnitude. Against a threshold of 2 + 0i,
        // the pixel 5 + 0i is not marked, because its imaginary part 0 is not above 0.
        MarkWhere(n, dest, [&](int64_t i) { return pixels[i] > re && pixels[n + i] > im; });
    } else {
        // The value is first reduced to its modulus and then to the pixel type. On bytes a modulus
        // of 256.7 is cut to 256, whose low 8 bits are 0, so every non-zero pixel is marked.
        MarkAbove(pixels, n, ThresholdForm<T>(value.Modulus()), dest);
    }
}

// Unlike MarkAboveValueOf, this worker pins the image itself and so needs no pixel pointer from
// its caller.
template <class P>
void MarkEqualValueOf(const OZO_BasicImage& image, const PixelValue& value, uint8_t* dest) {
    using T = typename P::element_type;
    PinnedImages pin{&image};
    const T* pixels = pin.Pixels<T>(0);
    const int64_t n = image.PixelCount();
    // Without pixels the destination bytes are left as they were.
    if (!pixels) return;
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        ByteTriple c;
        // Only a colour value gives each channel its own level. Any other kind, a triple included,
        // becomes one number whose low 8 bits serve all three channels, so 300 looks for 44, 44,
        // 44.
        if (value.kind == VALUE_RGB) c = ClampToBgr(value.d1, value.d2, value.d3);
        else c.fill(ThresholdForm<uint8_t>(value.ToDouble()));
        MarkWhere(n, dest, [&](int64_t i) {
            return pixels[i] == c[0] && pixels[n + i] == c[1] && pixels[2 * n + i] == c[2];
        });
    } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
        const double re = value.ToDouble();
        const double im = ImaginaryOf(value);
        MarkWhere(n, dest, [&](int64_t i) { return pixels[i] == re && pixels[n + i] == im; });
    } else {
        // The level is brought to the pixel type before comparing. On integer pixels 3.7 looks for
        // 3; on float pixels 0.1 is rounded to float first, so it matches pixels that hold that
        // same rounded number.
        const T level = ThresholdForm<T>(value.ToDouble());
        MarkWhere(n, dest, [&](int64_t i) { return pixels[i] == level; });
    }
}

// The distinct values of a sorted histogram as doubles (exact for 32-bit, float and double), NaN
// left out; empty for another kind.
std::vector<double> DistinctValues(const OZO_1dHist* h) {
    std::vector<double> values;
    // Returns whether the histogram was of the tried kind, not whether it held values, so an empty
    // histogram of the right kind also ends the search.
    auto take = [&](const auto* sorted) {
        if (!sorted) return false;
        const uint64_t n = sorted->GetBinCount();
        for (uint64_t j = 0; j < n; ++j)
            if (!std::isnan(double(sorted->Values()[j]))) values.push_back(double(sorted->Values()[j]));
        return true;
    };
    // The casts are tried in turn and || stops at the first that succeeds. A null h fails all
    // three and gives an empty list.
    take(dynamic_cast<const OZO_UIntHst*>(h)) || take(dynamic_cast<const OZO_FltHst*>(h)) ||
        take(dynamic_cast<const OZO_DblHst*>(h));
    // MarkLevelsOf searches this list by halving, which needs ascending order. A NaN would break
    // the ordering that std::sort relies on, so it has to be gone by now.
    std::sort(values.begin(), values.end());
    return values;
}

// Marks the pixels of `image` whose value also occurs somewhere in `second`. Positions in `second`
// play no part: its histogram, or the list of its distinct values, is the only thing consulted.
// Each branch obtains the histograms first and pins the image afterwards.
template <class P>
void MarkLevelsOf(OZO_BasicImage& image, OZO_Image& second, uint8_t* dest) {
    using T = typename P::element_type;
    const int64_t n = image.PixelCount();
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        const auto hb = BuiltHistogram<OZO_3CHist>(second);
        PinnedImages pin{&image};
        const uint8_t* p = pin.Pixels<uint8_t>(0);
        MarkWhere(n, dest, [&](int64_t i) {
            // The key packs the third plane into bits 16 to 23, the second into 8 to 15 and the
            // first into 0 to 7: plane bytes 1, 2, 3 give 3 x 65536 + 2 x 256 + 1 = 197121.
            // Without a histogram every pixel gets 0.
            return hb && hb->CountOf(int32_t(p[2 * n + i]) << 16 | int32_t(p[n + i]) << 8 | int32_t(p[i])) != 0;
        });
    } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
        const auto hb = BuiltHistogram<OZO_CplxHist>(second);
        PinnedImages pin{&image};
        const double* p = pin.Pixels<double>(0);
        // A pixel counts as found only when the real and imaginary parts are looked up together as
        // one value; a non-negative result means present.
        MarkWhere(n, dest, [&](int64_t i) { return hb && hb->FindValue(ComplexValue{p[i], p[n + i]}) >= 0; });
    } else if constexpr (sizeof(T) == 1) {
        const auto ha = BuiltHistogram<OZO_1dHist1>(image);
        const auto hb = BuiltHistogram<OZO_1dHist1>(second);
        // Starts as all zeros, so a histogram that cannot be had leaves the whole destination
        // unmarked.
        uint8_t table[256] = {};
        if (ha && hb) {
            // The cast to a byte keeps m within 0 to 255, and so the loop within the table.
            const int m = uint8_t(ha->GetMaxValue().ToInteger());
            for (int level = 0; level <= m; ++level)
                table[level] = ha->CountAt(uint8_t(level)) != 0 && hb->CountAt(uint8_t(level)) != 0;
        }
        PinnedImages pin{&image};
        MarkThroughTable(pin.Pixels<uint8_t>(0), n, table, dest);
    } else if constexpr (sizeof(T) == 2) {
        const auto ha = BuiltHistogram<OZO_1dHist2>(image);
        const auto hb = BuiltHistogram<OZO_1dHist2>(second);
        // Every level of the image has an entry: the table runs to its largest pixel.
        const int m = int(image.GetMaxValue().ToInteger());
        // One entry more than the largest pixel, so that this pixel has an entry too: a maximum of
        // 1000 gives 1001 entries. A negative maximum still gives one.
        std::vector<uint8_t> table(size_t(m < 0 ? 0 : m) + 1, 0);
        // The smallest and largest levels are asked for only when both histograms have counted
        // something.
        if (ha && hb && ha->GetTotalCount() && hb->GetTotalCount()) {
            // Only levels within both ranges can be shared. With 10 to 500 in one image and 100 to
            // 900 in the other, the loop runs from 100 to 500; ranges that do not meet give lo >
            // hi and no pass at all. Including m in the minimum keeps the writes inside the table.
            const int lo = std::max<int>(ha->MinLevel(), hb->MinLevel());
            const int hi = std::min<int>({int(ha->MaxLevel()), int(hb->MaxLevel()), m});
            for (int level = lo; level <= hi; ++level)
                table[size_t(level)] = ha->CountAt(uint16_t(level)) != 0 && hb->CountAt(uint16_t(level)) != 0;
        }
        PinnedImages pin{&image};
        const uint16_t* p = pin.Pixels<uint16_t>(0);
        // The size test guards the lookup, because this table may be shorter than the range of a
        // 16-bit pixel.
        MarkWhere(n, dest, [&](int64_t i) { return p[i] < table.size() && table[p[i]]; });
    } else {
        // The histogram must be built before it is fetched in the next statement. DistinctValues
        // copies what it needs, so nothing refers to the histogram during the marking.
        second.BuildHistogram();
        const std::vector<double> values = DistinctValues(BuiltHistogram(second).get());
        PinnedImages pin{&image};
        const T* p = pin.Pixels<T>(0);
        // The list is shared by all threads, which only read it. Widening a 32-bit or float pixel
        // to double loses nothing, so numbers are compared exactly.
        MarkWhere(n, dest, [&](int64_t i) { return std::binary_search(values.begin(), values.end(), double(p[i])); });
    }
}

// Integer band [lo, hi] around c' with half-width b', both the low bits of the scalars.
template <class T>
void IntegerBand(const PixelValue& centre, const PixelValue& band, uint64_t& lo, uint64_t& hi) {
    // Held in 64 bits so that c + b cannot wrap, even for two 32-bit numbers. On bytes a centre of
    // 100.9 and a band of 20.7 become 100 and 20, giving 80 to 120.
    const uint64_t c = ThresholdForm<T>(centre.ToDouble());
    const uint64_t b = ThresholdForm<T>(band.ToDouble());
    const uint64_t top = std::numeric_limits<T>::max();
    // Both ends stop at the limits of the type. On bytes, 10 with 20 gives 0 to 30, and 250 with
    // 20 gives 230 to 255. Since lo <= c <= hi, the band is never empty.
    lo = c >= b ? c - b : 0;
    hi = c + b <= top ? c + b : top;
}

// Per-channel weights 1 / b^2 (0 for an exact channel, b = 0), stored as float.
struct Ellipsoid {
    // The weight 0 of an exact channel keeps it out of the sum, since that channel has already
    // been settled by comparison.
    float w[3];
    bool exact[3];
    float c[3];
};

// Marks pixels near `centre`, with `band` as the half-width. Colour and complex pixels are tested
// against an ellipse whose half-axes are the band parts; the rest against an interval that
// includes both ends.
template <class P>
void MarkBandOf(const OZO_BasicImage& image, const PixelValue& centre, const PixelValue& band, uint8_t* dest) {
    using T = typename P::element_type;
    PinnedImages pin{&image};
    const T* p = pin.Pixels<T>(0);
    const int64_t n = image.PixelCount();
    if (!p) return;
    if constexpr (P::visit == PlaneVisit::EachPlane) {
        const double cs[3] = {centre.d1, centre.d2, centre.d3};
        const double bs[3] = {band.d1, band.d2, band.d3};
        Ellipsoid e{};
        for (int k = 0; k < 3; ++k) {
            // A zero half-width needs its own flag: as a weight it would be infinite, and infinity
            // times a difference of 0 is NaN, which would reject the very pixels that equal the
            // centre.
            e.exact[k] = bs[k] == 0;
            e.w[k] = e.exact[k] ? 0.0f : float(1.0 / (bs[k] * bs[k]));
            e.c[k] = float(cs[k]);
        }
        MarkWhere(n, dest, [&](int64_t i) {
            float d[3];
            for (int k = 0; k < 3; ++k) {
                const float v = float(p[k * n + i]);
                if (e.exact[k] && v != e.c[k]) return false;
                d[k] = v - e.c[k];
            }
            // Being inside each channel's band is not enough. With centre 100, 100, 100 and bands
            // 10, 20, 0, the pixel 105, 110, 100 gives 0.25 + 0.25 = 0.5 and is marked, while 108,
            // 116, 100 gives 0.64 + 0.64 = 1.28 and is not. The order of the terms affects float
            // rounding and can decide a pixel on the boundary.
            const float s = e.w[1] * d[1] * d[1] + e.w[0] * d[0] * d[0] + e.w[2] * d[2] * d[2];
            return s <= 1.0f;
        });
    } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
        // A zero band part is an exact match on that part, as for colour channels.
        const double c[2] = {centre.d1, centre.d2};
        const double b[2] = {band.d1, band.d2};
        MarkWhere(n, dest, [&](int64_t i) {
            double s = 0.0;
            for (int k = 0; k < 2; ++k) {
                // The part is rounded to float, but the arithmetic stays in double. Parts that
                // differ only beyond float precision are therefore treated alike.
                const double v = double(float(p[k * n + i]));
                if (b[k] == 0) {
                    if (v != c[k]) return false;
                } else {
                    s += (v - c[k]) * (v - c[k]) / (b[k] * b[k]);
                }
            }
            return s <= 1.0;
        });
    } else if constexpr (std::is_same_v<T, double>) {
        // A negative band puts lo above hi and marks nothing, whereas in the colour and complex
        // branches the band is squared and its sign has no effect.
        const double lo = centre.ToDouble() - band.ToDouble();
        const double hi = centre.ToDouble() + band.ToDouble();
        MarkWhere(n, dest, [&](int64_t i) { return lo <= p[i] && p[i] <= hi; });
    } else if constexpr (std::is_same_v<T, float>) {
        float lo = float(centre.ToDouble()) - float(band.ToDouble());
        float hi = float(centre.ToDouble()) + float(band.ToDouble());
        // After this no infinite pixel can satisfy both comparisons, even when the band itself
        // overflowed to infinity.
        if (lo < -kFloatMax) lo = -kFloatMax;
        if (hi > kFloatMax) hi = kFloatMax;
        MarkWhere(n, dest, [&](int64_t i) { return lo <= p[i] && p[i] <= hi; });
    } else {
        uint64_t lo = 0, hi = 0;
        IntegerBand<T>(centre, band, lo, hi);
        if constexpr (sizeof(T) <= 2) {
            std::vector<uint8_t> table(size_t(std::numeric_limits<T>::max()) + 1, 0);
            // The counter is wider than T on purpose: with hi = 255, a byte counter would wrap to
            // 0 and the loop would never end.
            for (uint64_t v = lo; v <= hi; ++v) table[size_t(v)] = 1;
            MarkThroughTable(p, n, table.data(), dest);
        } else {
            // A table for 32-bit pixels would need 2^32 entries, so each pixel is compared
            // directly.
            MarkWhere(n, dest, [&](int64_t i) { return lo <= p[i] && p[i] <= hi; });
        }
    }
}

// R/G, G/B, B/R in float; a zero divisor gives 1000, or 0 when the dividend is 0 too.
inline float RelativeRatio(float a, float b) {
    if (b == 0.0f) return a != 0.0f ? 1000.0f : 0.0f;
    return a / b;
}

// Reads three byte planes whatever the class of the image, so it must be given an RGB one.
// ThresholdByRelMeanStdDev checks the type of its source before coming here.
void MarkRelativeBandOf(const OZO_BasicImage& image, const PixelValue& centre, const PixelValue& band, uint8_t* dest) {
    PinnedImages pin{&image};
    const uint8_t* p = pin.Pixels<uint8_t>(0);
    const int64_t n = image.PixelCount();
    if (!p) return;
    const double bs[3] = {band.d1, band.d2, band.d3};
    const double cs[3] = {centre.d1, centre.d2, centre.d3};
    Ellipsoid e{};
    for (int k = 0; k < 3; ++k) {
        // The band is rounded to float before the zero test, so a deviation as small as 1e-50
        // becomes 0 and asks for an exact match. MarkBandOf tests the double instead.
        const float b = float(bs[k]);
        e.exact[k] = b == 0.0f;
        e.w[k] = e.exact[k] ? 0.0f : 1.0f / (b * b);
        e.c[k] = float(cs[k]);
    }
    MarkWhere(n, dest, [&](int64_t i) {
        const float r = float(p[i]), g = float(p[n + i]), b = float(p[2 * n + i]);
        // The order has to match that of PerRatio, which supplies the centre and band. A pixel of
        // 100, 50, 0 gives 100 / 50 = 2, then 1000 for the zero divisor, then 0 / 100 = 0.
        const float ratio[3] = {RelativeRatio(r, g), RelativeRatio(g, b), RelativeRatio(b, r)};
        float d[3];
        for (int k = 0; k < 3; ++k) {
            if (e.exact[k] && ratio[k] != e.c[k]) return false;
            d[k] = ratio[k] - e.c[k];
        }
        const float s = e.w[1] * d[1] * d[1] + e.w[0] * d[0] * d[0] + e.w[2] * d[2] * d[2];
        return s <= 1.0f;
    });
}

// The public slot's body once its checks passed: pins the destination (and the source when asked)
// and runs the worker on the destination's bytes.
template <class Worker>
int RunOnDestination(OZO_BasicImage& destination, const OZO_BasicImage* pinnedSource, Worker&& worker) {
    // The pins are numbered in the order of the list below, so 0 is the destination and 1 the
    // source.
    if (pinnedSource) {
        return RunPinnedWork(
            destination, ST_NO_MEMORY_OBJECT,
            [&](const PinnedImages& pins) { return worker(pins.Pixels<uint8_t>(0), pins.Pixels<uint8_t>(1)); },
            {&destination, pinnedSource});
    }
    // The worker receives null in place of source pixels, so one passed in this way must ignore
    // its second argument and reach the source by itself.
    return RunPinnedWork(
        destination, ST_NO_MEMORY_OBJECT,
        [&](const PinnedImages& pins) { return worker(pins.Pixels<uint8_t>(0), static_cast<uint8_t*>(nullptr)); },
        {&destination});
}

}  // namespace

// The worker half of the pair: it is called on the source, so the source's class picks the
// comparison and its pixel count sets how many bytes of `destination` are written.
int OZO_Image::MarkAboveValue(const void* sourcePixels, uint8_t* destination, const PixelValue& value) const {
    return DispatchSlot<slot::MarkAboveValue>(*this, [&](auto type) {
        return RunKernel([&] {
            MarkAboveValueOf<decltype(type)>(sourcePixels, PixelCount(), value, destination);
            return 0;
        });
    });
}

int OZO_Image::ThresholdAboveValue(const OZO_Image* source, const PixelValue& value) {
    return DispatchSlot<slot::ThresholdAboveValue>(*this, [&](auto) {
        if (const int status = CheckSize(*this, source)) return status;
        const PixelValue copy = value;
        return RunOnDestination(*this, source, [&](uint8_t* bytes, uint8_t* pixels) {
            // The second dispatch happens here, on the source, while the outer one was on the
            // destination.
            return source->MarkAboveValue(pixels, bytes, copy);
        });
    });
}

int OZO_Image::MarkEqualValue(uint8_t* destination, const PixelValue& value) const {
    return DispatchSlot<slot::MarkEqualValue>(*this, [&](auto type) {
        return RunKernel([&] {
            MarkEqualValueOf<decltype(type)>(*this, value, destination);
            return 0;
        });
    });
}

int OZO_Image::ThresholdAtValue(const OZO_Image* source, const PixelValue& value) {
    return DispatchSlot<slot::ThresholdAtValue>(*this, [&](auto) {
        if (const int status = CheckSize(*this, source)) return status;
        const PixelValue copy = value;
        // The pixel pointer is unused, because MarkEqualValueOf pins the source again and takes
        // its own.
        return RunOnDestination(*this, source, [&](uint8_t* bytes, uint8_t*) { return source->MarkEqualValue(bytes, copy); });
    });
}

int OZO_Image::MarkLevelsOfImage(OZO_Image* second, uint8_t* destination) {
    return DispatchSlot<slot::MarkLevelsOfImage>(*this, [&](auto type) {
        // Tested here because the worker takes the second image by reference. The cast gives the
        // lambda's returns one common type, as its deduced return type requires.
        if (!second) return int(ST_NO_SOURCE);
        return RunKernel([&] {
            MarkLevelsOf<decltype(type)>(*this, *second, destination);
            return 0;
        });
    });
}

int OZO_Image::ThresholdAtLevelsOfImage(OZO_Image* source, OZO_Image* second) {
    return DispatchSlot<slot::ThresholdAtLevelsOfImage>(*this, [&](auto) {
        if (const int status = CheckPair(*this, source, second)) return status;
        // The source is not pinned here; MarkLevelsOf pins it once the histograms are there.
        return RunOnDestination(*this, nullptr, [&](uint8_t* bytes, uint8_t*) { return source->MarkLevelsOfImage(second, bytes); });
    });
}

int OZO_Image::MarkBand(const PixelValue& centre, const PixelValue& band, uint8_t* destination) const {
    return DispatchSlot<slot::MarkBand>(*this, [&](auto type) {
        return RunKernel([&] {
            MarkBandOf<decltype(type)>(*this, centre, band, destination);
            return 0;
        });
    });
}

int OZO_Image::ThresholdByMeanStdDev(const OZO_Image* source, OZO_Image* foreground, const PixelValue& k) {
    return DispatchSlot<slot::ThresholdByMeanStdDev>(*this, [&](auto) {
        if (const int status = CheckPair(*this, source, foreground)) return status;
        // The means are values: their failure is raised.
        return GuardedStatus([&] {
            // Both statistics are complete before the destination is pinned, so a failure in them
            // leaves its marks unwritten. Their shape follows the foreground's class, and
            // MarkBandOf reads them by the source's class, which is why CheckPair compares the bit
            // counts first.
            const PixelValue centre = foreground->GetChannelMeans();
            const PixelValue band = foreground->GetChannelStdDevs().Multiply(k);
            return RunOnDestination(*this, nullptr,
                                    [&](uint8_t* bytes, uint8_t*) { return source->MarkBand(centre, band, bytes); });
        });
    });
}

int OZO_Image::MarkRelativeBand(const PixelValue& centre, const PixelValue& band, uint8_t* destination) const {
    return DispatchSlot<slot::MarkRelativeBand>(*this, [&](auto) {
        return RunKernel([&] {
            MarkRelativeBandOf(*this, centre, band, destination);
            return 0;
        });
    });
}

int OZO_Image::ThresholdByRelMeanStdDev(const OZO_Image* source, OZO_Image* foreground, const PixelValue& k) {
    return DispatchSlot<slot::ThresholdByRelMeanStdDev>(*this, [&](auto) {
        if (const int status = CheckPair(*this, source, foreground)) return status;
        // Only a colour source has ratios: others answer 7 before anything is asked of the foreground.
        if (source->TypeCode() != IMG_RGB24) return int(ST_NOT_FOR_TYPE);
        return GuardedStatus([&] {
            // Centre and band both hold R/G, G/B and B/R in that order, and MarkRelativeBandOf
            // compares them slot by slot with the ratios of each source pixel.
            const PixelValue centre = foreground->GetChannelRatioMeans();
            const PixelValue band = foreground->GetChannelRatioStdDevs().Multiply(k);
            return RunOnDestination(*this, nullptr, [&](uint8_t* bytes, uint8_t*) {
                return source->MarkRelativeBand(centre, band, bytes);
            });
        });
    });
}

}  // namespace OZOengine
