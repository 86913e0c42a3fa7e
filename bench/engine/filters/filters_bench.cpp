// Convolution, edge filters, binomial, isotropic and line smoothing and toggle contrast on 4096 x 4096
// images of 8-bit, 16-bit and float pixels, on one thread (arg 1) and on all (arg 0). Items are pixels,
// so items_per_second reads as pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/filters/binomial.h"
#include "engine/filters/convolution.h"
#include "engine/filters/edge_filters.h"
#include "engine/filters/isotropic.h"
#include "engine/filters/toggle_contrast.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

// One image per pixel type, filled on first use and then shared by the benchmarks of that type,
// hence the const reference. The fill comes after the static is constructed and has no lock, so
// the first call for a type must not be made from several threads at once.
template <class T>
const std::vector<T>& Image() {
    static std::vector<T> v;
    if (!v.empty()) return v;
    v.resize(size_t(kSide) * kSide);
    std::mt19937 rng(5);
    // The conversion to T cuts off the fraction, so an 8-bit draw of 200.7 is stored as 200.
    // Floats keep theirs and lie between 0 and 1.
    const double top = std::is_same_v<T, uint8_t> ? 255.0 : std::is_same_v<T, uint16_t> ? 65535.0 : 1.0;
    std::uniform_real_distribution<double> d(0.0, top);
    for (T& x : v) x = T(d(rng));
    return v;
}

// Fetches the input and allocates the zeroed output before the loop, so neither is timed. The
// callable takes the input and output pointers and must return 0 on success.
template <class T, class Run>
void Measure(benchmark::State& state, Run&& run) {
    const std::vector<T>& in = Image<T>();
    std::vector<T> out(in.size());
    // Argument 1 means one thread and other values mean the current limit, so the 0 used below is
    // a marker, not a count. ThreadLimit() is read before the scoped limit is set.
    const int threads = state.range(0) == 1 ? 1 : ozo::ThreadLimit();
    ozo::ScopedThreadLimit limit(threads);
    for (auto _ : state) {
        const int status = run(in.data(), out.data());
        if (status) state.SkipWithError("filter failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

template <class T>
void Convolve(benchmark::State& state, int k, bool elliptic) {
    // Equal weights that sum to 1: for k = 3, nine weights of 1/9. The division is done in double
    // because of the 1.0; an integer 1 would give 0 for each k above 1. They are built once,
    // outside the timed loop.
    const std::vector<double> weights(size_t(k) * k, 1.0 / (k * k));
    Measure<T>(state, [&](const T* in, T* out) {
        return ConvolveWithDoubleKernel(in, kSide, kSide, out, weights.data(), k, k, elliptic);
    });
}

// The registration macros pass only a pixel type and integer arguments, so each window size and
// shape gets its own small wrapper.
template <class T>
void BM_Convolve3(benchmark::State& s) { Convolve<T>(s, 3, false); }
template <class T>
void BM_Convolve5(benchmark::State& s) { Convolve<T>(s, 5, false); }
template <class T>
void BM_Convolve15(benchmark::State& s) { Convolve<T>(s, 15, false); }
template <class T>
void BM_ConvolveElliptic15(benchmark::State& s) { Convolve<T>(s, 15, true); }
template <class T>
void BM_Sobel(benchmark::State& s) {
    Measure<T>(s, [](const T* in, T* out) { return SobelMagnitudeKernel(in, kSide, kSide, out); });
}
template <class T>
void BM_Direction(benchmark::State& s) {
    Measure<T>(s, [](const T* in, T* out) { return GradientDirectionKernel(in, kSide, kSide, out); });
}
template <class T>
void BM_Roberts(benchmark::State& s) {
    Measure<T>(s, [](const T* in, T* out) { return RobertsKernel(in, kSide, kSide, out); });
}
template <class T>
void BM_Binomial(benchmark::State& s) {
    // Reads a second argument, so this must be registered through OZO_FILTER_BENCH_SIZES;
    // OZO_FILTER_BENCH supplies only the thread argument. The same holds for BM_Isotropic and
    // BM_Toggle.
    const int size = int(s.range(1));
    Measure<T>(s, [size](const T* in, T* out) { return BinomialKernel(in, kSide, kSide, out, size); });
}
template <class T>
void BM_Isotropic(benchmark::State& s) {
    const int b = int(s.range(1));
    Measure<T>(s, [b](const T* in, T* out) { return IsoLowPassKernel(in, kSide, kSide, out, b); });
}
template <class T>
void BM_Line15(benchmark::State& s) {
    Measure<T>(s, [](const T* in, T* out) { return SmoothAlongLineKernel(in, kSide, kSide, 15, 0.5, out); });
}
template <class T>
void BM_Toggle(benchmark::State& s) {
    const int w = int(s.range(1));
    Measure<T>(s, [w](const T* in, T* out) { return ToggleContrastKernel(in, kSide, kSide, out, w); });
}

#define OZO_FILTER_BENCH(name) \
    BENCHMARK_TEMPLATE(name, uint8_t)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_TEMPLATE(name, uint16_t)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_TEMPLATE(name, float)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Crosses the two thread settings with three sizes, giving six rows per pixel type and 18 per
// filter. The thread setting must stay first, as Measure reads it from range(0) and the filters
// take their size from range(1): BM_Binomial<float>/1/25/real_time is size 25 on one thread.
#define OZO_FILTER_BENCH_SIZES(name, a, b, c) \
    BENCHMARK_TEMPLATE(name, uint8_t)->ArgsProduct({{1, 0}, {a, b, c}})->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_TEMPLATE(name, uint16_t)->ArgsProduct({{1, 0}, {a, b, c}})->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_TEMPLATE(name, float)->ArgsProduct({{1, 0}, {a, b, c}})->Unit(benchmark::kMillisecond)->UseRealTime();

OZO_FILTER_BENCH(BM_Convolve3)
OZO_FILTER_BENCH(BM_Convolve5)
OZO_FILTER_BENCH(BM_Convolve15)
OZO_FILTER_BENCH(BM_ConvolveElliptic15)
OZO_FILTER_BENCH(BM_Sobel)
OZO_FILTER_BENCH(BM_Direction)
OZO_FILTER_BENCH(BM_Roberts)
OZO_FILTER_BENCH_SIZES(BM_Binomial, 3, 5, 25)
OZO_FILTER_BENCH_SIZES(BM_Isotropic, 5, 15, 31)
OZO_FILTER_BENCH(BM_Line15)
OZO_FILTER_BENCH_SIZES(BM_Toggle, 3, 7, 15)

}  // namespace
