// Blob labelling of a 4096 x 4096 random binary image, 4- and 8-connected, at about 50 % foreground
// and sparse (5 %); the figure is megapixels per second. Also the kernel alone and the object
// measures that follow a labelling.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/image_b.h"
#include "engine/statistics/label_components.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

std::vector<uint8_t> RandomMask(double density) {
    std::mt19937_64 random(20240611);
    std::bernoulli_distribution pick(density);
    std::vector<uint8_t> mask(size_t(kSide) * kSide);
    for (uint8_t& m : mask) m = pick(random) ? 1 : 0;
    return mask;
}

const std::vector<uint8_t>& Mask(int percent) {
    static const std::vector<uint8_t> half = RandomMask(0.5);
    static const std::vector<uint8_t> sparse = RandomMask(0.05);
    return percent == 50 ? half : sparse;
}

void SetRate(benchmark::State& state, uint32_t objects) {
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["objects"] = objects;
}

// args: foreground percent, connectivity (1 = 4-connected, 0 = 8-connected)
void BM_LabelObjects(benchmark::State& state) {
    OZO_ImageB image(kSide, kSide);
    const std::vector<uint8_t>& mask = Mask(int(state.range(0)));
    std::copy(mask.begin(), mask.end(), image.store->buffer);
    uint32_t objects = 0;
    for (auto _ : state) {
        objects = image.LabelObjects(int(state.range(1)));
        benchmark::DoNotOptimize(objects);
    }
    SetRate(state, objects);
}

void BM_LabelComponents(benchmark::State& state) {
    const std::vector<uint8_t>& mask = Mask(int(state.range(0)));
    std::vector<uint32_t> labels(mask.size());
    uint32_t objects = 0;
    for (auto _ : state) {
        objects = LabelComponents(mask.data(), kSide, kSide, labels.data(), int(state.range(1)));
        benchmark::DoNotOptimize(labels.data());
    }
    SetRate(state, objects);
}

// A worst case for the class tables: a 4-connected checkerboard opens a class at every other pixel.
void BM_LabelCheckerboard4(benchmark::State& state) {
    std::vector<uint8_t> mask(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) mask[size_t(y) * kSide + x] = uint8_t((x + y) & 1);
    std::vector<uint32_t> labels(mask.size());
    uint32_t objects = 0;
    for (auto _ : state) {
        objects = LabelComponents(mask.data(), kSide, kSide, labels.data(), 1);
        benchmark::DoNotOptimize(labels.data());
    }
    SetRate(state, objects);
}

void BM_MeasureObjects(benchmark::State& state) {
    OZO_ImageB image(kSide, kSide);
    const std::vector<uint8_t>& mask = Mask(int(state.range(0)));
    std::copy(mask.begin(), mask.end(), image.store->buffer);
    const uint32_t objects = image.LabelObjects(0);
    for (auto _ : state) {
        image.ClearObjectRecords();
        benchmark::DoNotOptimize(image.MeasureObjects());
    }
    SetRate(state, objects);
}

}  // namespace

BENCHMARK(BM_LabelObjects)->ArgsProduct({{50, 5}, {1, 0}})->ArgNames({"percent", "conn"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelComponents)->ArgsProduct({{50, 5}, {1, 0}})->ArgNames({"percent", "conn"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelCheckerboard4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureObjects)->Arg(50)->Arg(5)->ArgNames({"percent"})->Unit(benchmark::kMillisecond);
