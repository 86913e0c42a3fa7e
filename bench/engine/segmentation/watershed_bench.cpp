// Watershed on a 4096 x 4096 smoothed noise field (many minima) through the image slot, 8-bit,
// 16-bit and float, on one thread and on all. Items are pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

// Noise smoothed by a 5 x 5 box, scaled to [0, top]: plateaus and minima every few pixels.
std::vector<double> SmoothedNoise() {
    std::vector<double> a(size_t(kSide) * kSide), b(a.size());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double& v : a) v = u(rng);
    for (int y = 0; y < kSide; ++y) {
        double s = 0;
        for (int x = -2; x < kSide + 2; ++x) {
            if (x + 2 < kSide) s += a[size_t(y) * kSide + size_t(x + 2)];
            if (x - 3 >= 0) s -= a[size_t(y) * kSide + size_t(x - 3)];
            if (x >= 0 && x < kSide) b[size_t(y) * kSide + x] = s;
        }
    }
    for (int x = 0; x < kSide; ++x) {
        double s = 0;
        for (int y = -2; y < kSide + 2; ++y) {
            if (y + 2 < kSide) s += b[size_t(y + 2) * kSide + x];
            if (y - 3 >= 0) s -= b[size_t(y - 3) * kSide + x];
            if (y >= 0 && y < kSide) a[size_t(y) * kSide + x] = s / 25;
        }
    }
    return a;
}

template <class T>
std::unique_ptr<OZO_Image> FieldImage(int code, double top) {
    static const std::vector<double> field = SmoothedNoise();
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, code));
    T* pixels = reinterpret_cast<T*>(image->store->Pin());
    for (size_t i = 0; i < field.size(); ++i) {
        const double v = std::clamp((field[i] - 0.3) / 0.4, 0.0, 1.0) * top;
        pixels[i] = std::is_floating_point_v<T> ? T(v) : T(std::lround(v));
    }
    image->store->Unpin();
    return image;
}

// Argument: one thread (0/1).
template <class T>
void Watershed(benchmark::State& state, int code, double top) {
    auto image = FieldImage<T>(code, top);
    ozo::ScopedThreadLimit limit(state.range(0) ? 1 : 1 << 20);
    int basins = 0;
    for (auto _ : state) {
        basins = image->ComputeWatershed();
        benchmark::DoNotOptimize(basins);
    }
    state.counters["basins"] = basins;
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Watershed8(benchmark::State& state) { Watershed<uint8_t>(state, IMG_GREY8, 255); }
void Watershed16(benchmark::State& state) { Watershed<uint16_t>(state, IMG_GREY16, 65535); }
void WatershedFloat(benchmark::State& state) { Watershed<float>(state, IMG_FLOAT, 1.0); }

}  // namespace

// Pixels per second of wall time; the CPU column adds up all threads.
BENCHMARK(Watershed8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(Watershed16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(WatershedFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
