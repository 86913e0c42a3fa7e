// Mapping 4096 x 4096 images into a same-size display bitmap and into a 120 x 90 thumbnail; items
// are image pixels, so items_per_second reads as image pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/pixel_value.h"
#include "operands/display_bitmap.h"
#include "operands/palettizer.h"

using OZOengine::PixelValue;

namespace {

// Maps random source images through an OZO_Palettizer into a display bitmap and times only the
// mapping. Each benchmark sets up its palettizer, then hands MapLoop a lambda around
// MapPixelsToBitmap; MapLoop owns the bitmap and the timed loop. Source images are built on first
// use, before the loop, and shared as const, so rows with the same pixel type read the same data.
constexpr int kSide = 4096;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

template <class T>
const std::vector<T>& Image(double spread, int planes = 1) {
    // One static exists per T, so spread and planes count only in the first call for that T. A
    // later Image<float>(5.0) would still return the values up to 1000.
    static const std::vector<T> image = [&] {
        std::vector<T> v(size_t(kPixels) * size_t(planes));
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> d(0, spread);
        // The distribution is half-open and the cast truncates, so a spread of 255.0 gives bytes 0
        // to 254.
        for (auto& x : v) x = T(d(rng));
        return v;
    }();
    return image;
}

// Argument 0: same-size bitmap; 1: 120 x 90 thumbnail.
int BitmapWidth(const benchmark::State& state) { return state.range(0) ? 120 : kSide; }
int BitmapHeight(const benchmark::State& state) { return state.range(0) ? 90 : kSide; }

template <class Map>
void MapLoop(benchmark::State& state, OZO_Palettizer& p, int imageBits, Map map) {
    // Made once outside the loop, so that its allocation is not timed and each iteration
    // overwrites the same pixels.
    OZO_BMP bitmap(BitmapWidth(state), BitmapHeight(state), imageBits, imageBits <= 8, 256);
    for (auto _ : state) {
        const int status = map(p, bitmap);
        if (status != 0) state.SkipWithError("mapping failed");
        // DoNotOptimize lets the pixel pointer escape and ClobberMemory then makes the writes
        // behind it count as observed; without the pair the compiler could drop stores nobody
        // reads.
        benchmark::DoNotOptimize(bitmap.Pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Map16BitGrey(benchmark::State& state) {
    const auto& image = Image<uint16_t>(65535.0);
    OZO_Palettizer p(16, 65536);
    // An error raised before the timed loop starts makes that loop run no iterations.
    if (p.SetRange(PixelValue::Real(0), PixelValue::Real(65535)) != 0) state.SkipWithError("range");
    MapLoop(state, p, 16, [&](OZO_Palettizer& q, OZO_BMP& b) { return MapPixelsToBitmap(q, kSide, kSide, image.data(), b); });
}

void BM_Map16BitGamma(benchmark::State& state) {
    const auto& image = Image<uint16_t>(65535.0);
    OZO_Palettizer p(16, 65536);
    if (p.SetRange(PixelValue::Real(0), PixelValue::Real(65535)) != 0 || p.SetGamma(0.7) != 0) state.SkipWithError("gamma");
    MapLoop(state, p, 16, [&](OZO_Palettizer& q, OZO_BMP& b) { return MapPixelsToBitmap(q, kSide, kSide, image.data(), b); });
}

void BM_MapFloat(benchmark::State& state) {
    const auto& image = Image<float>(1000.0);
    OZO_Palettizer p(32, 256);
    // The range maximum starts at the largest float and is derived by the first mapping.
    if (p.SetRange(PixelValue::Real(0), PixelValue::Real(double(std::numeric_limits<float>::max()))) != 0)
        state.SkipWithError("range");
    MapLoop(state, p, 32, [&](OZO_Palettizer& q, OZO_BMP& b) { return MapPixelsToBitmap(q, kSide, kSide, image.data(), b); });
}

// The same image with NaN, +inf and -inf at every 97th pixel, over the explicit range 0 .. 1000.
void BM_MapFloatNonFinite(benchmark::State& state) {
    static const std::vector<float> image = [] {
        // Works on a copy, because BM_MapFloat maps the shared image and expects finite values.
        std::vector<float> v = Image<float>(1000.0);
        const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
        // The three values take turns: index 0 gets NaN, 97 gets +inf, 194 gets -inf and 291 NaN
        // again.
        for (size_t i = 0; i < v.size(); i += 97) v[i] = special[(i / 97) % 3];
        return v;
    }();
    OZO_Palettizer p(32, 256);
    if (p.SetRange(PixelValue::Real(0), PixelValue::Real(1000)) != 0) state.SkipWithError("range");
    MapLoop(state, p, 32, [&](OZO_Palettizer& q, OZO_BMP& b) { return MapPixelsToBitmap(q, kSide, kSide, image.data(), b); });
}

void BM_Map8Bit(benchmark::State& state) {
    const auto& image = Image<uint8_t>(255.0);
    OZO_Palettizer p(8, 256);
    MapLoop(state, p, 8, [&](OZO_Palettizer& q, OZO_BMP& b) { return MapPixelsToBitmap(q, kSide, kSide, 8, image.data(), b); });
}

void BM_MapComplexGrey(benchmark::State& state) {
    // Two planes of doubles make 128 bits a pixel, 256 MB in all, while the item count stays at
    // kPixels. Both parts lie within 0 .. 1000, which the complex range covers.
    const auto& image = Image<double>(1000.0, 2);
    OZO_Palettizer p(128, 256);
    if (p.SetRange(PixelValue::Complex(0, 0), PixelValue::Complex(1000, 1000)) != 0) state.SkipWithError("range");
    MapLoop(state, p, 128, [&](OZO_Palettizer& q, OZO_BMP& b) { return MapPixelsToBitmap(q, kSide, kSide, 128, image.data(), b); });
}

}  // namespace

BENCHMARK(BM_Map16BitGrey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Map16BitGamma)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapFloat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapFloatNonFinite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Map8Bit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapComplexGrey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
