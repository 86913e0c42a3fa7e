#include "engine/image4.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/image_resample.h"
#include "engine/label_takers.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_runs.h"
#include "engine/statistics/hist_sorted.h"
#include "engine/image_histogram.h"

namespace OZOengine {

OZO_Image4::OZO_Image4(int w, int h) : OZO_IntImage(w, h, IMG_UINT32) {}

OZO_Image4::OZO_Image4(int w, int h, const OZO_Image* source) : OZO_Image4(w, h) {
    ResampleFrom(source);
}

OZO_Image4::~OZO_Image4() {}

int OZO_Image4::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint32_t>(this, source, 1); }

PixelValue OZO_Image4::GetPixelValue(int x, int y) const { return GreyPixelValue<uint32_t>(*this, x, y); }

std::string OZO_Image4::GetPixelText(int x, int y) const { return GreyPixelText<uint32_t>(*this, x, y); }

void OZO_Image4::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<uint32_t, 1>(*this, {values}, x, y);
}

bool OZO_Image4::EqualsImage(const OZO_Image* other) const { return EqualPixels<uint32_t>(*this, other, 1); }

int OZO_Image4::TakeLabels(const OZO_Image* source) { return TakeLabelsAs<uint32_t>(this, source, true); }

int OZO_Image4::LabelAreas(OZO_Image* source) { return LabelAreasAs<uint32_t>(this, source); }

// ---- histogram

void OZO_Image4::BuildLuminanceHistogram() { BuildHistogram(); }

OZO_1dHist* OZO_Image4::GetHistogram() { return histogram; }

uint32_t OZO_Image4::GetModeCount() { return HistogramModeCount(*this); }

PixelValue OZO_Image4::GetModeValue() { return HistogramModeValue(*this); }

void OZO_Image4::BuildHistogram() { EnsureHistogram<OZO_UIntHst, uint32_t>(*this); }

PixelValue OZO_Image4::GetMinValue() {
    if (!cachedMin.IsUnset()) return cachedMin;
    return PixelValue::Real(ScanImageRange<uint32_t>(*this).lo);
}

PixelValue OZO_Image4::GetMaxValue() {
    if (!cachedMax.IsUnset()) return cachedMax;
    return PixelValue::Real(ScanImageRange<uint32_t>(*this).hi);
}

uint32_t OZO_Image4::CountPixelsAtLevel(const PixelValue& level) {
    return CountAtIntegerLevel<uint32_t, OZO_UIntHst>(*this, level, false);
}

uint32_t OZO_Image4::CountPixelsAboveLevel(const PixelValue& level) {
    return CountAtIntegerLevel<uint32_t, OZO_UIntHst>(*this, level, true);
}

namespace {

// Up to this largest value the run numbers are looked up in a table indexed by the value.
constexpr uint32_t kDirectRunTableLimit = uint32_t(1) << 24;

}  // namespace

int OZO_Image4::LabelHistogramRuns() {
    return LabelRunsOrThrow(*this, [this] {
        const OZO_UIntHst* h = BuiltHistogram<OZO_UIntHst>(*this);
        if (!h) throw int(kHistogramWithoutCounts);
        const size_t distinct = size_t(h->GetBinCount());
        std::vector<uint32_t> numbers, direct;
        try {
            numbers.resize(distinct);
            if (distinct > 0 && h->MaxValue() < kDirectRunTableLimit) direct.assign(size_t(h->MaxValue()) + 1, 0);
        } catch (const std::bad_alloc&) {
            throw int(kRunTableUnavailable);
        }
        const uint32_t runs = h->NumberValueRuns(numbers.data());
        const uint32_t* values = h->Values();
        WriteRunLabels<uint32_t>(*this, [&](const uint32_t* pixels, uint32_t* labels) {
            const int64_t n = PixelCount();
            if (!direct.empty() || distinct == 0) {
                for (size_t j = 0; j < distinct; ++j) direct[values[j]] = numbers[j];
                MapPixelsThroughTable(pixels, n, direct.data(), direct.size(), labels);
                return;
            }
            for (int64_t i = 0; i < n; ++i) {
                const uint32_t* at = std::lower_bound(values, values + distinct, pixels[i]);
                labels[i] = at != values + distinct && *at == pixels[i] ? numbers[size_t(at - values)] : 0u;
            }
        });
        return int(runs);
    });
}

}  // namespace OZOengine
