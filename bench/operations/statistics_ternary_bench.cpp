// Operations as steps (destination creation, Execute and the result published or the display
// refreshed) beside their engine calls made directly, on 4096 x 4096 sources: the mean, the
// red-green histogram image, the local mean within a range (diameter 7), the segmentation by
// red-green histogram regions and the masked median. Wall time over all threads; items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/statistics/hist_2d.h"
#include "operands/image_operand.h"
#include "operations/operation_families.h"

using namespace OZOengine;

namespace {

// Times operations as whole steps and as bare engine calls on cached noise images. Step builds the
// operation, binds the sources, executes, publishes and frees the destinations; the direct
// benchmarks make the engine call themselves and, where the result is an image, also resample the
// display image, rebuild the palettizer and refresh the thumbnail. The mean and the masked median
// yield a value, so their direct form is a single call. Sources, masks and tables are prepared
// before the timed loops.
constexpr int kSide = 4096;
const OZO_Rect kFrame{0, 45, 120, 135};

// A source operand of noise of the type (RGB: three planes).
std::unique_ptr<OZO_ImgDoc> Source(int type) {
    auto op = std::make_unique<OZO_ImgDoc>(kFrame, kSide, kSide, type, true);
    op->AssignId(1);
    op->SetName("noise");
    OZO_Image& image = *op->Image();
    uint8_t* bytes = image.store->Pin();
    // A fixed seed gives the same noise in every run, so timings can be compared between runs.
    std::mt19937 random(7);
    if (type == IMG_FLOAT) {
        auto* p = reinterpret_cast<float*>(bytes);
        // Whole numbers from 0 to 999, unlike the integer types, which get their full range.
        for (int64_t i = 0; i < image.PixelCount(); ++i) p[i] = float(random() % 1000);
    } else if (type == IMG_GREY16) {
        auto* p = reinterpret_cast<uint16_t*>(bytes);
        for (int64_t i = 0; i < image.PixelCount(); ++i) p[i] = uint16_t(random());
    } else {
        // Runs over the bytes of the store rather than the pixel count, so that the further planes
        // of an RGB image are filled too.
        for (int64_t i = 0; i < image.store->byteSize; ++i) bytes[i] = uint8_t(random());
    }
    image.store->Unpin();
    image.PixelsChanged();
    return op;
}

OZO_ImgDoc& Cached(int type) {
    // The first call builds all four images, whatever type it asks for: about 160 MB of pixels. It
    // happens before the caller's timed loop. A type code other than the three tested below gets
    // the RGB image.
    static std::unique_ptr<OZO_ImgDoc> grey8 = Source(IMG_GREY8), grey16 = Source(IMG_GREY16),
                                       floats = Source(IMG_FLOAT), rgb = Source(IMG_RGB24);
    return type == IMG_GREY8 ? *grey8 : type == IMG_GREY16 ? *grey16 : type == IMG_FLOAT ? *floats : *rgb;
}

// One step of the operation on the sources, as the manager runs it, its destinations freed after.
void Step(int code, const std::vector<OZO_Operand*>& sources) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    for (OZO_Operand* s : sources) {
        // Pointer, id and frame are added together for each source, which keeps the three in the
        // same order.
        op->AddSource(s);
        op->AddSourceId(s->Id());
        op->sourceFrames.push_back(s->Frame());
    }
    op->AppendDestination(12, {200, 45, 320, 135});
    op->CreateDestinations();
    benchmark::DoNotOptimize(op->Execute());
    // Publishing follows Execute, which produces the result, and precedes the deletion of the
    // destinations.
    op->Publish();
    op->DeleteDestinations();
}

void Items(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide); }

template <int Type>
void BM_MeanStep(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(Type);
    for (auto _ : state) Step(10, {&s});
    Items(state);
}
template <int Type>
void BM_MeanDirect(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(Type);
    for (auto _ : state) benchmark::DoNotOptimize(s.Image()->GetMean());
    Items(state);
}

void BM_HistogramImageStep(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(IMG_RGB24);
    for (auto _ : state) Step(105, {&s});
    Items(state);
}
void BM_HistogramImageDirect(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(IMG_RGB24);
    for (auto _ : state) {
        // A new table for each iteration, so no counts carry over from the previous one.
        OZO_2dHist1 table;
        benchmark::DoNotOptimize(s.Image()->Histogram2dOfChannels(table, 0));
        // The image type follows from the largest count, so the table has to be computed first.
        // The noise spreads 16,777,216 pixels over 65,536 cells, 256 a cell on average; the
        // largest count therefore cannot be below 256, and the middle case is the expected one.
        OZO_ImgDoc made(kFrame, 256, 256, table.largestCount < 256 ? 2 : table.largestCount < 65536 ? 3 : 5, true);
        benchmark::DoNotOptimize(made.Image()->Render2dHistogram(table));
        // The display image is filled first because the palettizer is rebuilt from it; the
        // thumbnail is refreshed last, once both are up to date.
        benchmark::DoNotOptimize(made.DisplayImage()->ResampleFrom(made.Image()));
        made.RebuildPalettizer(*made.DisplayImage());
        benchmark::DoNotOptimize(made.RefreshThumbnail());
    }
    Items(state);
}

