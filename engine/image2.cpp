#include "engine/image2.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/image_resample.h"
#include "engine/label_takers.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_runs.h"
#include "engine/image_histogram.h"

namespace OZOengine {

OZO_Image2::OZO_Image2(int w, int h) : OZO_IntImage(w, h, IMG_GREY16) {}

OZO_Image2::OZO_Image2(int w, int h, const OZO_Image* source) : OZO_Image2(w, h) {
    ResampleFrom(source);
}

OZO_Image2::~OZO_Image2() {}

int OZO_Image2::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint16_t>(this, source, 1); }

PixelValue OZO_Image2::GetPixelValue(int x, int y) const { return GreyPixelValue<uint16_t>(*this, x, y); }

std::string OZO_Image2::GetPixelText(int x, int y) const { return GreyPixelText<uint16_t>(*this, x, y); }

void OZO_Image2::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<uint16_t, 1>(*this, {values}, x, y);
}

bool OZO_Image2::EqualsImage(const OZO_Image* other) const { return EqualPixels<uint16_t>(*this, other, 1); }

int OZO_Image2::TakeLabels(const OZO_Image* source) { return TakeLabelsAs<uint16_t>(this, source, false); }

int OZO_Image2::LabelAreas(OZO_Image* source) { return LabelAreasAs<uint16_t>(this, source); }

// ---- histogram

void OZO_Image2::BuildLuminanceHistogram() { BuildHistogram(); }

OZO_1dHist* OZO_Image2::GetHistogram() { return histogram; }

uint32_t OZO_Image2::GetModeCount() { return HistogramModeCount(*this); }

PixelValue OZO_Image2::GetModeValue() { return HistogramModeValue(*this); }

void OZO_Image2::BuildHistogram() { EnsureHistogram<OZO_1dHist2, uint16_t>(*this); }

unsigned OZO_Image2::CountDisplayLevels() {
    const int64_t occupied = CountOccupiedLevels();
    return unsigned(std::max<int64_t>(occupied, GetMaxValue().ToInteger() + 1));
}

PixelValue OZO_Image2::GetMinValue() {
    if (!cachedMin.IsUnset()) return PixelValue::Real(cachedMin.ToDouble());
    return PixelValue::Real(ScanImageRange<uint16_t>(*this).lo);
}

PixelValue OZO_Image2::GetMaxValue() {
    if (!cachedMax.IsUnset()) return PixelValue::Real(cachedMax.ToDouble());
    maxLevel = ScanImageRange<uint16_t>(*this).hi;
    return PixelValue::Real(maxLevel);
}

uint32_t OZO_Image2::CountPixelsAtLevel(const PixelValue& level) {
    return CountAtIntegerLevel<uint16_t, OZO_1dHist2>(*this, level, false);
}

uint32_t OZO_Image2::CountPixelsAboveLevel(const PixelValue& level) {
    return CountAtIntegerLevel<uint16_t, OZO_1dHist2>(*this, level, true);
}

int OZO_Image2::LabelHistogramRuns() {
    return LabelRunsOrThrow(*this, [this] {
        const OZO_1dHist2* h = BuiltHistogram<OZO_1dHist2>(*this);
        if (!h) throw int(kHistogramWithoutCounts);
        std::vector<uint16_t> table;
        try {
            table.resize(size_t(h->MaxLevel()) + 1);
        } catch (const std::bad_alloc&) {
            throw int(kRunTableUnavailable);
        }
        const uint32_t runs = h->NumberLevelRuns(table.data());
        WriteRunLabels<uint16_t>(*this, [&](const uint16_t* pixels, uint32_t* labels) {
            MapPixelsThroughTable(pixels, PixelCount(), table.data(), table.size(), labels);
        });
        return int(runs);
    });
}

}  // namespace OZOengine
