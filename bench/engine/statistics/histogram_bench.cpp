// Building each histogram kind from a 4096 x 4096 image; items are pixels, so items_per_second
// reads as pixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_colour.h"
#include "engine/statistics/hist_complex.h"
#include "engine/statistics/hist_sorted.h"

using namespace OZOengine;

namespace {

// Times the construction of each histogram class from pixel data chosen to stress it differently:
// random, constant, ramp-like, or with few distinct values. Most benchmarks make their data with
// MakeImage and hand it to BuildLoop, which constructs a histogram per iteration. The masked and
// magnitude cases have loops of their own because their constructors take further arguments. Image
// data is kept in function-local statics, made before the loop and reused when the library calls
// the function again.
constexpr int64_t kSide = 4096;
constexpr int64_t kPixels = kSide * kSide;

// Random values, or a smooth ramp with noise (few distinct values per row, like a photograph).
template <class T, class Gen>
std::vector<T> MakeImage(int64_t n, Gen gen) {
    std::vector<T> v(static_cast<size_t>(n));
    std::mt19937_64 rng(1234);
    // Calls gen in index order with a fixed seed, so the data repeats from run to run. The index
    // lets a generator shape its values by position.
    for (int64_t i = 0; i < n; ++i) v[size_t(i)] = gen(rng, i);
    return v;
}

template <class H, class T>
void BuildLoop(benchmark::State& state, const std::vector<T>& image, int64_t pixels) {
    // The histogram lives for one iteration, so its destruction is timed too. The pixel count is
    // passed separately because image.size() would be two or three times too large for complex and
    // RGB data.
    for (auto _ : state) {
        H h(image.data(), pixels);
        benchmark::DoNotOptimize(h.GetBinCount());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_Hist8BitRandom(benchmark::State& state) {
    static const auto img = MakeImage<uint8_t>(kPixels, [](auto& r, int64_t) { return uint8_t(r()); });
    BuildLoop<OZO_1dHist1>(state, img, kPixels);
}
void BM_Hist8BitConstant(benchmark::State& state) {
    // Every pixel increments the same counter, so each update depends on the one before it.
    static const std::vector<uint8_t> img(size_t(kPixels), 77);
    BuildLoop<OZO_1dHist1>(state, img, kPixels);
}
void BM_Hist8BitMasked(benchmark::State& state) {
    static const auto img = MakeImage<uint8_t>(kPixels, [](auto& r, int64_t) { return uint8_t(r()); });
    // The lowest bit of each draw selects about half of the pixels.
    static const auto mask = MakeImage<uint8_t>(kPixels, [](auto& r, int64_t) { return uint8_t(r() & 1); });
    for (auto _ : state) {
        OZO_1dHist1 h(img.data(), mask.data(), kPixels);
        benchmark::DoNotOptimize(h.GetTotalCount());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
void BM_Hist16BitRandom(benchmark::State& state) {
    // With 65,536 possible values, each one occurs about 256 times on average.
    static const auto img = MakeImage<uint16_t>(kPixels, [](auto& r, int64_t) { return uint16_t(r()); });
    BuildLoop<OZO_1dHist2>(state, img, kPixels);
}
void BM_Hist16BitTwelveBitRamp(benchmark::State& state) {
    // Column, half the row and a little noise add up to at most 4095 + 2047 + 7 = 6149, so only a
    // small part of the 16-bit range is touched.
    static const auto img = MakeImage<uint16_t>(
        kPixels, [](auto& r, int64_t i) { return uint16_t((i % kSide) + (i / kSide) / 2 + r() % 8); });
    BuildLoop<OZO_1dHist2>(state, img, kPixels);
}
void BM_Hist32BitRandom(benchmark::State& state) {
    // Some 16.8 million draws from about 4.3 billion values are nearly all distinct, which makes
    // this the case with many bins.
    static const auto img = MakeImage<uint32_t>(kPixels, [](auto& r, int64_t) { return uint32_t(r()); });
    BuildLoop<OZO_UIntHst>(state, img, kPixels);
}
void BM_Hist32BitRamp(benchmark::State& state) {
    // The largest value is 4095 * 16 + 4095 + 63 = 69,678, so the same number of pixels shares
    // fewer than 70,000 distinct values.
    static const auto img = MakeImage<uint32_t>(
        kPixels, [](auto& r, int64_t i) { return uint32_t((i % kSide) * 16 + (i / kSide) + r() % 64); });
    BuildLoop<OZO_UIntHst>(state, img, kPixels);
}
void BM_HistFloatRandom(benchmark::State& state) {
    static const auto img = MakeImage<float>(
        kPixels, [](auto& r, int64_t) { return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(r); });
    BuildLoop<OZO_FltHst>(state, img, kPixels);
}
void BM_HistFloatFromBytes(benchmark::State& state) {
    // Whole numbers from 0 to 255 only, so at most 256 distinct floats, against the mostly
    // distinct values of the random case.
    static const auto img = MakeImage<float>(kPixels, [](auto& r, int64_t) { return float(uint8_t(r())); });
    BuildLoop<OZO_FltHst>(state, img, kPixels);
}
void BM_HistDoubleRandom(benchmark::State& state) {
    static const auto img = MakeImage<double>(
        kPixels, [](auto& r, int64_t) { return std::uniform_real_distribution<double>(-1000.0, 1000.0)(r); });
    BuildLoop<OZO_DblHst>(state, img, kPixels);
}
void BM_HistDoubleMagnitude(benchmark::State& state) {
    static const auto img = MakeImage<double>(
        2 * kPixels, [](auto& r, int64_t) { return std::uniform_real_distribution<double>(-1000.0, 1000.0)(r); });
    for (auto _ : state) {
        // The data holds two doubles per pixel, yet the count is still given in pixels.
        OZO_DblHst h(img.data(), kPixels, true);
        benchmark::DoNotOptimize(h.GetBinCount());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
void BM_HistComplexRandom(benchmark::State& state) {
    static const auto img = MakeImage<double>(
        2 * kPixels, [](auto& r, int64_t) { return std::uniform_real_distribution<double>(-1000.0, 1000.0)(r); });
    BuildLoop<OZO_CplxHist>(state, img, kPixels);
}
void BM_HistComplexRealAxis(benchmark::State& state) {
    // The first plane holds whole numbers from -2048 to 2047 and the second is zero, so at most
    // 4096 distinct pairs occur.
    static const auto img = MakeImage<double>(2 * kPixels, [](auto& r, int64_t i) {
        return i < kPixels ? double(int(r() % 4096) - 2048) : 0.0;
    });
    BuildLoop<OZO_CplxHist>(state, img, kPixels);
}
void BM_HistComplexSpectrum(benchmark::State& state) {
    // Like the transform of a real image: conjugate-symmetric, falling off from the origin, and real
    // along both frequency axes, so pairs on the real axis of both signs mix with general pairs.
    static const std::vector<double> img = [] {
        std::vector<double> planes(size_t(2 * kPixels));
        double* re = planes.data();
        double* im = re + kPixels;
        std::mt19937_64 rng(99);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (int64_t v = 0; v < kSide; ++v) {
            for (int64_t u = 0; u < kSide; ++u) {
                // The mirror is the point at (-u, -v), wrapped around the image. The outer
                // remainders turn kSide back into 0 for the first row and column. For u = 2, v = 1
                // the index is 4098 and its mirror is 4095 * 4096 + 4094 = 16,777,214.
                const int64_t i = v * kSide + u, mirror = ((kSide - v) % kSide) * kSide + (kSide - u) % kSide;
                // Indices are visited in ascending order, so a smaller mirror is already filled
                // and can be copied with its imaginary part negated. On the axes this stores -0.0,
                // which compares equal to 0.0 but has a different bit pattern.
                if (mirror < i) {
                    re[i] = re[mirror];
                    im[i] = -im[mirror];
                    continue;
                }
                // Distance from the origin with wrap-around, so column 4095 counts as 1. The scale
                // is 10,000 at the origin and 5,000 one step along an axis. Using the wrapped
                // distance gives a point and its mirror the same scale.
                const double fu = double(std::min(u, kSide - u)), fv = double(std::min(v, kSide - v));
                const double scale = 1e4 / (1.0 + fu * fu + fv * fv);
                re[i] = scale * noise(rng);
                // A point that is its own mirror must have a zero imaginary part, or the symmetry
                // would fail; the middle point of the image is one off the axes.
                im[i] = (u == 0 || v == 0 || mirror == i) ? 0.0 : scale * noise(rng);
            }
        }
        return planes;
    }();
    BuildLoop<OZO_CplxHist>(state, img, kPixels);
}
void BM_HistRgbRandom(benchmark::State& state) {
    // As many pixels as there are 24-bit colours, so about 63 % of all colours occur, most of them
    // only a few times.
    static const auto img = MakeImage<uint8_t>(3 * kPixels, [](auto& r, int64_t) { return uint8_t(r()); });
    BuildLoop<OZO_3CHist>(state, img, kPixels);
}
void BM_HistRgbSmooth(benchmark::State& state) {
    // Colours change slowly across the image, as in a photograph.
    static const auto img = MakeImage<uint8_t>(3 * kPixels, [](auto& r, int64_t i) {
        const int64_t p = i % kPixels, plane = i / kPixels;
        // The divisor is 16, 24 or 32 by plane, so the last column contributes 255, 170 or 127 and
        // the channels drift apart. Adding the row term and noise can pass 255, and the mask then
        // wraps the value: 385 becomes 129.
        return uint8_t(((p % kSide) / (16 + 8 * plane) + (p / kSide) / 32 + r() % 4) & 255);
    });
    BuildLoop<OZO_3CHist>(state, img, kPixels);
}

}  // namespace

// These runs take no thread argument and do not ask for wall time, so the rates rest on the CPU
// time of the calling thread.
BENCHMARK(BM_Hist8BitRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hist8BitConstant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hist8BitMasked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hist16BitRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hist16BitTwelveBitRamp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hist32BitRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hist32BitRamp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistFloatRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistFloatFromBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistDoubleRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistDoubleMagnitude)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistComplexRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistComplexRealAxis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistComplexSpectrum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistRgbRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistRgbSmooth)->Unit(benchmark::kMillisecond);
