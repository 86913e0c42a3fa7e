// Hole filling, thinning, pruning and reconstruction on 4096 x 4096 images, on one thread and on
// all (the argument: 1 for one thread, 0 for the machine's limit). Masks are smoothed noise cut at
// a level (blobs with holes, like a thresholded photograph).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/images.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Builds its inputs as a chain, each link made once and then shared: Noise is cut into BlobMask,
// which is thinned into Skeleton. Measure forces that chain before it sets the thread limit and
// times a call that returns 0 on success. Each benchmark owns its output image, made outside the
// timed loop and reused by the iterations; the reconstructions also build their own markers.
constexpr int kSide = 4096;

// Uniform noise box-blurred (radius r, twice).
std::vector<float> SmoothNoise(int r, unsigned seed) {
    const size_t n = size_t(kSide) * kSide;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> uniform(0.f, 1.f);
    std::vector<float> a(n), b(n);
    for (float& v : a) v = uniform(random);
    for (int pass = 0; pass < 2; ++pass) {
        // A running sum makes the cost per pixel independent of r. For r = 6 it starts with pixels
        // 0 to 6; at x = 6 it holds 0 to 12, is written out, then gains 13 and loses 0, so the
        // mean must be stored before the window moves. Pixels beyond the edge count as zero while
        // the divisor stays 13: the mean at x = 0 is about 0.27 instead of 0.5, and the image
        // darkens towards its border.
        for (int y = 0; y < kSide; ++y) {
            const float* row = a.data() + size_t(y) * kSide;
            float s = 0;
            for (int k = 0; k <= r; ++k) s += row[k];
            for (int x = 0; x < kSide; ++x) {
                b[size_t(y) * kSide + x] = s / float(2 * r + 1);
                if (x + r + 1 < kSide) s += row[x + r + 1];
                if (x - r >= 0) s -= row[x - r];
            }
        }
        // The column pass reads b and writes a, so the next round starts from a again and the
        // final result ends there.
        for (int x = 0; x < kSide; ++x) {
            float s = 0;
            for (int k = 0; k <= r; ++k) s += b[size_t(k) * kSide + x];
            for (int y = 0; y < kSide; ++y) {
                a[size_t(y) * kSide + x] = s / float(2 * r + 1);
                if (y + r + 1 < kSide) s += b[size_t(y + r + 1) * kSide + x];
                if (y - r >= 0) s -= b[size_t(y - r) * kSide + x];
            }
        }
    }
    return a;
}

std::unique_ptr<OZO_ImageB> Cut(const std::vector<float>& noise, float level) {
    auto image = std::make_unique<OZO_ImageB>(kSide, kSide);
    for (size_t i = 0; i < noise.size(); ++i) image->store->buffer[i] = noise[i] > level ? 1 : 0;
    return image;
}

const std::vector<float>& Noise() {
    static const std::vector<float> noise = SmoothNoise(6, 11);
    return noise;
}

// Blobs with holes: about 55 % foreground.
const OZO_ImageB& BlobMask() {
    static const std::unique_ptr<OZO_ImageB> mask = Cut(Noise(), 0.49f);
    return *mask;
}

const OZO_ImageB& Skeleton() {
    static const std::unique_ptr<OZO_ImageB> skeleton = [] {
        auto out = std::make_unique<OZO_ImageB>(kSide, kSide);
        // There is no benchmark state here to report a failure to, and the pruning benchmarks
        // depend on this image, so the process stops.
        if (out->Skeletonize(&BlobMask()) != 0) std::abort();
        return out;
    }();
    return *skeleton;
}

int Threads(const benchmark::State& state) { return state.range(0) == 1 ? 1 : ozo::ThreadLimit(); }

