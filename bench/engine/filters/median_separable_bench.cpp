// Separable median (rows, then columns) on 4096 x 4096 images, window k, on a smooth field with
// noise (12-bit range for 16-bit) and on full-range noise, on one thread and on all. Items are
// pixels, so items_per_second reads as pixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/filters/median_rows.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Field makes and keeps the test images, SeparableMedian times the row kernel feeding the column
// kernel on one of them, and Sizes supplies the argument sets applied to all three pixel types.
constexpr int kSide = 4096;

template <class T>
const std::vector<T>& Field(bool smooth) {
    // One pair per T, slot 0 for noise and slot 1 for the smooth field, filled on first use,
    // because the library calls a benchmark function repeatedly and each image takes over 16
    // million random draws.
    static std::vector<T> images[2];
    std::vector<T>& v = images[smooth];
    if (!v.empty()) return v;
    v.resize(size_t(kSide) * kSide);
    std::mt19937 rng(78);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double top = std::is_same_v<T, uint8_t> ? 255.0 : std::is_same_v<T, uint16_t> ? 65535.0 : 1.0;
    const double smoothTop = std::is_same_v<T, uint16_t> ? 4095.0 : top;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double value;
            if (smooth) {
                const double field = 0.5 + 0.25 * std::sin(x * 0.01) + 0.2 * std::cos(y * 0.013);
                // Before noise the field stays within 0.05 to 0.95, so the clamp only trims rare
                // tails; for 16-bit pixels that is about 205 to 3890.
                value = std::clamp(field + 0.02 * noise(rng), 0.0, 1.0) * smoothTop;
            } else {
                value = uniform(rng) * top;
            }
            v[size_t(y) * kSide + x] = std::is_floating_point_v<T> ? T(value) : T(std::lround(value));
        }
    return v;
}

// Arguments: window k, smooth (0/1), one thread (0/1).
template <class T>
void SeparableMedian(benchmark::State& state) {
    const int k = int(state.range(0));
    const std::vector<T>& src = Field<T>(state.range(1) != 0);
    // Allocated outside the timed loop; rows carries the first pass's result into the second.
    std::vector<T> rows(src.size()), dst(src.size());
    ozo::ScopedThreadLimit limit(state.range(2) ? 1 : 1 << 20);
    for (auto _ : state) {
        int status = MedianRowsKernel(src.data(), kSide, kSide, rows.data(), k);
        if (status == 0) status = MedianColumnsKernel(rows.data(), kSide, kSide, dst.data(), k);
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int k : {3, 15, 31})
        for (int smooth : {1, 0})
            for (int one : {0, 1}) b->Args({k, smooth, one});
    // Wall time, because the calling thread's processor time would leave out work done on other
    // threads.
    b->ArgNames({"k", "smooth", "one_thread"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(SeparableMedian<uint8_t>)->Apply(Sizes);
BENCHMARK(SeparableMedian<uint16_t>)->Apply(Sizes);
BENCHMARK(SeparableMedian<float>)->Apply(Sizes);
