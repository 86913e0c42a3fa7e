// Whole-image passes of the pixel access family on large images.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/images.h"
#include "engine/pixel_access.h"

using namespace OZOengine;

namespace {

// Times image comparison, RGB luminance, and complex magnitude and argument over whole images.
// Each benchmark fills its images with a fixed arithmetic pattern before the loop, so no random
// generator is involved. The comparisons report bytes per second; the others report time alone.
constexpr int kSide = 4096;

void Fill(OZO_BasicImage& image) {
    // Bytes run 11, 48, 85 and so on modulo 256. As 37 is odd, all 256 values occur before the
    // pattern repeats.
    for (int64_t i = 0; i < image.store->byteSize; ++i) image.store->buffer[i] = uint8_t(i * 37 + 11);
}

// Ordinary finite values, as an image of measurements holds.
template <class T>
void FillNumbers(OZO_BasicImage& image, int planes) {
    T* p = reinterpret_cast<T*>(image.store->buffer);
    // The remainder less 1000 lies in -1000..1000, and dividing by 8 gives -125..125 in steps of
    // 0.125, which float holds exactly. For example, i = 1 gives 1916 - 1000 = 916, then 114.5.
    // Complex images pass 2 planes, since there are two numbers per pixel.
    for (int64_t i = 0; i < image.PixelCount() * planes; ++i) p[i] = T((i * 7919) % 2001 - 1000) / T(8);
}

void BM_EqualsImageFloat(benchmark::State& state) {
    OZO_ImageF a(kSide, kSide), b(kSide, kSide);
    FillNumbers<float>(a, 1);
    // The same pattern goes into both images, so the comparison meets no difference that could end
    // it early.
    FillNumbers<float>(b, 1);
    for (auto _ : state) benchmark::DoNotOptimize(a.EqualsImage(&b));
    // The factor 2 counts the bytes of both images.
    state.SetBytesProcessed(state.iterations() * a.store->byteSize * 2);
}
BENCHMARK(BM_EqualsImageFloat)->Unit(benchmark::kMillisecond);

void BM_EqualsImage8Bit(benchmark::State& state) {
    OZO_Image1 a(kSide, kSide), b(kSide, kSide);
    Fill(a);
    Fill(b);
    for (auto _ : state) benchmark::DoNotOptimize(a.EqualsImage(&b));
    state.SetBytesProcessed(state.iterations() * a.store->byteSize * 2);
}
BENCHMARK(BM_EqualsImage8Bit)->Unit(benchmark::kMillisecond);

void BM_RgbLuminance(benchmark::State& state) {
    OZO_Image3 rgb(kSide, kSide);
    Fill(rgb);
    std::vector<uint8_t> out(size_t(rgb.PixelCount()));
    for (auto _ : state) {
        rgb.ComputeLuminance(out.data());
        // Makes the compiler treat the writes to out as observed, so the work cannot be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RgbLuminance)->Unit(benchmark::kMillisecond);

void BM_ComplexMagnitude(benchmark::State& state) {
    OZO_Image8C complex(kSide, kSide);
    FillNumbers<double>(complex, 2);
    std::vector<double> out(size_t(complex.PixelCount()));
    for (auto _ : state) {
        complex.ComputeLuminance(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComplexMagnitude)->Unit(benchmark::kMillisecond);

void BM_ComplexArgument(benchmark::State& state) {
    OZO_Image8C complex(kSide, kSide);
    FillNumbers<double>(complex, 2);
    std::vector<double> out(size_t(complex.PixelCount()));
    for (auto _ : state) {
        complex.ComputeArgument(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComplexArgument)->Unit(benchmark::kMillisecond);

}  // namespace
