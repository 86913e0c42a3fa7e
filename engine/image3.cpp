#include "engine/image3.h"

#include <algorithm>
#include <new>

#include "engine/image_resample.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_1d.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_arrays.h"
#include "engine/statistics/hist_colour.h"
#include "engine/image_histogram.h"

namespace OZOengine {

OZO_Image3::OZO_Image3(int w, int h) : OZO_IntImage(w, h, IMG_RGB24) { planeSize = PixelCount(); }

OZO_Image3::OZO_Image3(int w, int h, const OZO_Image* source) : OZO_Image3(w, h) {
    ResampleFrom(source);
}

OZO_Image3::~OZO_Image3() {
    delete greyHistogram;
    greyHistogram = nullptr;
}

int OZO_Image3::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint8_t>(this, source, 3); }

const uint8_t* OZO_Image3::GetRedPlaneConst() const { return store->channels >= 1 ? store->buffer : nullptr; }
const uint8_t* OZO_Image3::GetGreenPlaneConst() const {
    return store->channels > 1 && store->buffer ? store->buffer + planeSize : nullptr;
}
const uint8_t* OZO_Image3::GetBluePlaneConst() const {
    return store->channels > 2 && store->buffer ? store->buffer + 2 * planeSize : nullptr;
}
// The store's buffer is not const: the const forms only keep a const image from writing through it.
uint8_t* OZO_Image3::GetRedPlane() { return const_cast<uint8_t*>(OZO_Image3::GetRedPlaneConst()); }
uint8_t* OZO_Image3::GetGreenPlane() { return const_cast<uint8_t*>(OZO_Image3::GetGreenPlaneConst()); }
uint8_t* OZO_Image3::GetBluePlane() { return const_cast<uint8_t*>(OZO_Image3::GetBluePlaneConst()); }

PixelValue OZO_Image3::GetPixelValue(int x, int y) const { return RgbPixelValue(*this, x, y); }

std::string OZO_Image3::GetPixelText(int x, int y) const { return RgbPixelText(*this, x, y); }

std::string OZO_Image3::GetInfoText() { return CommonInfoText(*this) + ChannelRangeText(*this); }

void OZO_Image3::ComputeLuminance(void* buffer) const {
    PinnedImages pin{this};
    GreyFromPlanes(GetRedPlaneConst(), GetGreenPlaneConst(), GetBluePlaneConst(), planeSize,
                   static_cast<uint8_t*>(buffer));
}

void OZO_Image3::RefreshLuminanceCache() { RefreshDerivedPlane<uint8_t>(); }

void OZO_Image3::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<uint8_t, 3>(*this, {values, values, values}, x, y);
}

bool OZO_Image3::EqualsImage(const OZO_Image* other) const { return EqualPixels<uint8_t>(*this, other, 3); }

void OZO_Image3::EnsureChannelCounts() {
    struct Channel {
        uint32_t* counts;
        bool* counted;
        const uint8_t* (OZO_Image3::*plane)() const;
    };
    const Channel channels[3] = {{redCounts, &redCounted, &OZO_Image3::GetRedPlaneConst},
                                 {greenCounts, &greenCounted, &OZO_Image3::GetGreenPlaneConst},
                                 {blueCounts, &blueCounted, &OZO_Image3::GetBluePlaneConst}};
    for (const Channel& channel : channels) {
        if (*channel.counted) continue;
        PinnedImages pin{this};
        std::fill(channel.counts, channel.counts + 256, 0u);
        const uint8_t* plane = (this->*channel.plane)();
        if (plane)
            for (int64_t i = 0; i < planeSize; ++i) ++channel.counts[plane[i]];
        *channel.counted = true;
    }
}

void OZO_Image3::ComplementPlane(const uint8_t* source, uint8_t* output, int64_t count) {
    for (int64_t i = 0; i < count; ++i) output[i] = uint8_t(~source[i]);
}

void OZO_Image3::PixelsChanged() {
    OZO_IntImage::PixelsChanged();
    delete greyHistogram;
    greyHistogram = nullptr;
    redCounted = greenCounted = blueCounted = false;
}

// ---- histogram

void OZO_Image3::BuildHistogram() { EnsureHistogram<OZO_3CHist, uint8_t>(*this); }

