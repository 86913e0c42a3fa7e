// The images' histogram slots: building and keeping the histogram, the extremes, level counts and
// the numbering of histogram runs into the label plane; one body per slot for every type.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/image_histogram.h"
#include "engine/images.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_arrays.h"
#include "engine/statistics/hist_colour.h"
#include "engine/statistics/hist_complex.h"
#include "engine/statistics/hist_runs.h"
#include "engine/statistics/hist_sorted.h"

namespace OZOengine {

namespace {

// The histogram kind of each scalar type.
template <class P>
struct HistogramKind {
    using type = void;
};
// RGB and complex types have no entry and keep void; the slots recognise them by their plane visit
// first. CountOccupiedLevels also reads this table to tell byte histograms from the rest.
template <> struct HistogramKind<PixelType<IMG_BINARY>> { using type = OZO_1dHist1; };
template <> struct HistogramKind<PixelType<IMG_GREY8>> { using type = OZO_1dHist1; };
template <> struct HistogramKind<PixelType<IMG_GREY16>> { using type = OZO_1dHist2; };
template <> struct HistogramKind<PixelType<IMG_UINT32>> { using type = OZO_UIntHst; };
template <> struct HistogramKind<PixelType<IMG_FLOAT>> { using type = OZO_FltHst; };
template <> struct HistogramKind<PixelType<IMG_DOUBLE>> { using type = OZO_DblHst; };

ComplexValue PairOf(const PixelValue& value) {
    const CCartBase z = value.ToComplex();
    return ComplexValue{z.re, z.im};
}

// The minimum and maximum of the histogram, or the kept values.
PixelValue HistogramExtreme(OZO_BasicImage& image, bool maximum) {
    // Held across the check and the histogram query, so both see the same cache state. The answer
    // comes from the histogram and is not stored in the cache here; without a histogram an empty
    // PixelValue is returned.
    auto hold = image.cache.Hold();
    const PixelValue& kept = maximum ? image.cache.cachedMax : image.cache.cachedMin;
    if (!kept.IsUnset()) return kept;
    const auto h = BuiltHistogram(image);
    if (!h) return PixelValue{};
    return maximum ? h->GetMaxValue() : h->GetMinValue();
}

// Scans the three planes of an RGB image once and keeps both extremes; answers the one asked for.
PixelValue ChannelExtreme(OZO_Image3& image, bool maximum) {
    auto hold = image.cache.Hold();
    // A reference into the cache, so the stores at the end also set what is returned.
    PixelValue& wanted = maximum ? image.cache.cachedMax : image.cache.cachedMin;
    if (!wanted.IsUnset()) return wanted;
    ValueRange<uint8_t> range[3];
    {
        // The pixels stay pinned only for the scan; the ranges are copies and outlive the pin.
        // Without pixels each channel is scanned with length 0.
        PinnedImages pin{&image};
        const uint8_t* pixels = pin.Pixels<uint8_t>(0);
        for (int c = 0; c < 3; ++c)
            range[c] = ScanValueRange(pixels ? pixels + c * image.planeSize : nullptr, pixels ? image.planeSize : 0);
    }
    // Only unset values are filled in, so a minimum or maximum already kept is not replaced by the
    // scan for the other.
    if (image.cache.cachedMin.IsUnset()) image.cache.cachedMin = PixelValue::Rgb(range[0].lo, range[1].lo, range[2].lo);
    if (image.cache.cachedMax.IsUnset()) image.cache.cachedMax = PixelValue::Rgb(range[0].hi, range[1].hi, range[2].hi);
    return wanted;
}

// Scans both planes of a complex image once and keeps both extremes; answers the one asked for.
PixelValue ComplexExtreme(OZO_BasicImage& image, bool maximum) {
    // The two parts are scanned independently, so the answer need not be a pixel of the image:
    // pixels (1, 5) and (2, 3) have the minimum (1, 3) and the maximum (2, 5).
    auto hold = image.cache.Hold();
    PixelValue& wanted = maximum ? image.cache.cachedMax : image.cache.cachedMin;
    if (!wanted.IsUnset()) return wanted;
    ValueRange<double> re, im;
    {
        PinnedImages pin{&image};
        const double* real = pin.Pixels<double>(0);
        // With a single channel there is no imaginary plane to read, so n becomes 0 and neither
        // scan finds anything.
        const int64_t n = real && image.store->channels > 1 ? image.PixelCount() : 0;
        re = ScanValueRange(real, n);
        im = ScanValueRange(real ? real + image.PixelCount() : nullptr, n);
    }
    // An image without pixels has no extremes to keep.
    if (!re.found) return PixelValue::Complex(0.0, 0.0);
    if (image.cache.cachedMin.IsUnset()) image.cache.cachedMin = PixelValue::Complex(re.lo, im.lo);
    if (image.cache.cachedMax.IsUnset()) image.cache.cachedMax = PixelValue::Complex(re.hi, im.hi);
    return wanted;
}

// The 16- and 32-bit images scan for each call; a kept value answers first (as a real for the
// 16-bit image, as it is for the 32-bit one). `scanned` tells whether the pixels were scanned.
template <class T>
PixelValue ScannedExtreme(OZO_BasicImage& image, bool maximum, bool& scanned) {
    scanned = false;
    {
        // The hold ends with this block, so the scan below runs without it. The scanned result is
        // not stored here, and the next call scans again unless something else has set the kept
        // value.
        auto hold = image.cache.Hold();
        const PixelValue& kept = maximum ? image.cache.cachedMax : image.cache.cachedMin;
        if (!kept.IsUnset()) return sizeof(T) == 2 ? PixelValue::Real(kept.ToDouble()) : kept;
    }
    scanned = true;
    const ValueRange<T> range = ScanImageRange<T>(image);
    return PixelValue::Real(maximum ? range.hi : range.lo);
}

// Picks the way to the extremes at compile time. The plane visit is tested before the element
// type, so RGB and complex images reach their own scans whatever their elements are. Types that
// match no test, such as the byte images, read their extremes from the histogram.
template <class P>
PixelValue Extreme(OZO_BasicImage& image, bool maximum) {
    using T = typename P::element_type;
    if constexpr (P::visit == PlaneVisit::EachPlane) return ChannelExtreme(static_cast<OZO_Image3&>(image), maximum);
    else if constexpr (P::visit == PlaneVisit::ComplexPair) return ComplexExtreme(image, maximum);
    else if constexpr (P::floating) return CachedScannedExtreme<T>(image, maximum);
    else if constexpr (P::code == IMG_GREY16) {
        bool scanned = false;
        const PixelValue value = ScannedExtreme<T>(image, maximum, scanned);
        // Only a fresh scan for the maximum updates maxLevel; a kept value leaves it as it is. The
        // hold is taken anew because ScannedExtreme has already released its own.
        if (maximum && scanned) {
            auto hold = image.cache.Hold();
            static_cast<OZO_Image2&>(image).maxLevel = uint16_t(value.ToInteger());
        }
        return value;
    } else if constexpr (P::code == IMG_UINT32) {
        bool scanned = false;
        return ScannedExtreme<T>(image, maximum, scanned);
    }
    else return HistogramExtreme(image, maximum);
}

uint32_t CountAtGreyLevel(OZO_BasicImage& image, const PixelValue& value, bool above) {
    // A negative level means the value matches no byte level, so no pixel can have it. Checking
    // first also avoids building a histogram for nothing.
    const int64_t level = IntegerLevelOf<uint8_t>(value);
    if (level < 0) return 0;
    const auto h = BuiltHistogram<OZO_3CHist>(image);
    if (!h) return 0;
    const OZO_1dHist1& grey = h->GreyHistogram();
    return above ? grey.CountAbove(uint8_t(level)) : grey.CountAt(uint8_t(level));
}

template <class P>
uint32_t CountPixels(OZO_BasicImage& image, const PixelValue& level, bool above) {
    using T = typename P::element_type;
    // The level is converted to the pixel type before the lookup. For a float image 0.1 becomes
    // the nearest float, which the histogram can contain; the double 0.1 equals no float and would
    // never be found.
    if constexpr (P::visit == PlaneVisit::EachPlane) return CountAtGreyLevel(image, level, above);
    else if constexpr (P::visit == PlaneVisit::ComplexPair)
        return CountAtValue<OZO_CplxHist>(image, PairOf(level), above);
    else if constexpr (P::floating)
        return CountAtValue<typename HistogramKind<P>::type>(image, static_cast<T>(level.ToDouble()), above);
    else return CountAtIntegerLevel<T, typename HistogramKind<P>::type>(image, level, above);
}

// Up to this largest value the 32-bit run numbers are looked up in a table indexed by the value.
constexpr uint32_t kDirectRunTableLimit = uint32_t(1) << 24;

int LabelByteRuns(OZO_BasicImage& image) {
    const auto h = BuiltHistogram<OZO_1dHist1>(image);
    // RaiseStatus must not return here, as h is used right after it. The other labelling functions
    // rely on the same.
    if (!h) RaiseStatus(ST_HISTOGRAM_NO_COUNTS);
    // A byte is wide enough for the run numbers: runs need an empty level between them and level 0
    // joins none, so 256 levels give at most 128 runs (1, 3, 5 up to 255).
    uint8_t table[OZO_1dHist1::kLevels];
    const uint32_t runs = NumberOccupiedRuns(h->Counts(), OZO_1dHist1::kLevels, table);
    WriteRunLabels<uint8_t>(image, [&](const uint8_t* pixels, uint32_t* labels) {
        MapPixelsThroughTable(pixels, image.PixelCount(), table, OZO_1dHist1::kLevels, labels);
    });
    return int(runs);
}

int LabelWordRuns(OZO_BasicImage& image) {
    const auto h = BuiltHistogram<OZO_1dHist2>(image);
    if (!h) RaiseStatus(ST_HISTOGRAM_NO_COUNTS);
    std::vector<uint16_t> table;
    // An allocation failure is turned into a status of its own, so callers see a table error and
    // not a bare bad_alloc. The table ends at the highest level in the histogram, which is as far
    // as its pixels reach.
    try {
        table.resize(size_t(h->MaxLevel()) + 1);
    } catch (const std::bad_alloc&) {
        RaiseStatus(ST_LUT_NOT_ALLOCATED);
    }
    const uint32_t runs = h->NumberLevelRuns(table.data());
    WriteRunLabels<uint16_t>(image, [&](const uint16_t* pixels, uint32_t* labels) {
        MapPixelsThroughTable(pixels, image.PixelCount(), table.data(), table.size(), labels);
    });
    return int(runs);
}

int LabelColourRuns(OZO_Image3& image) {
    const auto h = BuiltHistogram<OZO_3CHist>(image);
    if (!h) RaiseStatus(ST_HISTOGRAM_NO_COUNTS);
    uint32_t groups = 0;
    // Group of every possible colour key; the pages of colours that do not occur stay untouched.
    CArray<uint32_t> table;
    try {
        // Has to run before Groups() is read below, since it assigns the group numbers.
        groups = h->LabelColourGroups();
        table = ColourKeyTable();
    } catch (const std::bad_alloc&) {
        RaiseStatus(ST_LUT_NOT_ALLOCATED);
    }
    // The table can also come back null without an exception, so both ways of failing are handled.
    if (!table) RaiseStatus(ST_LUT_NOT_ALLOCATED);
    const ColourList& colours = h->Colours();
    // Colours and groups are parallel lists. Only colours that occur are written, one entry each.
    for (size_t j = 0; j < colours.size(); ++j) table[size_t(colours[j].colour)] = h->Groups()[j];
    WriteRunLabels<uint8_t>(image, [&](const uint8_t* planes, uint32_t* labels) {
        const int64_t n = image.planeSize;
        const uint8_t* red = planes;
        const uint8_t* green = planes + n;
        const uint8_t* blue = planes + 2 * n;
        // The key must be packed as in the histogram's colour list, with red in the low byte: red
        // 1, green 2, blue 3 give 3 * 65536 + 2 * 256 + 1 = 197121.
        for (int64_t i = 0; i < n; ++i)
            labels[i] = table[size_t(blue[i]) << 16 | size_t(green[i]) << 8 | size_t(red[i])];
    });
    return int(groups);
}

int LabelValueRuns(OZO_BasicImage& image) {
    const auto h = BuiltHistogram<OZO_UIntHst>(image);
    if (!h) RaiseStatus(ST_HISTOGRAM_NO_COUNTS);
    const size_t distinct = size_t(h->GetBinCount());
    // `numbers` is indexed by position among the distinct values, `direct` by the value itself.
    // The second stays empty when the largest value reaches the limit, and that emptiness selects
    // the search below.
    std::vector<uint32_t> numbers, direct;
    try {
        numbers.resize(distinct);
        // The limit keeps the table to 2^24 entries of four bytes, 64 MiB at most.
        if (distinct > 0 && h->MaxValue() < kDirectRunTableLimit) direct.assign(size_t(h->MaxValue()) + 1, 0);
    } catch (const std::bad_alloc&) {
        RaiseStatus(ST_LUT_NOT_ALLOCATED);
    }
    const uint32_t runs = h->NumberValueRuns(numbers.data());
    const uint32_t* values = h->Values();
    WriteRunLabels<uint32_t>(image, [&](const uint32_t* pixels, uint32_t* labels) {
        const int64_t n = image.PixelCount();
        // With no distinct values the table is empty and its size is 0, so the mapping labels any
        // pixel 0 without reading it.
        if (!direct.empty() || distinct == 0) {
            // Entries of values that do not occur keep the 0 they were created with.
            for (size_t j = 0; j < distinct; ++j) direct[values[j]] = numbers[j];
            MapPixelsThroughTable(pixels, n, direct.data(), direct.size(), labels);
            return;
        }
        // Large values are searched for one pixel at a time. Values 5, 6 and 20000000 take this
        // path and get the runs 1, 1 and 2; a value not in the histogram is labelled 0.
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t* at = std::lower_bound(values, values + distinct, pixels[i]);
            labels[i] = at != values + distinct && *at == pixels[i] ? numbers[size_t(at - values)] : 0u;
        }
    });
    return int(runs);
}

}  // namespace

