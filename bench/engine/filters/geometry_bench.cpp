// Turns, the half-image shift, border expansion and cropping, region copies, doubling and halving,
// through the image operations on 8-bit, 16-bit and float images, on one thread and on all. The
// larger image of each operation is 4096 x 4096 (enlargements from 2048 x 2048, reductions to it;
// the mirrored border is 64 wide); items are the larger image's pixels, so items_per_second reads
// as pixels per second, bytes_per_second as the source and destination bytes streamed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/filters/resample.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kLarge = 4096;
constexpr int kBorder = 64;

enum Op { kLeft, kRight, kShift, kExpandHalf, kMirror, kCrop, kRegion, kDuplicate, kDownsample, kHalve, kUpsample };

struct Sizes {
    int sourceWidth, destinationWidth;
};

Sizes SizesOf(Op op) {
    switch (op) {
        case kExpandHalf:
        case kDuplicate:
        case kUpsample: return {kLarge / 2, kLarge};
        case kMirror: return {kLarge - 2 * kBorder, kLarge};
        case kCrop: return {kLarge, kLarge - 2 * kBorder};
        case kRegion:
        case kDownsample:
        case kHalve: return {kLarge, kLarge / 2};
        default: return {kLarge, kLarge};
    }
}

std::unique_ptr<OZO_Image> RandomImage(int side, int type) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(side, side, type));
    uint8_t* pixels = image->store->Pin();
    std::mt19937 rng(uint32_t(side + type));
    // Random bytes; float images get finite values from 16-bit patterns.
    const int64_t n = image->PixelCount();
    if (type == IMG_FLOAT) {
        auto* f = reinterpret_cast<float*>(pixels);
        for (int64_t i = 0; i < n; ++i) f[i] = float(rng() & 0xffff) * 0.25f;
    } else {
        for (int64_t i = 0; i < image->store->byteSize; i += 4) {
            const uint32_t r = rng();
            std::memcpy(pixels + i, &r, size_t(std::min<int64_t>(4, image->store->byteSize - i)));
        }
    }
    image->store->Unpin();
    return image;
}

int Run(Op op, OZO_Image& out, const OZO_Image* in) {
    switch (op) {
        case kLeft: return out.RotateLeft90(in);
        case kRight: return out.RotateRight90(in);
        case kShift: return out.ShiftHalfImage(in);
        case kExpandHalf: return out.ExpandHalf(in);
        case kMirror: return out.ExpandMirrorBorder(in, kBorder);
        case kCrop: return out.CropBorder(in, kBorder);
        case kRegion: return out.CopyRegion(in, kLarge / 4, kLarge / 4);
        case kDuplicate: return out.DuplicateXY(in);
        case kDownsample: return out.Downsample(in);
        case kHalve: return out.HalveByAveraging(in);
        case kUpsample: return out.Upsample(in);
    }
    return -1;
}

// Arguments: type code, one thread (0/1).
template <Op op>
void Geometry(benchmark::State& state) {
    const int type = int(state.range(0));
    const Sizes sizes = SizesOf(op);
    auto in = RandomImage(sizes.sourceWidth, type);
    std::unique_ptr<OZO_Image> out(CreateImageOfType(sizes.destinationWidth, sizes.destinationWidth, type));
    ozo::ScopedThreadLimit limit(state.range(1) ? 1 : 1 << 20);
    // Keep both stores in place, as an operation on the worker thread would find them.
    (void)in->store->Pin();
    (void)out->store->Pin();
    if (Run(op, *out, in.get()) != 0) state.SkipWithError("operation failed");
    for (auto _ : state) {
        const int status = Run(op, *out, in.get());
        benchmark::DoNotOptimize(status);
    }
    out->store->Unpin();
    in->store->Unpin();
    state.SetItemsProcessed(state.iterations() * int64_t(kLarge) * kLarge);
    // The bytes of source and destination: the traffic of operations that stream both once.
    state.SetBytesProcessed(state.iterations() * (in->store->byteSize + out->store->byteSize));
}

