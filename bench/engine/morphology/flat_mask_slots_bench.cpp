// Flat-mask dilation through the slot (the path a row-column convex mask takes) on 4096 x 4096
// images, 8-bit, 16-bit and float: a 15 x 15 square and a 15 x 15 disc, one thread and all.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/image_b.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times DilateFlatMask on factory-made images, once per pixel type and mask shape.
// BM_DilateFlatMask fills the source with seeded noise, writes the mask into a binary image and
// allocates the destination, all ahead of the timed loop, so the loop measures the dilation alone.
// Threads gives each capture the arguments 1 and 0, which the body turns into a thread limit.
constexpr int kSide = 4096;

template <class T>
void FillNoise(OZO_Image& image) {
    std::mt19937_64 random(11);
    T* p = reinterpret_cast<T*>(image.store->buffer);
    // The modulus keeps values in 0..249, so they fit a byte and the three pixel types get the
    // same number sequence. T must match the image's type code, because it sets the stride through
    // the buffer.
    for (int64_t i = 0; i < int64_t(kSide) * kSide; ++i) p[i] = T(random() % 250);
}

void BM_DilateFlatMask(benchmark::State& state, int code, bool disc) {
    const int k = 15;
    std::unique_ptr<OZO_Image> source(CreateImageOfType(kSide, kSide, code));
    if (code == IMG_GREY8) FillNoise<uint8_t>(*source);
    else if (code == IMG_GREY16) FillNoise<uint16_t>(*source);
    else FillNoise<float>(*source);
    OZO_ImageB mask(k, k);
    std::vector<uint8_t> cells(size_t(k) * k, 1);
    // The all-ones array already is the square; only the disc rewrites it.
    if (disc) EllipticWindowMask(cells.data(), k, k, 1, 0);
    for (size_t i = 0; i < cells.size(); ++i) mask.store->buffer[i] = cells[i];
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(kSide, kSide, code));
    // Argument 0 passes the current limit back in, which leaves it as it was.
    const ozo::ScopedThreadLimit limit(state.range(0) == 1 ? 1 : ozo::ThreadLimit());
    for (auto _ : state) {
        if (destination->DilateFlatMask(source.get(), &mask) != 0) state.SkipWithError("dilation failed");
    }
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Wall time is used because the default CPU time covers the calling thread only and would miss
// work done on others.
void Threads(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime(); }

BENCHMARK_CAPTURE(BM_DilateFlatMask, Square8, IMG_GREY8, false)->Apply(Threads);
BENCHMARK_CAPTURE(BM_DilateFlatMask, Square16, IMG_GREY16, false)->Apply(Threads);
BENCHMARK_CAPTURE(BM_DilateFlatMask, SquareFloat, IMG_FLOAT, false)->Apply(Threads);
BENCHMARK_CAPTURE(BM_DilateFlatMask, Disc8, IMG_GREY8, true)->Apply(Threads);
BENCHMARK_CAPTURE(BM_DilateFlatMask, Disc16, IMG_GREY16, true)->Apply(Threads);
BENCHMARK_CAPTURE(BM_DilateFlatMask, DiscFloat, IMG_FLOAT, true)->Apply(Threads);

}  // namespace