// Fills the main histogram slot with the kind that belongs to the pixel type. A complex image has
// one slot for two kinds, so this method and BuildLuminanceHistogram replace each other's result
// there.
void OZO_BasicImage::BuildHistogram() {
    DispatchSlot<slot::BuildHistogram>(*this, [&](auto type) {
        using P = decltype(type);
        if constexpr (P::visit == PlaneVisit::EachPlane) EnsureHistogram<OZO_3CHist, uint8_t>(*this);
        else if constexpr (P::visit == PlaneVisit::ComplexPair) {
            auto hold = cache.Hold();
            // The magnitude histogram gives way to the complex one; holders of it keep theirs.
            if (cache.histogram && cache.histogram->kindTag != OZO_1dHist::KIND_COMPLEX) cache.histogram.reset();
            EnsureHistogram<OZO_CplxHist, double>(*this);
        } else EnsureHistogram<typename HistogramKind<P>::type, typename P::element_type>(*this);
    });
}

void OZO_BasicImage::BuildLuminanceHistogram() {
    DispatchSlot<slot::BuildLuminanceHistogram>(*this, [&](auto type) {
        using P = decltype(type);
        if constexpr (P::visit == PlaneVisit::EachPlane) {
            // The grey plane and its histogram are kept until the pixels change.
            auto hold = cache.Hold();
            if (cache.greyHistogram) return;
            // The grey plane has to exist before the next statement, which reads its pixels to
            // build the histogram.
            if (!cache.derivedPlane) RefreshLuminanceCache();
            cache.greyHistogram =
                std::make_shared<OZO_1dHist1>(static_cast<const uint8_t*>(cache.derivedPlane), PixelCount());
        } else if constexpr (P::visit == PlaneVisit::ComplexPair) {
            auto hold = cache.Hold();
            // A magnitude histogram already in the slot is kept; a complex one is dropped so that
            // the magnitude kind can be built.
            if (cache.histogram && cache.histogram->kindTag == OZO_1dHist::KIND_SCALAR) return;
            cache.histogram.reset();
            EnsureHistogram<OZO_DblHst, double>(*this, true);
        } else BuildHistogram();
    });
}

