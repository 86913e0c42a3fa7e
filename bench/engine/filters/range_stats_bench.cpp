// Local statistics within an intensity range on 4096 x 4096 images of 8-bit, 16-bit and float
// pixels, on one thread (first arg 1) and on all (0), for window sizes 5, 11 and 21 and range 10.
// Items are pixels, so items_per_second reads as pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/filters/range_stats.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

// Levels spread over 0 .. 255 for every type, so that a range of 10 holds a part of each window.
template <class T>
const std::vector<T>& RangeImage() {
    static std::vector<T> v;
    if (!v.empty()) return v;
    v.resize(size_t(kSide) * kSide);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(0.0, 255.0);
    for (T& x : v) x = T(d(rng));
    return v;
}

template <class T>
void RangeStats(benchmark::State& state, int kind) {
    const std::vector<T>& in = RangeImage<T>();
    std::vector<T> out(in.size());
    ozo::ScopedThreadLimit limit(state.range(0) == 1 ? 1 : ozo::ThreadLimit());
    const int n = int(state.range(1));
    for (auto _ : state) {
        if (RangeStatsDispatch(in.data(), kSide, kSide, out.data(), n, 10.0, kind)) state.SkipWithError("failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

template <class T>
void BM_RangeMean(benchmark::State& s) { RangeStats<T>(s, kRangeMean); }
template <class T>
void BM_RangeMedian(benchmark::State& s) { RangeStats<T>(s, kRangeMedian); }

#define OZO_RANGE_BENCH(name) \
    BENCHMARK_TEMPLATE(name, uint8_t)->ArgsProduct({{1, 0}, {5, 11, 21}})->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_TEMPLATE(name, uint16_t)->ArgsProduct({{1, 0}, {5, 11, 21}})->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_TEMPLATE(name, float)->ArgsProduct({{1, 0}, {5, 11, 21}})->Unit(benchmark::kMillisecond)->UseRealTime();

OZO_RANGE_BENCH(BM_RangeMean)
OZO_RANGE_BENCH(BM_RangeMedian)

}  // namespace
