// The real two-dimensional DFT and the forward and inverse FFT of images at 4096 x 4096, on one
// thread and on all. Items are pixels, so items_per_second reads as pixels per second.
#include <cstdint>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/transforms/real_dft_2d.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times a raw two-dimensional transform on a plane of doubles, and the image-level forward and
// inverse transforms that go through a spectrum image. Each run sets its thread limit first, so
// setup and timed work both fall under it. The image benchmarks make one untimed call before the
// loop, and a failure there marks the run as an error before any iteration starts.
constexpr int kSide = 4096;

// Thread limit of a run: 1, or 0 for all.
int Threads(const benchmark::State& state) { return state.range(0) == 1 ? 1 : ozo::ThreadLimit(); }

void BM_RealDft2D(benchmark::State& state) {
    const int isgn = int(state.range(1));
    ozo::ScopedThreadLimit limit(Threads(state));
    double** a = AllocDouble2D(kSide, kSide);
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> value(0.0, 255.0);
    // Filling the whole plane through a[0] relies on the rows lying end to end in one block.
    for (int64_t i = 0; i < int64_t(kSide) * kSide; ++i) a[0][i] = value(random);
    for (auto _ : state) {
        // The plane is filled only once, before the loop, and nothing restores the random input
        // between iterations.
        RealDft2D(kSide, kSide, isgn, a);
        benchmark::ClobberMemory();
    }
    FreeDouble2D(a);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
// The product of the two lists gives four runs: each isgn value with one thread and with all.
BENCHMARK(BM_RealDft2D)->ArgNames({"threads1", "isgn"})->ArgsProduct({{1, 0}, {1, -1}})->Unit(benchmark::kMillisecond)->UseRealTime();

template <class T>
std::unique_ptr<OZO_Image> Source(int type) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, type));
    // T must match the pixel type given by type, since the buffer is written through this pointer
    // without conversion.
    T* p = reinterpret_cast<T*>(image->store->buffer);
    std::mt19937 random(2);
    // The remainder keeps values in 0 to 249, which fits 8 bits, so the three pixel types get the
    // same picture from the same seed.
    for (int64_t i = 0; i < image->PixelCount(); ++i) p[i] = T(random() % 250);
    return image;
}

void BM_ForwardFft(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(Threads(state));
    const int type = int(state.range(1));
    const std::unique_ptr<OZO_Image> source = type == IMG_GREY8    ? Source<uint8_t>(type)
                                              : type == IMG_GREY16 ? Source<uint16_t>(type)
                                                                   : Source<float>(type);
    std::unique_ptr<OZO_Image> spectrum(CreateImageOfType(kSide, kSide, IMG_SPECTRUM));
    // Once untimed, so that the spectrum's pages and the reused work array are in place.
    if (spectrum->ForwardFft(source.get()) != 0) state.SkipWithError("forward FFT failed");
    for (auto _ : state)
        if (spectrum->ForwardFft(source.get()) != 0) state.SkipWithError("forward FFT failed");
    state.SetItemsProcessed(state.iterations() * source->PixelCount());
}
BENCHMARK(BM_ForwardFft)
    ->ArgNames({"threads1", "type"})
    ->ArgsProduct({{1, 0}, {IMG_GREY8, IMG_GREY16, IMG_FLOAT}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_InverseFft(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(Threads(state));
    const std::unique_ptr<OZO_Image> source = Source<float>(IMG_FLOAT);
    std::unique_ptr<OZO_Image> spectrum(CreateImageOfType(kSide, kSide, IMG_SPECTRUM));
    // The spectrum is prepared once outside the timing; only the inverse is repeated.
    if (spectrum->ForwardFft(source.get()) != 0) state.SkipWithError("forward FFT failed");
    std::unique_ptr<OZO_Image> back(CreateImageOfType(kSide, kSide, IMG_DOUBLE));
    // An untimed inverse first, so that the cost of first touching the output's pages stays out of
    // the loop.
    if (back->InverseFft(spectrum.get()) != 0) state.SkipWithError("inverse FFT failed");
    for (auto _ : state)
        if (back->InverseFft(spectrum.get()) != 0) state.SkipWithError("inverse FFT failed");
    state.SetItemsProcessed(state.iterations() * source->PixelCount());
}
BENCHMARK(BM_InverseFft)->ArgName("threads1")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
