#include "engine/image1.h"

#include "engine/image_resample.h"
#include "engine/label_takers.h"
#include "engine/pixel_access.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_runs.h"
#include "engine/image_histogram.h"

namespace OZOengine {

OZO_Image1::OZO_Image1(int w, int h) : OZO_IntImage(w, h, IMG_GREY8) {}

OZO_Image1::OZO_Image1(int w, int h, const OZO_Image* source) : OZO_Image1(w, h) {
    ResampleFrom(source);
}

OZO_Image1::~OZO_Image1() {}

int OZO_Image1::ResampleFrom(const OZO_Image* source) { return ResamplePlanes<uint8_t>(this, source, 1); }

PixelValue OZO_Image1::GetPixelValue(int x, int y) const { return GreyPixelValue<uint8_t>(*this, x, y); }

std::string OZO_Image1::GetPixelText(int x, int y) const { return GreyPixelText<uint8_t>(*this, x, y); }

void OZO_Image1::SetBlock5x5(const double* values, const double* /*imaginaryValues*/, int x, int y) {
    WriteBlock5x5<uint8_t, 1>(*this, {values}, x, y);
}

bool OZO_Image1::EqualsImage(const OZO_Image* other) const { return EqualPixels<uint8_t>(*this, other, 1); }

int OZO_Image1::TakeLabels(const OZO_Image* source) { return TakeLabelsAs<uint8_t>(this, source, false); }

int OZO_Image1::LabelAreas(OZO_Image* source) { return LabelAreasAs<uint8_t>(this, source); }

int OZO_Image1::ReservedCountQuery() { return NOT_COUNTED; }

// The 8-bit reconstruction, dilation and erosion buffers come with the morphology family.
int OZO_Image1::ReconstructBuffer(const uint8_t* /*mask*/, int /*height*/, int /*width*/, const uint8_t* /*marker*/,
                                  uint8_t* /*output*/) {
    return ST_NOT_FOR_TYPE;
}

int OZO_Image1::DilateBuffer(const uint8_t* /*source*/, int /*height*/, int /*width*/, uint8_t* /*output*/,
                             const uint8_t* /*mask*/, int /*maskHeight*/, int /*maskWidth*/) {
    return ST_NOT_FOR_TYPE;
}

int OZO_Image1::ErodeBuffer(const uint8_t* /*source*/, int /*height*/, int /*width*/, uint8_t* /*output*/,
                            const uint8_t* /*mask*/, int /*maskHeight*/, int /*maskWidth*/) {
    return ST_NOT_FOR_TYPE;
}

void OZO_Image1::ComplementBuffer(const uint8_t* source, uint8_t* output, int64_t count) {
    for (int64_t i = 0; i < count; ++i) output[i] = uint8_t(255 - source[i]);
}

// ---- histogram

void OZO_Image1::BuildLuminanceHistogram() { BuildHistogram(); }

OZO_1dHist* OZO_Image1::GetHistogram() { return histogram; }

uint32_t OZO_Image1::GetModeCount() { return HistogramModeCount(*this); }

PixelValue OZO_Image1::GetModeValue() { return HistogramModeValue(*this); }

void OZO_Image1::BuildHistogram() { EnsureHistogram<OZO_1dHist1, uint8_t>(*this); }

unsigned OZO_Image1::CountOccupiedLevels() {
    const OZO_1dHist1* h = BuiltHistogram<OZO_1dHist1>(*this);
    if (!h) return 0;
    unsigned levels = 0;
    for (int level = 0; level < OZO_1dHist1::kLevels; ++level) levels += h->Counts()[level] != 0;
    return levels;
}

uint32_t OZO_Image1::CountPixelsAtLevel(const PixelValue& level) {
    return CountAtIntegerLevel<uint8_t, OZO_1dHist1>(*this, level, false);
}

uint32_t OZO_Image1::CountPixelsAboveLevel(const PixelValue& level) {
    return CountAtIntegerLevel<uint8_t, OZO_1dHist1>(*this, level, true);
}

int OZO_Image1::LabelHistogramRuns() {
    return LabelRunsOrThrow(*this, [this] {
        const OZO_1dHist1* h = BuiltHistogram<OZO_1dHist1>(*this);
        if (!h) throw int(kHistogramWithoutCounts);
        uint8_t table[OZO_1dHist1::kLevels];
        const uint32_t runs = NumberOccupiedRuns(h->Counts(), OZO_1dHist1::kLevels, table);
        WriteRunLabels<uint8_t>(*this, [&](const uint8_t* pixels, uint32_t* labels) {
            MapPixelsThroughTable(pixels, PixelCount(), table, OZO_1dHist1::kLevels, labels);
        });
        return int(runs);
    });
}

}  // namespace OZOengine
