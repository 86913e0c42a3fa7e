// Median filters on 4096 x 4096 images through the rank filter: square and circular windows of side
// k, on a smooth field with noise (12-bit range for 16-bit) and on full-range noise, on one thread
// and on all. Items are pixels, so items_per_second reads as pixels per second. The maximum and minimum
// of float images also run on planes where most pixels are zeros of both signs, where every zero
// result has its sign looked up in the window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/filters/rank_filter.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

template <class T>
const std::vector<T>& Image(bool smooth) {
    static std::vector<T> images[2];
    std::vector<T>& v = images[smooth];
    if (!v.empty()) return v;
    v.resize(size_t(kSide) * kSide);
    std::mt19937 rng(77);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double top = std::is_same_v<T, uint8_t> ? 255.0 : std::is_same_v<T, uint16_t> ? 65535.0 : 1.0;
    const double smoothTop = std::is_same_v<T, uint16_t> ? 4095.0 : top;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double value;
            if (smooth) {
                const double field = 0.5 + 0.25 * std::sin(x * 0.01) + 0.2 * std::cos(y * 0.013);
                value = std::clamp(field + 0.02 * noise(rng), 0.0, 1.0) * smoothTop;
            } else {
                value = std::uniform_real_distribution<double>(0.0, 1.0)(rng) * top;
            }
            v[size_t(y) * kSide + x] = std::is_floating_point_v<T> ? T(value) : T(std::lround(value));
        }
    return v;
}

// Arguments: side k, circular (0/1), smooth (0/1), one thread (0/1).
template <class T>
void Median(benchmark::State& state) {
    const int k = int(state.range(0));
    std::vector<uint8_t> mask(size_t(k) * k, 1);
    if (state.range(1)) EllipticWindowMask(mask.data(), k, k, 1, 0);
    const std::vector<T>& src = Image<T>(state.range(2) != 0);
    std::vector<T> dst(src.size());
    ozo::ScopedThreadLimit limit(state.range(3) ? 1 : 1 << 20);
    for (auto _ : state) {
        const int status = RankFilterKernel(src.data(), kSide, kSide, dst.data(), mask.data(), k, k, 2);
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int k : {3, 7, 15, 31})
        for (int circular : {0, 1})
            for (int smooth : {1, 0})
                for (int one : {0, 1}) b->Args({k, circular, smooth, one});
    b->ArgNames({"k", "circular", "smooth", "one_thread"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Nine in ten pixels a zero, half of them -0; the rest uniform in (0, 1).
const std::vector<float>& SignedZeros() {
    static std::vector<float> v;
    if (!v.empty()) return v;
    v.resize(size_t(kSide) * kSide);
    std::mt19937 rng(78);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (float& x : v) {
        const float u = d(rng);
        x = u < 0.45f ? -0.0f : u < 0.9f ? 0.0f : d(rng);
    }
    return v;
}

// Arguments: side k, mode (0 maximum, 1 minimum), signed zeros (0/1), one thread (0/1); square window.
void FloatExtreme(benchmark::State& state) {
    const int k = int(state.range(0));
    const std::vector<uint8_t> mask(size_t(k) * k, 1);
    const std::vector<float>& src = state.range(2) ? SignedZeros() : Image<float>(true);
    std::vector<float> dst(src.size());
    ozo::ScopedThreadLimit limit(state.range(3) ? 1 : 1 << 20);
    for (auto _ : state) {
        const int status = RankFilterKernel(src.data(), kSide, kSide, dst.data(), mask.data(), k, k, int(state.range(1)));
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// The list path takes over a minute for a 15 x 15 window on the smooth field; 3 x 3 there.
void ExtremeCases(benchmark::internal::Benchmark* b) {
    for (int mode : {0, 1})
        for (int one : {0, 1})
            for (const auto& [k, zeros] : {std::pair{3, 0}, std::pair{3, 1}, std::pair{15, 1}}) b->Args({k, mode, zeros, one});
    b->ArgNames({"k", "mode", "zeros", "one_thread"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(FloatExtreme)->Apply(ExtremeCases);
BENCHMARK(Median<uint8_t>)->Apply(Sizes);
BENCHMARK(Median<uint16_t>)->Apply(Sizes);
BENCHMARK(Median<float>)->Apply(Sizes);
