// The multi-level SIS threshold (slot, levels and classes) on 4096 x 4096 images of 8-bit, 16-bit
// and float pixels, and one pass of fuzzy c-means (first memberships, one centre update, the
// memberships again and the classes) with 4 clusters on 8-bit pixels; the argument is the thread
// limit (1, or 0 for all threads). Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/statistics/fuzzy_c_means.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

// Blocks of a few levels with noise, so that the gradient has many distinct values.
template <class T>
OZO_Image* Image(int type, double scale) {
    OZO_Image* image = CreateImageOfType(kSide, kSide, type);
    T* p = reinterpret_cast<T*>(image->store->Pin());
    std::mt19937 random(42);
    std::uniform_real_distribution<double> noise(0, 8);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) p[int64_t(y) * kSide + x] = T(scale * (20 + 50 * ((x / 97 + y / 61) % 4) + noise(random)));
    image->store->Unpin();
    return image;
}

OZO_Image* Source(int type) {
    static OZO_Image* bytes = Image<uint8_t>(IMG_GREY8, 1);
    static OZO_Image* words = Image<uint16_t>(IMG_GREY16, 200);
    static OZO_Image* floats = Image<float>(IMG_FLOAT, 0.37);
    return type == IMG_GREY8 ? bytes : type == IMG_GREY16 ? words : floats;
}

void MultiSis(benchmark::State& state, int type) {
    OZO_Image* source = Source(type);
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(kSide, kSide, type));
    std::unique_ptr<ozo::ScopedThreadLimit> limit;
    if (state.range(0) > 0) limit = std::make_unique<ozo::ScopedThreadLimit>(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(destination->ThresholdMultiSIS(source));
    state.SetItemsProcessed(state.iterations() * source->PixelCount());
}

void MultiSis8(benchmark::State& s) { MultiSis(s, IMG_GREY8); }
void MultiSis16(benchmark::State& s) { MultiSis(s, IMG_GREY16); }
void MultiSisFloat(benchmark::State& s) { MultiSis(s, IMG_FLOAT); }

void FuzzyCMeansPass8(benchmark::State& state) {
    OZO_Image* source = Source(IMG_GREY8);
    const uint8_t* pixels = source->store->Pin();
    std::vector<uint8_t> classes(size_t(source->PixelCount()));
    std::unique_ptr<ozo::ScopedThreadLimit> limit;
    if (state.range(0) > 0) limit = std::make_unique<ozo::ScopedThreadLimit>(int(state.range(0)));
    for (auto _ : state) {
        double centres[4] = {20, 80, 140, 200};
        // A tolerance nothing exceeds: one centre update.
        benchmark::DoNotOptimize(FuzzyCMeans(pixels, source->PixelCount(), 4, centres, 1e300, classes.data()));
    }
    source->store->Unpin();
    state.SetItemsProcessed(state.iterations() * source->PixelCount());
}

}  // namespace

BENCHMARK(MultiSis8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MultiSis16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MultiSisFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FuzzyCMeansPass8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