// 8-bit halving of smaller images (argument: source side), on one thread and on all: where a thread
// team's wake-up is a large part of the call.
void HalveSmall(benchmark::State& state) {
    const int side = int(state.range(0));
    auto in = RandomImage(side, IMG_GREY8);
    std::unique_ptr<OZO_Image> out(CreateImageOfType(side / 2, side / 2, IMG_GREY8));
    ozo::ScopedThreadLimit limit(state.range(1) ? 1 : 1 << 20);
    (void)in->store->Pin();
    (void)out->store->Pin();
    if (out->HalveByAveraging(in.get()) != 0) state.SkipWithError("operation failed");
    for (auto _ : state) benchmark::DoNotOptimize(out->HalveByAveraging(in.get()));
    out->store->Unpin();
    in->store->Unpin();
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}

// The bound of the float halving on one thread: plain loops over the same 64 MB source, timed beside
// Geometry<kHalve>/type:6/one_thread:1 (bytes_per_second compares them): a read of the source alone,
// and a read of it with a write of a quarter as much (the halving's own traffic, without its double
// sums).
void HalveFloatsBound(benchmark::State& state) {
    const bool write = state.range(0) != 0;
    const int64_t n = int64_t(kLarge) * kLarge;
    std::vector<float> source(size_t(n), 1.5f), destination(size_t(n / 4));
    for (int64_t i = 0; i < n; ++i) source[size_t(i)] = float(i & 0xffff) * 0.25f;
    for (auto _ : state) {
        const float* s = source.data();
        if (write) {
            float* d = destination.data();
            for (int64_t j = 0; j < n / 4; ++j) d[j] = (s[4 * j] + s[4 * j + 1]) + (s[4 * j + 2] + s[4 * j + 3]);
            benchmark::DoNotOptimize(d);
            benchmark::ClobberMemory();
        } else {
            float sum[16] = {};
            for (int64_t j = 0; j < n; j += 16)
                for (int q = 0; q < 16; ++q) sum[q] += s[j + q];
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetBytesProcessed(state.iterations() * (n * 4 + (write ? n : 0)));
}

// The 8-bit halving of 4096 x 4096 on all threads with its rows shared as threads come free (as
// the kernel does) and with one fixed block a thread, side by side: what the shared blocks cost on
// a quiet machine, where they gain nothing.
// Arguments: shared (0/1), source side.
void HalveBytesSplit(benchmark::State& state) {
    const bool shared = state.range(0) != 0;
    const int64_t W = state.range(1), h = W / 2, w = W / 2;
    std::vector<uint8_t> source(size_t(W) * size_t(W)), destination(size_t(h) * size_t(w));
    std::mt19937 rng(2);
    for (uint8_t& v : source) v = uint8_t(rng());
    const int64_t minRows = std::max<int64_t>(1, kHalveBlockBytes / (2 * W));
    auto rows = [&](int64_t first, int64_t last) {
        resample_detail::HalveRows(source.data(), W, destination.data(), w, first, last, false);
    };
    for (auto _ : state) {
        if (shared) ozo::ParallelRowsShared(h, minRows, rows);
        else ozo::ParallelRows(h, minRows, rows);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * W);
}

void Types(benchmark::internal::Benchmark* b) {
    for (int type : {IMG_GREY8, IMG_GREY16, IMG_FLOAT})
        for (int one : {1, 0}) b->Args({type, one});
    b->ArgNames({"type", "one_thread"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(Geometry<kLeft>)->Apply(Types);
BENCHMARK(Geometry<kRight>)->Apply(Types);
BENCHMARK(Geometry<kShift>)->Apply(Types);
BENCHMARK(Geometry<kExpandHalf>)->Apply(Types);
BENCHMARK(Geometry<kMirror>)->Apply(Types);
BENCHMARK(Geometry<kCrop>)->Apply(Types);
BENCHMARK(Geometry<kRegion>)->Apply(Types);
BENCHMARK(Geometry<kDuplicate>)->Apply(Types);
BENCHMARK(Geometry<kDownsample>)->Apply(Types);
BENCHMARK(Geometry<kHalve>)->Apply(Types);
BENCHMARK(Geometry<kUpsample>)->Apply(Types);
BENCHMARK(HalveSmall)
    ->ArgsProduct({{256, 512, 724, 1024, 2048}, {1, 0}})
    ->ArgNames({"side", "one_thread"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(HalveFloatsBound)->Arg(0)->Arg(1)->ArgName("write")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HalveBytesSplit)
    ->Args({0, kLarge})
    ->Args({1, kLarge})
    ->ArgNames({"shared", "side"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
