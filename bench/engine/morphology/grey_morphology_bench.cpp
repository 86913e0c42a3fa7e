// Grey and binary dilation on 4096 x 4096 images, on one thread and on all (the argument: 1 for one
// thread, 0 for the machine's limit): a flat 15 x 15 square and disc, a 7 x 7 valued kernel.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/kernels/window.h"
#include "engine/morphology/binary_morphology.h"
#include "engine/morphology/grey_morphology.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times the dilation kernels directly on plain pixel vectors, without image objects. Dilate is
// instantiated per pixel type and shape and prepares noise, mask and kernel values before its
// loop, which then runs GreyDilateKernel alone. BinaryDilate does the same with BinaryDilate3x3 on
// an image of zeros and ones. Both take their argument as a thread switch and report pixels per
// second.
constexpr int kSide = 4096;

template <class T>
std::vector<T> Noise(bool bits) {
    std::mt19937 random(7);
    std::vector<T> v(size_t(kSide) * kSide);
    // With bits set the values are 0 or 1, as the binary kernel's input; otherwise 0..249, which
    // fits every T used here. The fixed seed repeats the same pixels in each run.
    for (T& x : v) x = bits ? T(random() % 2) : T(random() % 250);
    return v;
}

// Selects the kernel in Dilate: the first two are flat and 15 wide, kValued is 7 wide with
// non-zero values.
enum Shape { kSquare, kDisc, kValued };

template <class T, Shape S>
void Dilate(benchmark::State& state) {
    const ozo::ScopedThreadLimit limit(state.range(0) == 1 ? 1 : ozo::ThreadLimit());
    const int k = S == kValued ? 7 : 15;
    const std::vector<T> source = Noise<T>(false);
    std::vector<T> out(source.size());
    std::vector<uint8_t> mask(size_t(k * k), 1);
    if (S == kDisc) EllipticWindowMask(mask.data(), k, k, 1, 0);
    std::vector<T> values(mask.size(), T(0));
    // The 49 cells repeat 0, 1, 2, 3, 4 in index order. As 7 is no multiple of 5, rows start
    // differently: cell 0 holds 0, cell 7 holds 2. Flat shapes keep all values at zero.
    if (S == kValued)
        for (size_t i = 0; i < values.size(); ++i) values[i] = T(i % 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GreyDilateKernel(source.data(), kSide, kSide, out.data(), values.data(), mask.data(), k, k));
    }
    // Each iteration counts 4096 * 4096 = 16,777,216 items, so items per second are pixels per
    // second.
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void BinaryDilate(benchmark::State& state) {
    const ozo::ScopedThreadLimit limit(state.range(0) == 1 ? 1 : ozo::ThreadLimit());
    const std::vector<uint8_t> source = Noise<uint8_t>(true);
    std::vector<uint8_t> out(source.size());
    for (auto _ : state) benchmark::DoNotOptimize(BinaryDilate3x3(source.data(), kSide, kSide, out.data(), 8));
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

}  // namespace

BENCHMARK(Dilate<uint8_t, kSquare>)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dilate<uint16_t, kSquare>)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dilate<float, kSquare>)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dilate<uint8_t, kDisc>)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dilate<uint16_t, kDisc>)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dilate<float, kDisc>)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dilate<uint8_t, kValued>)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dilate<float, kValued>)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BinaryDilate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