// Returns only what is already in the cache and builds nothing, so the result may be empty. For an
// RGB image this is the grey histogram, not the colour one, and it is there only after
// BuildLuminanceHistogram.
HistogramRef OZO_BasicImage::GetHistogram() {
    return DispatchSlot<slot::GetHistogram>(*this, [&](auto type) -> HistogramRef {
        auto hold = cache.Hold();
        if constexpr (decltype(type)::visit == PlaneVisit::EachPlane) return cache.greyHistogram;
        else return cache.histogram;
    });
}

uint32_t OZO_Image::GetModeCount() {
    return DispatchSlot<slot::GetModeCount>(*this, [&](auto) { return HistogramModeCount(*this); });
}

PixelValue OZO_Image::GetModeValue() {
    return DispatchSlot<slot::GetModeValue>(*this, [&](auto) { return HistogramModeValue(*this); });
}

uint32_t OZO_Image::CountPixelsAtLevel(const PixelValue& level) {
    return DispatchSlot<slot::CountPixelsAtLevel>(
        *this, [&](auto type) { return CountPixels<decltype(type)>(*this, level, false); });
}

uint32_t OZO_Image::CountPixelsAboveLevel(const PixelValue& level) {
    return DispatchSlot<slot::CountPixelsAboveLevel>(
        *this, [&](auto type) { return CountPixels<decltype(type)>(*this, level, true); });
}

