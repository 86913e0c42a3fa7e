// Cluster segmentation, window 7, tolerance 10, on a 4096 x 4096 smoothed noise field: 8-bit and
// float, on one thread and on all. Items are pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "engine/segmentation/icfk_segment.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times IcfkSegment on a synthetic field of slow waves with added noise. Field makes the pixels
// once per type, and Icfk sets the thread limit and segments them into a reused output vector.
constexpr int kSide = 4096;

template <class T>
const std::vector<T>& Field() {
    static std::vector<T> v;
    // A filled vector marks the field as built, so later runs reuse it.
    if (!v.empty()) return v;
    v.resize(size_t(kSide) * kSide);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The waves stay within 0.05..0.95 and repeat about every 628 pixels across and 483
            // down.
            const double field = 0.5 + 0.25 * std::sin(x * 0.01) + 0.2 * std::cos(y * 0.013);
            // Noise can push values past 0 or 1; without the clamp the conversion to a byte could
            // go out of range.
            const double value = std::clamp(field + 0.03 * noise(rng), 0.0, 1.0) * 255.0;
            v[size_t(y) * kSide + x] = std::is_floating_point_v<T> ? T(value) : T(std::lround(value));
        }
    return v;
}

// Argument: one thread (0/1).
template <class T>
void Icfk(benchmark::State& state) {
    const std::vector<T>& src = Field<T>();
    std::vector<T> dst(src.size());
    ozo::ScopedThreadLimit limit(state.range(0) ? 1 : 1 << 20);
    for (auto _ : state) {
        // The 3 is the half-width of the window: 2 * 3 + 1 = 7. The tolerance is in pixel units on
        // the 0..255 scale.
        const int status = IcfkSegment(src.data(), kSide, kSide, 3, T(10), dst.data());
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void Icfk8(benchmark::State& state) { Icfk<uint8_t>(state); }
void IcfkFloat(benchmark::State& state) { Icfk<float>(state); }

}  // namespace

BENCHMARK(Icfk8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IcfkFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
