// The viewer's histogram windows: opening the histogram window of a 4096 x 4096 float image of
// distinct values (against building that histogram alone), and the level and cell overlays of an
// 8192 x 8192 RGB picture made in one pass (against one copy of the picture's bytes). Items are
// pixels.
#include <benchmark/benchmark.h>

#include "bench/qt_application.h"

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/image.h"
#include "engine/image_factory.h"
#include "operands/display_bitmap.h"
#include "operands/palettizer.h"
#include "viewer/histogram_window.h"
#include "viewer/image_view.h"
#include "viewer/image_view_app.h"
#include "viewer/overlay_marks.h"

namespace {

constexpr int kSide = 4096;
constexpr int kBigSide = 8192;

// A float image whose pixels are all distinct, in shuffled order.
OZOengine::OZO_Image& DistinctFloats() {
    static std::unique_ptr<OZOengine::OZO_Image> image = [] {
        std::unique_ptr<OZOengine::OZO_Image> im(OZOengine::CreateImageOfType(kSide, kSide, 6));
        auto* p = reinterpret_cast<float*>(im->store->Pin());
        const int64_t n = int64_t(kSide) * kSide;
        for (int64_t i = 0; i < n; ++i) p[i] = float(i) * 0.25f - 1e6f;
        std::shuffle(p, p + n, std::mt19937_64(7));
        im->store->Unpin();
        im->PixelsChanged();
        return im;
    }();
    return *image;
}

void BM_BuildFloatHistogram4096(benchmark::State& state) {
    OZOengine::OZO_Image& image = DistinctFloats();
    for (auto _ : state) {
        image.PixelsChanged();
        image.BuildLuminanceHistogram();
        benchmark::DoNotOptimize(image.GetHistogram());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_BuildFloatHistogram4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The viewer's "&Histogram" command from a fresh image cache: histogram, levels, bins, bars, window.
void BM_OpenHistogramWindowFloat4096(benchmark::State& state) {
    EnsureApplication();
    OZOengine::OZO_Image& image = DistinctFloats();
    auto palettizer = BuildViewerPalettizer(image, {}, nullptr, 0);
    auto bitmap = std::make_unique<OZO_BMP>(kSide, kSide, 32, false, 0);
    MapImageToBitmap(*palettizer, *bitmap, image);
    OZO_ImgView window(std::move(bitmap), &image);
    window.palettizer = palettizer.get();
    for (auto _ : state) {
        image.PixelsChanged();
        window.OnHistogram();
        benchmark::DoNotOptimize(window.histogramWindow->plot.N());
        state.PauseTiming();
        window.histogramWindow->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_OpenHistogramWindowFloat4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// An 8192 x 8192 24-bit picture of few colours.
const OZO_BMP& BigPicture() {
    static std::unique_ptr<OZO_BMP> picture = [] {
        auto b = std::make_unique<OZO_BMP>(kBigSide, kBigSide, 24, false, 0);
        std::mt19937 random(5);
        uint8_t* p = b->Pixels();
        const uint64_t bytes = b->Stride() * uint64_t(kBigSide);
        for (uint64_t i = 0; i < bytes; ++i) p[i] = uint8_t((random() & 7) * 32);
        return b;
    }();
    return *picture;
}

void BM_CopyPicture8192Rgb(benchmark::State& state) {
    const OZO_BMP& picture = BigPicture();
    const size_t bytes = size_t(picture.Stride() * uint64_t(kBigSide));
    std::vector<uint8_t> target(bytes, 1);
    for (auto _ : state) {
        std::memcpy(target.data(), picture.Pixels(), bytes);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBigSide) * kBigSide);
}
BENCHMARK(BM_CopyPicture8192Rgb)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelOverlay8192Rgb(benchmark::State& state) {
    const OZO_BMP& picture = BigPicture();
    OZO_BMP overlay(kBigSide, kBigSide, 24, false, 0);
    std::memset(overlay.Pixels(), 1, size_t(overlay.Stride() * uint64_t(kBigSide)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CopyAndMarkColourRange(overlay, picture, 0x202020u, 0x606060u, true));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBigSide) * kBigSide);
}
BENCHMARK(BM_LevelOverlay8192Rgb)->Unit(benchmark::kMillisecond)->UseRealTime();

// The overlay of a float picture's bar, marked from the values (the colour marking above is what
// such pictures had before).
void BM_LevelOverlay8192FloatValues(benchmark::State& state) {
    const OZO_BMP& picture = BigPicture();
    static const std::vector<float> values = [] {
        std::vector<float> v(size_t(kBigSide) * size_t(kBigSide));
        std::mt19937 random(7);
        for (auto& x : v) x = float(random() % 100000) / 100000.0f;
        return v;
    }();
    OZO_BMP overlay(kBigSide, kBigSide, 24, false, 0);
    ValuePlane plane;
    plane.kind = ValuePlane::kFloats;
    plane.data = values.data();
    plane.width = plane.height = kBigSide;
    for (auto _ : state) benchmark::DoNotOptimize(CopyAndMarkValues(overlay, picture, plane, 0.25, 0.375, 0xFFFF00u));
    state.SetItemsProcessed(state.iterations() * int64_t(kBigSide) * kBigSide);
}
BENCHMARK(BM_LevelOverlay8192FloatValues)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CellOverlay8192Rgb(benchmark::State& state) {
    const OZO_BMP& picture = BigPicture();
    // The image's red and green planes stand in for any channel pair.
    const size_t n = size_t(kBigSide) * kBigSide;
    std::vector<uint8_t> red(n), green(n);
    for (size_t i = 0; i < n; ++i) {
        red[i] = picture.Pixels()[3 * i + 2];
        green[i] = picture.Pixels()[3 * i + 1];
    }
    OZO_BMP overlay(kBigSide, kBigSide, 8, true, 2);
    std::memset(overlay.Pixels(), 1, size_t(overlay.Stride() * uint64_t(kBigSide)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(MarkCellPixels(overlay, red.data(), green.data(), kBigSide, kBigSide, 64, 96));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBigSide) * kBigSide);
}
BENCHMARK(BM_CellOverlay8192Rgb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
