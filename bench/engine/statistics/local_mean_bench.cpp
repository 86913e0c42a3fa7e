// The local-mean threshold kernel on 4096 x 4096 planes: mode 0 (the window mean) on 8-bit at
// windows 15 and 31, mode 1 on 16-bit and float at 15; the argument is the thread limit (1, or 0
// for all threads). Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "engine/statistics/local_mean_threshold.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times a thresholding call over a prepared plane of random pixels. Each registered function picks
// the pixel type, value range, window and mode and hands them to one shared template, which
// fetches the plane, sizes a byte output to match and repeats the call under the requested thread
// limit. The plane is filled before the timed loop begins, so its cost stays out of the result.
constexpr int kSide = 4096;

template <class T>
const std::vector<T>& Plane(double top) {
    // One plane per pixel type, built at the first call and kept for the process. top counts only
    // on that call: a second range for the same type would get the old plane back.
    static const std::vector<T> plane = [top] {
        std::vector<T> p(size_t(kSide) * kSide);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> d(0, top);
        for (auto& v : p) v = T(d(random));
        return p;
    }();
    return plane;
}

template <class T>
void LocalMean(benchmark::State& state, double top, int window, int mode) {
    const auto& in = Plane<T>(top);
    std::vector<uint8_t> out(in.size());
    const int limit = int(state.range(0));
    for (auto _ : state) {
        std::optional<ozo::ScopedThreadLimit> scope;
        // With limit 0 the optional stays empty and no scoped limit is set.
        if (limit > 0) scope.emplace(limit);
        benchmark::DoNotOptimize(LocalMeanCompare(in.data(), kSide, kSide, out.data(), window, 0.1, mode));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

void Mean8Window15(benchmark::State& s) { LocalMean<uint8_t>(s, 255, 15, 0); }
void Mean8Window31(benchmark::State& s) { LocalMean<uint8_t>(s, 255, 31, 0); }
void InRange16Window15(benchmark::State& s) { LocalMean<uint16_t>(s, 65535, 15, 1); }
void InRangeFloatWindow15(benchmark::State& s) { LocalMean<float>(s, 1000, 15, 1); }

}  // namespace

BENCHMARK(Mean8Window15)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mean8Window31)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InRange16Window15)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InRangeFloatWindow15)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