template <class Call>
void Measure(benchmark::State& state, Call&& call) {
    // The shared inputs are made before the clock runs.
    (void)Skeleton();
    ozo::ScopedThreadLimit limit(Threads(state));
    for (auto _ : state) {
        if (call() != 0) state.SkipWithError("status");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    state.counters["threads"] = Threads(state);
}

void BM_FloodFill4(benchmark::State& state) {
    OZO_ImageB out(kSide, kSide);
    Measure(state, [&] { return out.FloodFill4(&BlobMask()); });
}

void BM_FillHoles8(benchmark::State& state) {
    OZO_ImageB out(kSide, kSide);
    Measure(state, [&] { return out.FillHoles8(&BlobMask()); });
}

void BM_Outline(benchmark::State& state) {
    OZO_ImageB out(kSide, kSide);
    Measure(state, [&] { return out.Outline(&BlobMask()); });
}

void BM_Skeletonize(benchmark::State& state) {
    OZO_ImageB out(kSide, kSide);
    Measure(state, [&] { return out.Skeletonize(&BlobMask()); });
}

void BM_Prune(benchmark::State& state) {
    OZO_ImageB out(kSide, kSide);
    // Pruning starts from the kept skeleton, so the cost of thinning stays out of its time.
    Measure(state, [&] { return out.Prune(&Skeleton()); });
}

void BM_PruneNonClosed(benchmark::State& state) {
    OZO_ImageB out(kSide, kSide);
    Measure(state, [&] { return out.PruneNonClosed(&Skeleton()); });
}

// Grey reconstruction: the mask is the smoothed noise scaled to the type, the marker the mask less
// a fifth of its range (reconstruction by dilation of h-maxima).
template <class T, class Image>
void GreyReconstruct(benchmark::State& state, double scale) {
    // T must be the pixel type of Image, since the buffers are written through a cast pointer.
    Image mask(kSide, kSide), marker(kSide, kSide), out(kSide, kSide);
    T* g = reinterpret_cast<T*>(mask.store->buffer);
    T* f = reinterpret_cast<T*>(marker.store->buffer);
    const std::vector<float>& noise = Noise();
    for (size_t i = 0; i < noise.size(); ++i) {
        // Spread the blurred noise (about 0.4 to 0.6) over the range.
        const double v = std::clamp((double(noise[i]) - 0.35) / 0.3, 0.0, 1.0) * scale;
        // At scale 255 a noise value of 0.5 gives v = 127.5, so the mask gets 127 and the marker
        // 127.5 - 51 = 76.5, stored as 76. Both values are truncated alike and the marker's is
        // never the larger, so the marker stays at or below the mask, as reconstruction by
        // dilation requires.
        g[i] = T(v);
        f[i] = T(std::max(0.0, v - scale / 5));
    }
    Measure(state, [&] { return out.Reconstruct(&mask, &marker); });
}

void BM_Reconstruct8(benchmark::State& state) { GreyReconstruct<uint8_t, OZO_Image1>(state, 255.0); }
void BM_ReconstructFloat(benchmark::State& state) { GreyReconstruct<float, OZO_ImageF>(state, 1.0); }

// Binary: the blob mask and a sparse marker of single pixels.
void BM_ReconstructBinary(benchmark::State& state) {
    OZO_ImageB marker(kSide, kSide), out(kSide, kSide);
    std::memset(marker.store->buffer, 0, size_t(kSide) * kSide);
    std::mt19937 random(5);
    std::uniform_int_distribution<int64_t> pick(0, int64_t(kSide) * kSide - 1);
    // Picks may repeat or fall on background, so at most 2000 pixels are set and not all of them
    // lie inside blobs.
    for (int i = 0; i < 2000; ++i) marker.store->buffer[pick(random)] = 1;
    Measure(state, [&] { return out.Reconstruct(&BlobMask(), &marker); });
}

}  // namespace

// Argument 1 runs first as the one-thread baseline; rates use wall time so that the two runs
// compare by elapsed time.
BENCHMARK(BM_FloodFill4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillHoles8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Outline)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Skeletonize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Prune)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PruneNonClosed)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reconstruct8)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReconstructFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReconstructBinary)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
