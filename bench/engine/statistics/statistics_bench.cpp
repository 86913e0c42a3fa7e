// Whole-image statistics, the automatic thresholds (histogram rebuilt every time), equalisation
// and the above-value threshold on 4096 x 4096 images of 8-bit, 16-bit and float pixels; the
// argument is the thread limit (1, or 0 for all threads). Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times image statistics, thresholds and histogram remapping on synthetic images that are built
// once and shared by the benchmarks. Each benchmark is a template over the image type that passes
// a small body to a common runner; the runner finds the source, sets the thread limit, repeats the
// body and reports the pixel count. Results go into long-lived destination images, so allocating
// them is not part of each iteration.
constexpr int kSide = 4096;

// A bimodal image: dark and bright noise, so the thresholds have something to split.
template <class T>
OZO_Image* Image(int type, double top) {
    OZO_Image* image = CreateImageOfType(kSide, kSide, type);
    T* p = reinterpret_cast<T*>(image->store->Pin());
    std::mt19937 random(42);
    std::normal_distribution<double> dark(top * 0.3, top * 0.06), bright(top * 0.7, top * 0.06);
    for (int64_t i = 0; i < image->PixelCount(); ++i) {
        double v = (random() & 1 ? bright : dark)(random);
        // The normal distributions have tails beyond the range, and converting an out-of-range
        // double to an integer type is undefined, so values are clamped first. For top 255 the
        // bright half centres on 178.5 with deviation 15.3.
        v = v < 0 ? 0 : v > top ? top : v;
        p[i] = T(v);
    }
    image->store->Unpin();
    return image;
}

// The first call builds all three images, whichever type it asks for, and they stay for the whole
// process. A type other than the two grey ones gets the float image.
OZO_Image* Source(int type) {
    static OZO_Image* bytes = Image<uint8_t>(IMG_GREY8, 255);
    static OZO_Image* words = Image<uint16_t>(IMG_GREY16, 65535);
    static OZO_Image* floats = Image<float>(IMG_FLOAT, 1000);
    return type == IMG_GREY8 ? bytes : type == IMG_GREY16 ? words : floats;
}

template <class Body>
void Run(benchmark::State& state, int type, Body body) {
    OZO_Image* source = Source(type);
    std::unique_ptr<ozo::ScopedThreadLimit> limit;
    // The limit is held by the outer pointer so that it lasts through the loop; for argument 0
    // none is created.
    if (state.range(0) > 0) limit = std::make_unique<ozo::ScopedThreadLimit>(int(state.range(0)));
    for (auto _ : state) body(*source);
    state.SetItemsProcessed(state.iterations() * source->PixelCount());
}

template <int Type>
void BM_Mean(benchmark::State& state) {
    Run(state, Type, [](OZO_Image& s) { benchmark::DoNotOptimize(s.GetMean()); });
}
template <int Type>
void BM_StdDev(benchmark::State& state) {
    Run(state, Type, [](OZO_Image& s) { benchmark::DoNotOptimize(s.GetStdDev()); });
}
template <int Type>
void BM_Sum(benchmark::State& state) {
    Run(state, Type, [](OZO_Image& s) { benchmark::DoNotOptimize(s.GetSum()); });
}

// A binary destination of the source's size, kept between calls.
OZO_Image* Destination() {
    static OZO_Image* binary = CreateImageOfType(kSide, kSide, IMG_BINARY);
    return binary;
}

template <int Type>
void BM_ThresholdBCV(benchmark::State& state) {
    Run(state, Type, [](OZO_Image& s) {
        // Marks the source as changed before each threshold, so that a histogram kept from the
        // previous iteration is not reused and its construction is timed too.
        s.PixelsChanged();
        benchmark::DoNotOptimize(Destination()->ThresholdBCV(&s));
    });
}
template <int Type>
void BM_ThresholdIsoData(benchmark::State& state) {
    Run(state, Type, [](OZO_Image& s) {
        s.PixelsChanged();
        benchmark::DoNotOptimize(Destination()->ThresholdIsoData(&s));
    });
}
template <int Type>
void BM_ThresholdSIS(benchmark::State& state) {
    Run(state, Type, [](OZO_Image& s) { benchmark::DoNotOptimize(Destination()->ThresholdSIS(&s)); });
}
template <int Type>
void BM_ThresholdAboveValue(benchmark::State& state) {
    // The threshold is 100 for every type, so the split differs: in 8-bit it falls between the
    // peaks at 76.5 and 178.5, while in 16-bit the dark peak is near 19660 and almost every pixel
    // lies above.
    Run(state, Type, [](OZO_Image& s) { benchmark::DoNotOptimize(Destination()->ThresholdAboveValue(&s, PixelValue::Real(100))); });
}
template <int Type>
void BM_Equalise(benchmark::State& state) {
    // One output per Type instantiation; being static, it can be used in the lambda without a
    // capture.
    static OZO_Image* out = CreateImageOfType(kSide, kSide, Type);
    Run(state, Type, [](OZO_Image& s) { benchmark::DoNotOptimize(out->RemapHistogram(&s, 0.5, 0)); });
}

#define OZO_STAT_BENCH(fn, type) BENCHMARK_TEMPLATE(fn, type)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)

OZO_STAT_BENCH(BM_Mean, IMG_GREY8);
OZO_STAT_BENCH(BM_Mean, IMG_GREY16);
OZO_STAT_BENCH(BM_Mean, IMG_FLOAT);
OZO_STAT_BENCH(BM_StdDev, IMG_GREY8);
OZO_STAT_BENCH(BM_StdDev, IMG_GREY16);
OZO_STAT_BENCH(BM_StdDev, IMG_FLOAT);
OZO_STAT_BENCH(BM_Sum, IMG_GREY8);
OZO_STAT_BENCH(BM_Sum, IMG_GREY16);
OZO_STAT_BENCH(BM_Sum, IMG_FLOAT);
OZO_STAT_BENCH(BM_ThresholdBCV, IMG_GREY8);
OZO_STAT_BENCH(BM_ThresholdBCV, IMG_GREY16);
OZO_STAT_BENCH(BM_ThresholdIsoData, IMG_GREY8);
OZO_STAT_BENCH(BM_ThresholdIsoData, IMG_GREY16);
OZO_STAT_BENCH(BM_ThresholdSIS, IMG_GREY8);
OZO_STAT_BENCH(BM_ThresholdSIS, IMG_GREY16);
OZO_STAT_BENCH(BM_Equalise, IMG_GREY8);
OZO_STAT_BENCH(BM_Equalise, IMG_GREY16);
OZO_STAT_BENCH(BM_ThresholdAboveValue, IMG_GREY8);
OZO_STAT_BENCH(BM_ThresholdAboveValue, IMG_GREY16);
OZO_STAT_BENCH(BM_ThresholdAboveValue, IMG_FLOAT);

}  // namespace
