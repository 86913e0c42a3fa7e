// The viewer's grain-size measurement of a 4096 x 4096 binary image of about 4000 grains (a jittered
// Voronoi tiling with 1-pixel boundaries), against its peer: one 3 x 3 erosion and two 4-connected
// labellings of the same image, the work the measurement cannot do without. On one thread and on
// all. Items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/image.h"
#include "engine/image_factory.h"
#include "platform/parallel.h"
#include "viewer/grain_size.h"
#include "viewer/image_view_app.h"

using namespace OZOengine;

namespace {

// The side must be a multiple of the cell size: 4096 / 64 gives 64 cells a side, so 64 x 64 = 4096
// seeds.
constexpr int kSide = 4096;
constexpr int kCell = 64;

// One seed per 64 x 64 cell, anywhere in it; a pixel is boundary where its right or lower neighbour
// is nearer another seed.
std::vector<uint8_t> Grains() {
    constexpr int cells = kSide / kCell;
    // The fixed seed gives the same tiling in every run, so timings can be compared.
    std::mt19937 random(52);
    std::uniform_int_distribution<int> place(0, kCell - 1);
    std::vector<int> sx(size_t(cells) * cells), sy(sx.size());
    for (int cy = 0; cy < cells; ++cy)
        for (int cx = 0; cx < cells; ++cx) {
            sx[size_t(cy * cells + cx)] = cx * kCell + place(random);
            sy[size_t(cy * cells + cx)] = cy * kCell + place(random);
        }
    std::vector<int32_t> owner(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            int best = -1;
            int64_t bestD = INT64_MAX;
            // Two cells each way are enough. A pixel is at most 63 pixels per axis, about 89 in
            // all, from the seed of its own cell, while a seed three cells off is at least 129
            // away. One cell would not do: a seed two cells off can be 65 away.
            for (int cy = std::max(0, y / kCell - 2); cy <= std::min(cells - 1, y / kCell + 2); ++cy)
                for (int cx = std::max(0, x / kCell - 2); cx <= std::min(cells - 1, x / kCell + 2); ++cx) {
                    const int s = cy * cells + cx;
                    const int64_t dx = x - sx[size_t(s)], dy = y - sy[size_t(s)];
                    // The strict comparison gives a tie to the seed met first, the one with the
                    // lower index.
                    if (dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = s;
                }
            owner[size_t(y) * kSide + size_t(x)] = best;
        }
    std::vector<uint8_t> pixels(owner.size(), 1);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const size_t i = size_t(y) * kSide + size_t(x);
            // The range tests come first, so the last column and row never read past the image.
            // Marking only the pixel on the left or upper side keeps the boundary thin.
            if ((x + 1 < kSide && owner[i + 1] != owner[i]) || (y + 1 < kSide && owner[i + kSide] != owner[i]))
                pixels[i] = 0;
        }
    return pixels;
}

std::unique_ptr<OZO_Image> GrainImage() {
    static const std::vector<uint8_t> pixels = Grains();
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, IMG_BINARY));
    // The flat copy needs a store of one byte per pixel with no padding between rows.
    uint8_t* p = image->store->Pin();
    std::copy(pixels.begin(), pixels.end(), p);
    image->store->Unpin();
    return image;
}

// For 0 the limit is 1048576, far above any real thread count, so it holds nothing back.
int Threads(int64_t arg) { return arg > 0 ? int(arg) : 1 << 20; }

void SetRate(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// args: threads (0: all)
void BM_GrainSize(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(Threads(state.range(0)));
    const auto image = GrainImage();
    int status = 0, intercepts = 0, grains = 0;
    for (auto _ : state) {
        // A new generator with the same seed makes each iteration draw the same numbers. Copies of
        // the lambda share it through the pointer and continue one sequence.
        auto generator = std::make_shared<ViewerRandom>(1);
        GrainSizeCalculator calc(image.get(), 0.00001, [generator] { return generator->Next(); });
        status = calc.Run();
        intercepts = calc.intercepts;
        grains = calc.grainCount;
        benchmark::DoNotOptimize(calc.planimetricE112);
    }
    SetRate(state);
    state.counters["status"] = status;
    state.counters["intercepts"] = intercepts;
    state.counters["grains"] = grains;
}

void BM_GrainSizePeer(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(Threads(state.range(0)));
    const auto image = GrainImage();
    for (auto _ : state) {
        // Making the work image is part of the timed peer.
        std::unique_ptr<OZO_Image> work(CreateImageOfType(kSide, kSide, IMG_BINARY));
        benchmark::DoNotOptimize(work->ErodeElem8(image.get()));
        benchmark::DoNotOptimize(work->LabelObjects(1));
        benchmark::DoNotOptimize(work->LabelObjects(1));
    }
    SetRate(state);
}

}  // namespace

BENCHMARK(BM_GrainSize)->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrainSizePeer)->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