template <int Type>
void BM_LocalMeanInRangeStep(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(Type);
    // These values must match the 7 and 20 passed to LocalMeanInRange in the direct version. Their
    // order in the source list matters as well: diameter first, then range.
    OZO_ValDoc diameter(2, PixelValue::Real(7), kFrame), range(4, PixelValue::Real(20), kFrame);
    for (auto _ : state) Step(125, {&s, &diameter, &range});
    Items(state);
}
template <int Type>
void BM_LocalMeanInRangeDirect(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(Type);
    for (auto _ : state) {
        // Constructed inside the loop and destroyed at its end, so allocation and release are
        // timed as they are in Step.
        OZO_ImgDoc made(kFrame, *s.Image());
        benchmark::DoNotOptimize(made.Image()->LocalMeanInRange(s.Image(), 7, 20));
        benchmark::DoNotOptimize(made.DisplayImage()->ResampleFrom(made.Image()));
        made.RebuildPalettizer(*made.DisplayImage());
        benchmark::DoNotOptimize(made.RefreshThumbnail());
    }
    Items(state);
}

// Four classes over the red-green plane, in quadrants.
std::unique_ptr<OZO_ImgDoc> RegionTable() {
    auto op = std::make_unique<OZO_ImgDoc>(kFrame, 256, 256, IMG_GREY8, true);
    op->AssignId(2);
    uint8_t* bytes = op->Image()->store->Pin();
    // Labels run from 1 to 4: x = 200, y = 50 gives 1 + 1 + 0 = 2, and x = 200, y = 200 gives 1 +
    // 1 + 2 = 4.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) bytes[y * 256 + x] = uint8_t(1 + x / 128 + 2 * (y / 128));
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    return op;
}

void BM_SegmentationStep(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(IMG_RGB24);
    auto table = RegionTable();
    for (auto _ : state) Step(111, {&s, table.get()});
    Items(state);
}
void BM_SegmentationDirect(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(IMG_RGB24);
    auto table = RegionTable();
    for (auto _ : state) {
        // The result holds one label a pixel, so it is an 8-bit image although the source is RGB.
        OZO_ImgDoc made(kFrame, kSide, kSide, IMG_GREY8, true);
        // Room for labels 0 to 4 at three bytes each; a table with a higher label would need a
        // larger buffer.
        std::vector<uint8_t> colours(5 * 3);
        benchmark::DoNotOptimize(made.Image()->SegmentBy2dHistogramRGB(s.Image(), table->Image(), 0, colours.data()));
        benchmark::DoNotOptimize(made.DisplayImage()->ResampleFrom(made.Image()));
        made.RebuildPalettizer(*made.DisplayImage());
        benchmark::DoNotOptimize(made.RefreshThumbnail());
    }
    Items(state);
}

// Every other pixel of a random half.
std::unique_ptr<OZO_ImgDoc> Mask() {
    auto op = std::make_unique<OZO_ImgDoc>(kFrame, kSide, kSide, IMG_BINARY, true);
    op->AssignId(3);
    uint8_t* bytes = op->Image()->store->Pin();
    // The seed must differ from the 7 used in Source. With the same seed, the low bit drawn here
    // would be the low bit of the grey pixel at the same index, and the mask would select exactly
    // the odd values.
    std::mt19937 random(9);
    // Each pixel is drawn on its own, so about half of them are set, without any regular pattern.
    for (int64_t i = 0; i < op->Image()->store->byteSize; ++i) bytes[i] = uint8_t(random() & 1);
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    return op;
}

void BM_MaskedMedianStep(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(IMG_GREY8);
    // Built on each call of the benchmark function, but ahead of the loop, so its 16 million draws
    // are not timed.
    auto mask = Mask();
    for (auto _ : state) Step(168, {&s, mask.get()});
    Items(state);
}
void BM_MaskedMedianDirect(benchmark::State& state) {
    OZO_ImgDoc& s = Cached(IMG_GREY8);
    auto mask = Mask();
    // The fraction 0.5 asks for the middle of the masked values, which is the median.
    for (auto _ : state) benchmark::DoNotOptimize(s.Image()->GetMaskedValueAtFraction(mask->Image(), 0.5));
    Items(state);
}

}  // namespace

// Wall time is used because the calling thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_SegmentationStep)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentationDirect)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskedMedianStep)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskedMedianDirect)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanStep<IMG_GREY8>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanDirect<IMG_GREY8>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanStep<IMG_GREY16>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanDirect<IMG_GREY16>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanStep<IMG_FLOAT>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanDirect<IMG_FLOAT>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramImageStep)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramImageDirect)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalMeanInRangeStep<IMG_GREY8>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalMeanInRangeDirect<IMG_GREY8>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalMeanInRangeStep<IMG_GREY16>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalMeanInRangeDirect<IMG_GREY16>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalMeanInRangeStep<IMG_FLOAT>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalMeanInRangeDirect<IMG_FLOAT>)->UseRealTime()->Unit(benchmark::kMillisecond);
