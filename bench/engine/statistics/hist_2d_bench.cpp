// Channel-pair histograms of a 4096 x 4096 colour image of random pixels: red/green, the three
// colour pairs at once, and hue/intensity (float HSI planes first); and the segmentation by a
// red/green class table; each on one thread and on all. Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/statistics/hist_2d.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times the channel-pair histograms of a random colour image and the segmentation of such an image
// through a class table. Every benchmark gets its picture from RandomColours and sets the thread
// limit only after this preparation. The histogram runs create their result tables inside the
// loop, whereas the segmentation keeps one output image and one palette for all iterations.
constexpr int kSide = 4096;

std::unique_ptr<OZO_Image> RandomColours() {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, IMG_RGB24));
    uint8_t* p = image->store->Pin();
    std::mt19937 rng(3);
    // Takes the top byte of each 32-bit draw. All 50,331,648 bytes are independent, so the order
    // of the channels in the buffer makes no difference to the data.
    for (int64_t i = 0; i < int64_t(kSide) * kSide * 3; ++i) p[i] = uint8_t(rng() >> 24);
    image->store->Unpin();
    return image;
}

// Argument: one thread (0/1).
void Histogram2dRedGreen(benchmark::State& state) {
    auto image = RandomColours();
    ozo::ScopedThreadLimit limit(state.range(0) ? 1 : 1 << 20);
    for (auto _ : state) {
        // A new table per iteration keeps counts from one pass out of the next; creating and
        // destroying it is part of the measured time.
        OZO_2dHist1 table;
        benchmark::DoNotOptimize(image->Histogram2dOfChannels(table, 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Histograms2dAllPairs(benchmark::State& state) {
    auto image = RandomColours();
    ozo::ScopedThreadLimit limit(state.range(0) ? 1 : 1 << 20);
    for (auto _ : state) {
        OZO_2dHist1 a, b, c;
        benchmark::DoNotOptimize(image->Histograms2dOfAllPairs(a, b, c));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Histogram2dHueIntensity(benchmark::State& state) {
    auto image = RandomColours();
    ozo::ScopedThreadLimit limit(state.range(0) ? 1 : 1 << 20);
    for (auto _ : state) {
        OZO_2dHist1 table;
        benchmark::DoNotOptimize(image->Histogram2dOfHsi(table, 3));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void SegmentBy2dHistogramRedGreen(benchmark::State& state) {
    auto image = RandomColours();
    std::unique_ptr<OZO_Image> table(CreateImageOfType(256, 256, IMG_GREY8));
    uint8_t* cells = table->store->Pin();
    // Each run of 32 cells shares one class, so a row of 256 cells holds 8 classes. The modulus
    // keeps classes in 0..199: cell 6399 gets 199, cell 6400 starts again at 0, and the last cell
    // gets 2047 % 200 = 47.
    for (int k = 0; k < 65536; ++k) cells[k] = uint8_t((k >> 5) % 200);
    table->store->Unpin();
    std::unique_ptr<OZO_Image> out(CreateImageOfType(kSide, kSide, IMG_GREY8));
    // 603 bytes, which is 201 entries of three and one more than the number of classes in the
    // table.
    std::vector<uint8_t> palette(201 * 3);
    // Set after the images and the table are ready, so it governs the timed work and not the
    // preparation.
    ozo::ScopedThreadLimit limit(state.range(0) ? 1 : 1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(out->SegmentBy2dHistogramRGB(image.get(), table.get(), 0, palette.data()));
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

}  // namespace

BENCHMARK(Histogram2dRedGreen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Histograms2dAllPairs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Histogram2dHueIntensity)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SegmentBy2dHistogramRedGreen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
