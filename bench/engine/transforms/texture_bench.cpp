// Texture transforms on 4096 x 4096 images of 8-bit, 16-bit and float pixels, on one thread (first
// arg 1) and on all (0): variance and NSSD for radii 2 .. 40 (cost per pixel grows with the disc's
// edge), the deviation trend for n = 2 .. 20 (the n disc perimeters), texture directionality for
// n = 3, 7, 15. Items are pixels, so items_per_second reads as pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/transforms/deviation_trend.h"
#include "engine/transforms/local_variance.h"
#include "engine/transforms/texture_directionality.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

template <class T>
const std::vector<T>& TextureImage() {
    static std::vector<T> v;
    if (!v.empty()) return v;
    v.resize(size_t(kSide) * kSide);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> d(0.0, 255.0);
    for (T& x : v) x = T(d(rng));
    return v;
}

template <class T, class Out, class Run>
void Measure(benchmark::State& state, Run&& run) {
    const std::vector<T>& in = TextureImage<T>();
    std::vector<Out> out(in.size());
    ozo::ScopedThreadLimit limit(state.range(0) == 1 ? 1 : ozo::ThreadLimit());
    const int size = int(state.range(1));
    for (auto _ : state) {
        if (run(in.data(), out.data(), size)) state.SkipWithError("failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

template <class T>
void BM_Variance(benchmark::State& s) {
    Measure<T, T>(s, [](const T* in, T* out, int r) { return LocalVarianceKernel(in, kSide, kSide, r, out, 0); });
}
template <class T>
void BM_Nssd(benchmark::State& s) {
    Measure<T, T>(s, [](const T* in, T* out, int r) { return LocalVarianceKernel(in, kSide, kSide, r, out, 1); });
}
template <class T>
void BM_DeviationTrend(benchmark::State& s) {
    Measure<T, TrendPrecision<T>>(
        s, [](const T* in, TrendPrecision<T>* out, int n) { return DeviationTrendKernel(in, kSide, kSide, n, out); });
}
template <class T>
void BM_TextureDirectionality(benchmark::State& s) {
    Measure<T, T>(s, [](const T* in, T* out, int n) { return TextureDirectionalityKernel(in, kSide, kSide, out, n); });
}

#define OZO_TEXTURE_BENCH(name, ...)                                                                                    \
    BENCHMARK_TEMPLATE(name, uint8_t)->ArgsProduct({{1, 0}, {__VA_ARGS__}})->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_TEMPLATE(name, uint16_t)->ArgsProduct({{1, 0}, {__VA_ARGS__}})->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_TEMPLATE(name, float)->ArgsProduct({{1, 0}, {__VA_ARGS__}})->Unit(benchmark::kMillisecond)->UseRealTime();

OZO_TEXTURE_BENCH(BM_Variance, 2, 5, 10, 20, 40)
OZO_TEXTURE_BENCH(BM_Nssd, 2, 5, 10, 20, 40)
OZO_TEXTURE_BENCH(BM_DeviationTrend, 2, 5, 10, 20)
OZO_TEXTURE_BENCH(BM_TextureDirectionality, 3, 7, 15)

}  // namespace
