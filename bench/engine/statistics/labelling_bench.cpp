// Blob labelling of a 4096 x 4096 binary image, 4- and 8-connected: random at about 50 % foreground,
// sparse (5 %), and smoothed noise cut at its median (large blobs, like a thresholded photograph); on
// one thread and on all. The figure is megapixels per second. Also the kernel alone, the object
// measures that follow a labelling, and both together.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/image_b.h"
#include "engine/morphology/object_measures.h"
#include "engine/statistics/label_components.h"
#include "platform/parallel.h"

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

// Uniform noise box-blurred (radius 8, twice) and cut at 0.5.
std::vector<uint8_t> SmoothMask() {
    const size_t n = size_t(kSide) * kSide;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<float> uniform(0.f, 1.f);
    std::vector<float> a(n), b(n);
    for (float& v : a) v = uniform(random);
    constexpr int r = 8;
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                float s = 0;
                for (int k = std::max(0, x - r); k <= std::min(kSide - 1, x + r); ++k) s += a[size_t(y) * kSide + k];
                b[size_t(y) * kSide + x] = s / float(2 * r + 1);
            }
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                float s = 0;
                for (int k = std::max(0, y - r); k <= std::min(kSide - 1, y + r); ++k) s += b[size_t(k) * kSide + x];
                a[size_t(y) * kSide + x] = s / float(2 * r + 1);
            }
    }
    std::vector<uint8_t> mask(n);
    for (size_t i = 0; i < n; ++i) mask[i] = a[i] > 0.5f ? 1 : 0;
    return mask;
}

// percent 50 and 5: random; 0: smooth.
const std::vector<uint8_t>& Mask(int percent) {
    static const std::vector<uint8_t> half = RandomMask(0.5);
    static const std::vector<uint8_t> sparse = RandomMask(0.05);
    static const std::vector<uint8_t> smooth = SmoothMask();
    return percent == 50 ? half : percent == 5 ? sparse : smooth;
}

// threads 0: all the machine allows.
int Threads(int64_t arg) { return arg > 0 ? int(arg) : 1 << 20; }

void SetRate(benchmark::State& state, uint32_t objects) {
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["objects"] = objects;
}

// args: mask, connectivity (1 = 4-connected, 0 = 8-connected), threads
void BM_LabelObjects(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(Threads(state.range(2)));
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
    ozo::ScopedThreadLimit limit(Threads(state.range(2)));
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
    ozo::ScopedThreadLimit limit(Threads(state.range(0)));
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

// args: mask, threads
void BM_MeasureObjects(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(Threads(state.range(1)));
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

// Labelling (8-connected) and the records of every object, from unlabelled pixels each time.
void BM_LabelAndMeasure(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(Threads(state.range(1)));
    OZO_ImageB image(kSide, kSide);
    const std::vector<uint8_t>& mask = Mask(int(state.range(0)));
    std::copy(mask.begin(), mask.end(), image.store->buffer);
    uint32_t objects = 0;
    for (auto _ : state) {
        objects = image.LabelObjects(0);
        benchmark::DoNotOptimize(image.MeasureObjects());
    }
    SetRate(state, objects);
}

// The measuring kernel alone on an 8-connected labelling; args: mask, way (0: pixel by pixel in raster
// order into records reset each time, 1: run by run in bands into new records, as the images measure),
// threads.
void BM_MeasureObjectRecords(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(Threads(state.range(2)));
    const std::vector<uint8_t>& mask = Mask(int(state.range(0)));
    std::vector<uint32_t> labels(mask.size());
    const uint32_t objects = LabelComponents(mask.data(), kSide, kSide, labels.data(), 0);
    std::vector<ObjectRecord> records(objects);
    for (auto _ : state) {
        if (state.range(1) == 0) {
            std::fill(records.begin(), records.end(), ObjectRecord{});
            MeasureObjectRecordsByPixels(labels.data(), kSide, kSide, records.data(), objects);
            benchmark::DoNotOptimize(records.data());
        } else {
            ObjectRecords fresh = MeasureNewObjectRecords(labels.data(), kSide, kSide, objects);
            benchmark::DoNotOptimize(fresh.data());
        }
    }
    SetRate(state, objects);
}

}  // namespace

BENCHMARK(BM_LabelObjects)
    ->ArgsProduct({{50, 5, 0}, {1, 0}, {1, 0}})
    ->ArgNames({"mask", "conn", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LabelComponents)
    ->ArgsProduct({{50, 5, 0}, {1, 0}, {1, 0}})
    ->ArgNames({"mask", "conn", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LabelCheckerboard4)->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeasureObjects)
    ->ArgsProduct({{50, 5, 0}, {1, 0}})
    ->ArgNames({"mask", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MeasureObjectRecords)
    ->ArgsProduct({{50, 5, 0}, {0, 1}, {1, 0}})
    ->ArgNames({"mask", "way", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LabelAndMeasure)
    ->ArgsProduct({{50, 0}, {1, 0}})
    ->ArgNames({"mask", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
