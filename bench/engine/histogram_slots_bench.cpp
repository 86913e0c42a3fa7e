// The images' histogram slots on 4096 x 4096 images of every type: building the histogram and
// reading minimum, maximum and display maximum from scratch, and labelling the histogram runs.
// Items are pixels, so items_per_second reads as pixels per second.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "engine/image_factory.h"
#include "engine/images.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

// Photograph-like content: a ramp across the image with noise, per plane.
template <class T>
void FillRamp(OZO_BasicImage& image, int planes, double range, double noise) {
    T* p = reinterpret_cast<T*>(image.store->buffer);
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    const int64_t n = image.PixelCount();
    for (int plane = 0; plane < planes; ++plane)
        for (int64_t i = 0; i < n; ++i) {
            const double x = double(i % kSide + (i / kSide) + plane * 512) / (3.0 * kSide);
            double v = x * range + jitter(rng);
            if (v < 0) v = -v;
            if (v > range) v = range;
            p[plane * n + i] = static_cast<T>(v);
        }
}

std::unique_ptr<OZO_Image> MakeImage(int type) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, type));
    switch (type) {
    case IMG_BINARY: {
        std::mt19937 rng(5);
        for (int64_t i = 0; i < image->store->byteSize; ++i) image->store->buffer[i] = uint8_t(rng() & 1);
        break;
    }
    case IMG_GREY8: FillRamp<uint8_t>(*image, 1, 255, 12); break;
    case IMG_GREY16: FillRamp<uint16_t>(*image, 1, 4095, 60); break;
    case IMG_RGB24: FillRamp<uint8_t>(*image, 3, 255, 12); break;
    case IMG_UINT32: FillRamp<uint32_t>(*image, 1, 1 << 20, 2000); break;
    case IMG_FLOAT: FillRamp<float>(*image, 1, 1000, 10); break;
    case IMG_DOUBLE: FillRamp<double>(*image, 1, 1000, 10); break;
    default: FillRamp<double>(*image, 2, 1000, 10); break;
    }
    return image;
}

// Every iteration starts from changed pixels: nothing kept.
void BM_HistogramAndExtremes(benchmark::State& state) {
    const std::unique_ptr<OZO_Image> image = MakeImage(int(state.range(0)));
    for (auto _ : state) {
        image->PixelsChanged();
        image->BuildHistogram();
        benchmark::DoNotOptimize(image->GetMinValue());
        benchmark::DoNotOptimize(image->GetMaxValue());
        benchmark::DoNotOptimize(image->GetDisplayMax());
    }
    state.SetItemsProcessed(state.iterations() * image->PixelCount());
}
BENCHMARK(BM_HistogramAndExtremes)
    ->ArgName("type")
    ->DenseRange(IMG_BINARY, IMG_COMPLEX)
    ->Unit(benchmark::kMillisecond);

// The extremes alone, as the information text and the palette ask for them.
void BM_Extremes(benchmark::State& state) {
    const std::unique_ptr<OZO_Image> image = MakeImage(int(state.range(0)));
    for (auto _ : state) {
        image->PixelsChanged();
        benchmark::DoNotOptimize(image->GetMinValue());
        benchmark::DoNotOptimize(image->GetMaxValue());
    }
    state.SetItemsProcessed(state.iterations() * image->PixelCount());
}
BENCHMARK(BM_Extremes)->ArgName("type")->DenseRange(IMG_BINARY, IMG_COMPLEX)->Unit(benchmark::kMillisecond);

// Histogram runs (colour groups for RGB) into the label plane, histogram included.
void BM_LabelHistogramRuns(benchmark::State& state) {
    const std::unique_ptr<OZO_Image> image = MakeImage(int(state.range(0)));
    for (auto _ : state) {
        image->PixelsChanged();
        benchmark::DoNotOptimize(image->LabelHistogramRuns());
    }
    state.SetItemsProcessed(state.iterations() * image->PixelCount());
}
BENCHMARK(BM_LabelHistogramRuns)
    ->ArgName("type")
    ->Arg(IMG_GREY8)
    ->Arg(IMG_GREY16)
    ->Arg(IMG_RGB24)
    ->Arg(IMG_UINT32)
    ->Unit(benchmark::kMillisecond);

// RGB noise: every pixel its own colour, the colour groups' worst case.
void BM_LabelColourGroupsNoise(benchmark::State& state) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, IMG_RGB24));
    std::mt19937 rng(3);
    for (int64_t i = 0; i < image->store->byteSize; ++i) image->store->buffer[i] = uint8_t(rng());
    for (auto _ : state) {
        image->PixelsChanged();
        benchmark::DoNotOptimize(image->LabelHistogramRuns());
    }
    state.SetItemsProcessed(state.iterations() * image->PixelCount());
}
BENCHMARK(BM_LabelColourGroupsNoise)->Unit(benchmark::kMillisecond);

}  // namespace
