// Image-value and image-image arithmetic on 4096 x 4096 images; items are pixels, so
// items_per_second reads as pixels per second.
#include <memory>

#include <benchmark/benchmark.h>

#include "engine/image_factory.h"
#include "engine/images.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

// Writes the whole buffer before the image is handed out. The benchmarks fill their destination
// this way too, so its pages are already mapped when timing starts.
std::unique_ptr<OZO_Image> Filled(int type) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, type));
    uint8_t* bytes = image->store->buffer;
    if (type == IMG_FLOAT) {
        // Ordinary positive numbers, so that the power runs to the end.
        auto* f = reinterpret_cast<float*>(bytes);
        // Values run from 0 to 250 in steps of 1/8, which a float holds exactly: i = 1 gives 7919
        // % 2001 = 1916, stored as 239.5.
        for (int64_t i = 0; i < kPixels; ++i) f[i] = float((i * 7919) % 2001) / 8.0f;
    } else {
        // Works on bytes, not pixels, so it suits the integer types of different widths. The sum
        // wraps modulo 256 (i = 7 gives 270, stored as 14), and as 37 is odd, 256 successive bytes
        // take 256 different values.
        for (int64_t i = 0; i < image->store->byteSize; ++i) bytes[i] = uint8_t(i * 37 + 11);
    }
    return image;
}

// Callers build their images before calling this, so only the arithmetic call is timed. Passing
// its result to DoNotOptimize keeps the compiler from dropping it.
template <class Call>
void Run(benchmark::State& state, Call&& call) {
    for (auto _ : state) benchmark::DoNotOptimize(call());
    // The total covers all iterations, which the library divides by elapsed time: 16,777,216
    // pixels in 10 ms a call reads as about 1.68e9 per second.
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_AddValue8Bit(benchmark::State& state) {
    auto a = Filled(IMG_GREY8);
    auto out = Filled(IMG_GREY8);
    Run(state, [&] { return out->AddValue(a.get(), PixelValue::Real(17)); });
}
BENCHMARK(BM_AddValue8Bit)->Unit(benchmark::kMillisecond);

void BM_MultiplyByValueFloat(benchmark::State& state) {
    auto a = Filled(IMG_FLOAT);
    auto out = Filled(IMG_FLOAT);
    Run(state, [&] { return out->MultiplyByValue(a.get(), PixelValue::Real(1.25)); });
}
BENCHMARK(BM_MultiplyByValueFloat)->Unit(benchmark::kMillisecond);

void BM_DivideByValue32Bit(benchmark::State& state) {
    auto a = Filled(IMG_UINT32);
    auto out = Filled(IMG_UINT32);
    Run(state, [&] { return out->DivideByValue(a.get(), PixelValue::Real(7)); });
}
BENCHMARK(BM_DivideByValue32Bit)->Unit(benchmark::kMillisecond);

void BM_AndValue16Bit(benchmark::State& state) {
    auto a = Filled(IMG_GREY16);
    auto out = Filled(IMG_GREY16);
    // The static_cast is not checked at run time, so the type given to Filled must be one whose
    // class derives from OZO_IntImage.
    Run(state, [&] { return static_cast<OZO_IntImage&>(*out).AndValue(a.get(), PixelValue::Real(0x0ff0)); });
}
BENCHMARK(BM_AndValue16Bit)->Unit(benchmark::kMillisecond);

void BM_PowerFloat(benchmark::State& state) {
    auto a = Filled(IMG_FLOAT);
    auto out = Filled(IMG_FLOAT);
    Run(state, [&] { return out->Power(a.get(), 1.5); });
}
BENCHMARK(BM_PowerFloat)->Unit(benchmark::kMillisecond);

// The first operand is the receiver here and the destination comes last, whereas the value
// benchmarks above call the method on the destination. The destination takes the type of the first
// operand, also when the second differs, as in 8+RGB.
template <int First, int Second, bool Multiply = false>
void BM_Mixed(benchmark::State& state) {
    auto a = Filled(First);
    auto b = Filled(Second);
    auto out = Filled(First);
    Run(state, [&] {
        return Multiply ? a->MixedTypeMultiply(b.get(), out.get()) : a->MixedTypeAdd(b.get(), out.get());
    });
}
BENCHMARK(BM_Mixed<IMG_GREY8, IMG_GREY8>)->Name("BM_MixedTypeAdd/8+8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixed<IMG_GREY16, IMG_FLOAT>)->Name("BM_MixedTypeAdd/16+float")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixed<IMG_GREY8, IMG_RGB24>)->Name("BM_MixedTypeAdd/8+RGB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixed<IMG_FLOAT, IMG_FLOAT, true>)->Name("BM_MixedTypeMultiply/float*float")->Unit(benchmark::kMillisecond);

}  // namespace
