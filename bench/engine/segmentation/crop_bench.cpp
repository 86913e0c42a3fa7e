// Automatic crop rectangle and crop mask on a 4096 x 4096 bright field inside a dark frame with
// noise: 8- and 16-bit (16-bit with its refinement), on one thread and on all. Items are pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times FindCropRectangle and MakeCropMask on a synthetic picture of a bright field in a dark
// frame. Framed draws the picture, and Crop and Mask each build one before setting the thread
// limit and entering the timed loop. The small functions at the end fix the pixel type and its
// brightest level, so that every registered name has a plain signature.
constexpr int kSide = 4096;

template <class T>
std::unique_ptr<OZO_Image> Framed(int type, double top) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, type));
    T* p = reinterpret_cast<T*>(image->store->Pin());
    std::mt19937 rng(7);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Distance to the nearest edge of the field, positive inside it: x from 401 to 3745
            // and y from 301 to 3845. The four margins differ, so the field is off centre.
            const int d = std::min(std::min(y - 300, kSide - 250 - y), std::min(x - 400, kSide - 350 - x));
            // The edge is a ramp, not a step: d = 30 gives 0.58, and full level is reached from d
            // = 56 on.
            const double level = d <= 0 ? 0.08 : std::min(1.0, 0.08 + d / 60.0);
            // Noise scales the level by 0.9 to 0.9999, so it only darkens and the result cannot
            // exceed top, which must fit T. With top 250 the frame comes out at 18 to 20.
            p[size_t(y) * kSide + x] = T(std::lround(level * top * (0.9 + 0.1 * (rng() % 1000) / 1000.0)));
        }
    image->store->Unpin();
    return image;
}

// Argument: one thread (0/1).
template <class T>
void Crop(benchmark::State& state, int type, double top) {
    auto image = Framed<T>(type, top);
    // 1 << 20 is far more threads than a machine offers, so argument 0 in effect sets no limit.
    ozo::ScopedThreadLimit limit(state.range(0) ? 1 : 1 << 20);
    for (auto _ : state) {
        uint32_t a = 0, b = 0, c = 0, d = 0;
        benchmark::DoNotOptimize(image->FindCropRectangle(&a, &b, &c, &d));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

template <class T>
void Mask(benchmark::State& state, int type, double top) {
    auto image = Framed<T>(type, top);
    std::unique_ptr<OZO_Image> mask(CreateImageOfType(kSide, kSide, IMG_BINARY));
    ozo::ScopedThreadLimit limit(state.range(0) ? 1 : 1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(image->MakeCropMask(mask.get()));
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void FindCropRectangle8(benchmark::State& s) { Crop<uint8_t>(s, IMG_GREY8, 250); }
void FindCropRectangle16(benchmark::State& s) { Crop<uint16_t>(s, IMG_GREY16, 60000); }
void MakeCropMask8(benchmark::State& s) { Mask<uint8_t>(s, IMG_GREY8, 250); }
void MakeCropMask16(benchmark::State& s) { Mask<uint16_t>(s, IMG_GREY16, 60000); }

}  // namespace

BENCHMARK(FindCropRectangle8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindCropRectangle16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MakeCropMask8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MakeCropMask16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
