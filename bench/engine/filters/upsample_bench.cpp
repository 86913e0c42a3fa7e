// The 8-bit doubling kernel alone, 2048 x 2048 to 4096 x 4096, on one thread and on all: noise (the
// comparison's image), a smooth gradient and a flat area. Items are output pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/filters/resample.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 2048;

enum Picture { kNoise, kSmooth, kFlat };

std::vector<uint8_t> Source(Picture picture) {
    std::vector<uint8_t> s(size_t(kSide) * kSide);
    std::mt19937 rng(2048);
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            uint8_t& v = s[size_t(i) * kSide + size_t(j)];
            if (picture == kNoise) v = uint8_t(rng());
            else if (picture == kSmooth)
                v = uint8_t(127.5 + 127.0 * std::sin(i * 0.003) * std::cos(j * 0.002));
            else v = 100;
        }
    return s;
}

// Argument 0: the picture; argument 1: threads (0: all).
void Doubling(benchmark::State& state) {
    const std::vector<uint8_t> source = Source(Picture(state.range(0)));
    std::vector<uint8_t> out(source.size() * 4);
    const int threads = int(state.range(1));
    ozo::ScopedThreadLimit limit(threads > 0 ? threads : ozo::ProcessorCount());
    for (auto _ : state) benchmark::DoNotOptimize(UpsampleKernel(source.data(), kSide, kSide, out.data()));
    state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
}

BENCHMARK(Doubling)->ArgNames({"picture", "threads"})->ArgsProduct({{kNoise, kSmooth, kFlat}, {1, 0}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