unsigned OZO_BasicImage::GetHistogramSize() {
    return DispatchSlot<slot::GetHistogramSize>(*this, [&](auto type) -> unsigned {
        // Requested before the type is looked at, so an RGB image goes through this too, although
        // its answer is a constant.
        const auto h = BuiltHistogram(*this);
        // An RGB image sizes by its grey levels.
        if constexpr (decltype(type)::visit == PlaneVisit::EachPlane) return OZO_1dHist1::kLevels;
        else return h ? unsigned(h->GetBinCount()) : 0u;
    });
}

PixelValue OZO_BasicImage::GetMinValue() {
    return DispatchSlot<slot::GetMinValue>(*this, [&](auto type) { return Extreme<decltype(type)>(*this, false); });
}

PixelValue OZO_BasicImage::GetMaxValue() {
    return DispatchSlot<slot::GetMaxValue>(*this, [&](auto type) { return Extreme<decltype(type)>(*this, true); });
}

PixelValue OZO_BasicImage::GetDisplayMax() {
    return DispatchSlot<slot::GetDisplayMax>(*this, [&](auto type) {
        // For RGB images GetMaxValue takes the same hold again further down, so a hold must be
        // able to nest within one thread.
        auto hold = cache.Hold();
        if (!cache.cachedDisplayMax.IsUnset()) return cache.cachedDisplayMax;
        // An RGB image shows up to its channel maxima.
        if constexpr (decltype(type)::visit == PlaneVisit::EachPlane) return GetMaxValue();
        else {
            const auto h = BuiltHistogram(*this);
            if (!h) return PixelValue{};
            // The level is the one at which 95% of the pixels are reached: 100 by 50 pixels give
            // 4750. Working in double keeps the product of width and height from overflowing an
            // int.
            const auto count = static_cast<int64_t>(double(width) * 0.95 * double(height));
            // Histogram counts are 32-bit; an image beyond them asks for the last counted value.
            return h->GetValueAtCount(static_cast<uint32_t>(std::min<int64_t>(count, UINT32_MAX)));
        }
    });
}

