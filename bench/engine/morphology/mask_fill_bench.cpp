// Chamfer distance transform of a 4096 x 4096 random mask (both frame modes), and the fillings
// under a mask of 8-bit, 16-bit and float images whose mask is a grid of discs 40 pixels deep (one
// such disc for the bright-background fill); on
// one thread and on all. The figure is megapixels per second of the whole image.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/image_b.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/morphology/chamfer_distance.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Times ChamferDistanceKernel on a random mask and four ways of filling masked pixels in an image.
// The distance runs share one mask from RandomMask, while BM_MaskFill builds its own noise source,
// disc mask and destination before timing. One integer picks the fill method and, with it, the
// mask layout. Both benchmarks report megapixels per second.
constexpr int kSide = 4096;

const std::vector<uint8_t>& RandomMask() {
    // Built on the first call and then shared by both frame modes, so they work on the same
    // pixels. About nine pixels in ten are 1.
    static const std::vector<uint8_t> mask = [] {
        std::mt19937_64 random(31);
        std::bernoulli_distribution pick(0.9);
        std::vector<uint8_t> m(size_t(kSide) * kSide);
        for (uint8_t& b : m) b = pick(random) ? 1 : 0;
        return m;
    }();
    return mask;
}

void BM_ChamferDistance(benchmark::State& state) {
    // The argument is the frame mode here, not a thread switch, and this benchmark sets no thread
    // limit.
    const bool frameBackground = state.range(0) != 0;
    std::vector<int32_t> plane(size_t(kSide) * kSide);
    for (auto _ : state) {
        // An output of the kernel, declared anew in each iteration so that no result carries over.
        int64_t largest = 0;
        benchmark::DoNotOptimize(
            ChamferDistanceKernel(RandomMask().data(), kSide, kSide, plane.data(), frameBackground, &largest));
        benchmark::DoNotOptimize(largest);
    }
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChamferDistance)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Discs of radius 40 every 256 pixels (or one in the middle): every disc 40 layers deep.
std::unique_ptr<OZO_ImageB> DiscGrid(bool one) {
    auto mask = std::make_unique<OZO_ImageB>(kSide, kSide);
    uint8_t* m = mask->store->buffer;
    // The grid has centres at 128, 384, ..., 3968, which is 16 per axis and 256 discs. For a
    // single disc the centre is 2048 and the step of 4096 ends both loops after one pass.
    const int first = one ? kSide / 2 : 128, step = one ? kSide : 256;
    // No clipping is needed: the outermost discs span 88..168 and 3928..4008, inside the image.
    // Neighbouring discs leave 175 clear pixels between them, so they cannot merge into a deeper
    // one. A larger radius or a smaller offset would need a bounds check. Only ones are written;
    // the background counts on a new image starting at zero.
    for (int cy = first; cy < kSide; cy += step)
        for (int cx = first; cx < kSide; cx += step)
            for (int y = cy - 40; y <= cy + 40; ++y)
                for (int x = cx - 40; x <= cx + 40; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 40 * 40) m[int64_t(y) * kSide + x] = 1;
    return mask;
}

template <class T>
void FillNoise(OZO_Image& image) {
    std::mt19937_64 random(5);
    T* p = reinterpret_cast<T*>(image.store->buffer);
    for (int64_t i = 0; i < int64_t(kSide) * kSide; ++i) p[i] = T(random() % 200);
}

std::unique_ptr<OZO_Image> Noise(int code) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, code));
    // Any code other than the two grey ones is filled as float, so a further pixel type needs its
    // own branch here.
    if (code == IMG_GREY8) FillNoise<uint8_t>(*image);
    else if (code == IMG_GREY16) FillNoise<uint16_t>(*image);
    else FillNoise<float>(*image);
    return image;
}

void BM_MaskFill(benchmark::State& state, int code, int which) {
    const int threads = int(state.range(0));
    auto source = Noise(code);
    // The bright-background fill reaches three times the depth around every masked pixel: one disc.
    auto mask = DiscGrid(which == 3);
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(kSide, kSide, code));
    // Held by pointer so that it can stay empty: argument 0 creates no guard and leaves the
    // current limit in force.
    std::unique_ptr<ozo::ScopedThreadLimit> limit;
    if (threads > 0) limit = std::make_unique<ozo::ScopedThreadLimit>(threads);
    for (auto _ : state) {
        // The values 0 to 2 pick the first three fills and anything else the bright-background
        // one. The test for 3 that chooses the single disc must stay in step with this order.
        const int status = which == 0   ? destination->InterpolateUnderMask(source.get(), mask.get())
                           : which == 1 ? destination->InterpolateUnderMaskDirectional(source.get(), mask.get())
                           : which == 2 ? destination->FillMaskWithNeighbours(source.get(), mask.get())
                                        : destination->FillMaskBrightBackground(source.get(), mask.get(), 3.0);
        if (status) state.SkipWithError("fill failed");
    }
    // A disc covers about 5,000 pixels, so the grid masks roughly 1.3 of the 16.8 megapixels
    // counted here. The rate is thus no measure of filled pixels.
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void Threads(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime(); }

// The last capture argument is the method number read by BM_MaskFill, so the names here must
// follow its order.
BENCHMARK_CAPTURE(BM_MaskFill, Interpolate8, IMG_GREY8, 0)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, Interpolate16, IMG_GREY16, 0)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, InterpolateFloat, IMG_FLOAT, 0)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, Directional8, IMG_GREY8, 1)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, Directional16, IMG_GREY16, 1)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, DirectionalFloat, IMG_FLOAT, 1)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, Neighbours8, IMG_GREY8, 2)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, Neighbours16, IMG_GREY16, 2)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, NeighboursFloat, IMG_FLOAT, 2)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, BrightOneDisc8, IMG_GREY8, 3)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, BrightOneDisc16, IMG_GREY16, 3)->Apply(Threads);
BENCHMARK_CAPTURE(BM_MaskFill, BrightOneDiscFloat, IMG_FLOAT, 3)->Apply(Threads);

}  // namespace
