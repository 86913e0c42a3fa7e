// What a parallel loop costs beside its work: a loop of one block per thread whose blocks do nothing,
// and ones whose blocks each sum 64 KB (a few microseconds) or 512 KB (about as long as a thread's
// share of a 4096 x 4096 halving on 8 threads), on 1, 2 and all threads, wall time.
// Run beside busy processes (taskset and a few `while true` loops) to see a loop whose threads are
// not at hand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/parallel.h"

namespace {

void Loop(benchmark::State& state, int64_t bytesPerBlock) {
    ozo::ScopedThreadLimit limit(int(state.range(0)));
    const int64_t blocks = ozo::ThreadLimit();
    std::vector<uint8_t> data(size_t(blocks * bytesPerBlock + 1), 1);
    std::vector<uint64_t> sums(size_t(blocks), 0);
    for (auto _ : state) {
        ozo::ParallelRows(blocks, 1, [&](int64_t first, int64_t last) {
            for (int64_t k = first; k < last; ++k) {
                uint64_t s = 0;
                for (int64_t i = k * bytesPerBlock; i < (k + 1) * bytesPerBlock; ++i) s += data[size_t(i)];
                sums[size_t(k)] = s;
            }
        });
        benchmark::DoNotOptimize(sums.data());
    }
}

void BM_ParallelRowsEmpty(benchmark::State& state) { Loop(state, 0); }
void BM_ParallelRows64K(benchmark::State& state) { Loop(state, 65536); }
void BM_ParallelRows512K(benchmark::State& state) { Loop(state, 524288); }

void Threads(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(2)->Arg(ozo::ThreadLimit())->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ParallelRowsEmpty)->Apply(Threads);
BENCHMARK(BM_ParallelRows64K)->Apply(Threads);
BENCHMARK(BM_ParallelRows512K)->Apply(Threads);

}  // namespace