unsigned OZO_BasicImage::CountOccupiedLevels() {
    return DispatchSlot<slot::CountOccupiedLevels>(*this, [&](auto type) -> unsigned {
        using P = decltype(type);
        // Byte histograms have a fixed table of levels, empty ones included, so the non-zero
        // counts are added up: counts 3, 0, 7 and otherwise 0 give 2. Other kinds answer with
        // their bin count.
        if constexpr (std::is_same_v<typename HistogramKind<P>::type, OZO_1dHist1>) {
            const auto h = BuiltHistogram<OZO_1dHist1>(*this);
            if (!h) return 0;
            unsigned levels = 0;
            for (int level = 0; level < OZO_1dHist1::kLevels; ++level) levels += h->Counts()[level] != 0;
            return levels;
        } else {
            const auto h = BuiltHistogram(*this);
            return h ? unsigned(h->GetBinCount()) : 0u;
        }
    });
}

unsigned OZO_BasicImage::CountDisplayLevels() {
    return DispatchSlot<slot::CountDisplayLevels>(*this, [&](auto type) -> unsigned {
        // Held in 64 bits so that it compares with the maximum + 1 in one type. A 16-bit image
        // whose maximum is 1000 gets at least 1001 display levels, however few of them occur.
        const int64_t occupied = CountOccupiedLevels();
        // Every 16-bit level up to the maximum has a display level.
        if constexpr (decltype(type)::code == IMG_GREY16)
            return unsigned(std::max<int64_t>(occupied, GetMaxValue().ToInteger() + 1));
        else return unsigned(occupied);
    });
}

int OZO_Image::LabelHistogramRuns() {
    return DispatchSlot<slot::LabelHistogramRuns>(*this, [&](auto type) {
        using P = decltype(type);
        // Held from the clearing of the old objects until the labelling ends, so no other holder
        // of the cache sees the state in between.
        auto hold = cache.Hold();
        // The run numbers take the place of any object labels, so the image is no longer labelled.
        cache.ForgetObjects();
        // Reset before the labelling starts, so that nothing set while the labels are written is
        // overwritten.
        cache.labelStatus = 0;
        // Each of the four functions returns its number of runs, which becomes the result. Types
        // other than RGB, 16-bit and 32-bit unsigned are labelled through the byte histogram.
        return LabelRunsOrThrow(*this, [&] {
            if constexpr (P::visit == PlaneVisit::EachPlane) return LabelColourRuns(static_cast<OZO_Image3&>(*this));
            else if constexpr (P::code == IMG_GREY16) return LabelWordRuns(*this);
            else if constexpr (P::code == IMG_UINT32) return LabelValueRuns(*this);
            else return LabelByteRuns(*this);
        });
    });
}

}  // namespace OZOengine