void OZO_Image3::BuildLuminanceHistogram() {
    // The grey plane and its histogram are kept until the pixels change.
    if (greyHistogram) return;
    if (!derivedPlane) RefreshLuminanceCache();
    greyHistogram = new OZO_1dHist1(static_cast<const uint8_t*>(derivedPlane), PixelCount());
}

OZO_1dHist* OZO_Image3::GetHistogram() { return greyHistogram; }

unsigned OZO_Image3::GetHistogramSize() {
    BuildHistogram();
    return OZO_1dHist1::kLevels;
}

uint32_t OZO_Image3::GetModeCount() { return HistogramModeCount(*this); }

PixelValue OZO_Image3::GetModeValue() { return HistogramModeValue(*this); }

namespace {

// Scans the three planes once and keeps both extremes; answers the one asked for.
PixelValue ChannelExtreme(OZO_Image3& image, bool maximum) {
    PixelValue& wanted = maximum ? image.cachedMax : image.cachedMin;
    if (!wanted.IsUnset()) return wanted;
    ValueRange<uint8_t> range[3];
    {
        PinnedImages pin{&image};
        const uint8_t* planes[3] = {image.GetRedPlaneConst(), image.GetGreenPlaneConst(), image.GetBluePlaneConst()};
        for (int c = 0; c < 3; ++c) range[c] = ScanValueRange(planes[c], planes[c] ? image.planeSize : 0);
    }
    if (image.cachedMin.IsUnset()) image.cachedMin = PixelValue::Rgb(range[0].lo, range[1].lo, range[2].lo);
    if (image.cachedMax.IsUnset()) image.cachedMax = PixelValue::Rgb(range[0].hi, range[1].hi, range[2].hi);
    return wanted;
}

uint32_t CountAtGreyLevel(OZO_Image3& image, const PixelValue& value, bool above) {
    const int64_t level = IntegerLevelOf<uint8_t>(value);
    if (level < 0) return 0;
    const OZO_3CHist* h = BuiltHistogram<OZO_3CHist>(image);
    if (!h) return 0;
    const OZO_1dHist1& grey = h->GreyHistogram();
    return above ? grey.CountAbove(uint8_t(level)) : grey.CountAt(uint8_t(level));
}

}  // namespace

PixelValue OZO_Image3::GetMinValue() { return ChannelExtreme(*this, false); }

PixelValue OZO_Image3::GetMaxValue() { return ChannelExtreme(*this, true); }

PixelValue OZO_Image3::GetDisplayMax() {
    if (!cachedDisplayMax.IsUnset()) return cachedDisplayMax;
    return GetMaxValue();
}

uint32_t OZO_Image3::CountPixelsAtLevel(const PixelValue& level) { return CountAtGreyLevel(*this, level, false); }

uint32_t OZO_Image3::CountPixelsAboveLevel(const PixelValue& level) { return CountAtGreyLevel(*this, level, true); }

int OZO_Image3::LabelHistogramRuns() {
    return LabelRunsOrThrow(*this, [this] {
        OZO_3CHist* h = BuiltHistogram<OZO_3CHist>(*this);
        if (!h) throw int(kHistogramWithoutCounts);
        uint32_t groups = 0;
        // Group of every possible colour key; the pages of colours that do not occur stay untouched.
        CArray<uint32_t> table;
        try {
            groups = h->LabelColourGroups();
            table = ColourKeyTable();
        } catch (const std::bad_alloc&) {
            throw int(kRunTableUnavailable);
        }
        if (!table) throw int(kRunTableUnavailable);
        const std::vector<ColourCount>& colours = h->Colours();
        for (size_t j = 0; j < colours.size(); ++j) table[size_t(colours[j].colour)] = h->Groups()[j];
        WriteRunLabels<uint8_t>(*this, [&](const uint8_t* planes, uint32_t* labels) {
            const int64_t n = planeSize;
            const uint8_t* red = planes;
            const uint8_t* green = planes + n;
            const uint8_t* blue = planes + 2 * n;
            for (int64_t i = 0; i < n; ++i)
                labels[i] = table[size_t(blue[i]) << 16 | size_t(green[i]) << 8 | size_t(red[i])];
        });
        return int(groups);
    });
}

}  // namespace OZOengine
