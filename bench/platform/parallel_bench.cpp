// What a parallel loop costs beside its work: a loop of one block per thread whose blocks do nothing,
// and ones whose blocks each sum 64 KB (a few microseconds) or 512 KB (about as long as a thread's
// share of a 4096 x 4096 halving on 8 threads), on 1, 2 and all threads, wall time.
// Run beside busy processes (taskset and a few `while true` loops) to see a loop whose threads are
// not at hand.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/compare/compare_rows.h"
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

// The control for the busy-core figures: plain, perfectly parallel loops over 4096 x 4096 pixels
// through the pool, in the shared blocks of ParallelRowsShared, with no serial part. Beside one
// process spinning on one of eight cores, a fair scheduler gives each of nine threads 8/9 of a core,
// so the compute-bound loop shows the best share of its quiet speed a parallel operation can keep
// (about 0.89); the memory-bound one, whose threads wait on memory, keeps more. compare.sh times them
// as the rows control_compute and control_memory (no peer) when OZO_COMPARE_INPUTS is set.
constexpr int64_t kControlSide = 4096;

// About 50 integer operations a pixel, in registers: no memory traffic beside one sum a row.
void ControlCompute(std::vector<uint32_t>& sums) {
    ozo::ParallelRowsShared(kControlSide, 1, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            uint32_t sum = 0;
            for (uint32_t x = 0; x < uint32_t(kControlSide); ++x) {
                uint32_t h = x * 0x9e3779b9u + uint32_t(y);
                for (int round = 0; round < 16; ++round) h = (h ^ (h >> 15)) * 0x2c1b3c6du;
                sum += h;
            }
            sums[size_t(y)] = sum;
        }
    });
}

// One multiply-add a pixel from one 64 MB plane into another: the memory's speed bounds it.
void ControlMemory(const std::vector<float>& from, std::vector<float>& to) {
    ozo::ParallelRowsShared(kControlSide, 1, [&](int64_t first, int64_t last) {
        const float* in = from.data() + first * kControlSide;
        float* out = to.data() + first * kControlSide;
        for (int64_t i = 0; i < (last - first) * kControlSide; ++i) out[i] = in[i] * 0.5f + 0.25f;
    });
}

void ControlComputeBody(benchmark::State& state) {
    std::vector<uint32_t> sums(size_t(kControlSide), 0);
    for (auto _ : state) {
        ControlCompute(sums);
        benchmark::DoNotOptimize(sums.data());
    }
}

void ControlMemoryBody(benchmark::State& state) {
    std::vector<float> from(size_t(kControlSide * kControlSide), 1.0f), to(from.size(), 0.0f);
    for (auto _ : state) {
        ControlMemory(from, to);
        benchmark::DoNotOptimize(to.data());
    }
}

void BM_ControlCompute(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(int(state.range(0)));
    ControlComputeBody(state);
}
void BM_ControlMemory(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(int(state.range(0)));
    ControlMemoryBody(state);
}

void ControlThreads(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(ozo::ThreadLimit())->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ControlCompute)->Apply(ControlThreads);
BENCHMARK(BM_ControlMemory)->Apply(ControlThreads);

// The same loops as compare.sh rows, beside its operations.
const bool controlsRegistered = [] {
    if (!std::getenv("OZO_COMPARE_INPUTS")) return false;
    RegisterCompareRow("control_compute", ControlComputeBody);
    RegisterCompareRow("control_memory", ControlMemoryBody);
    return true;
}();

}  // namespace
