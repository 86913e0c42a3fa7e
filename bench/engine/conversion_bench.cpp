// Type conversions and Bayer demosaicking on 4096 x 4096 images, on 1 thread and on 8. Items are
// pixels, so items_per_second reads as pixels per second; the memcpy rows copy the destination
// bytes of the double and complex conversions, as their yardstick.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/image_factory.h"
#include "engine/images.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

// The fixed seed gives the same pixels on every call, so runs can be compared. A type without a
// case is returned as created; each source type registered below has one.
std::unique_ptr<OZO_Image> Filled(int type) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, type));
    uint8_t* bytes = image->store->buffer;
    const int64_t n = image->PixelCount();
    std::mt19937 rng(7);
    switch (type) {
    case IMG_GREY8:
    case IMG_RGB24:
        // Counts to byteSize rather than n, since an RGB24 image holds more bytes than pixels.
        for (int64_t i = 0; i < image->store->byteSize; ++i) bytes[i] = uint8_t(rng());
        break;
    case IMG_GREY16:
        for (int64_t i = 0; i < n; ++i) reinterpret_cast<uint16_t*>(bytes)[i] = uint16_t(rng() % 4096);
        break;
    case IMG_FLOAT:
        // Spans -100 to 899.99 (99999 * 0.01 - 100), so the float to 8-bit conversion meets values
        // on both sides of the 0 to 255 range as well as fractions.
        for (int64_t i = 0; i < n; ++i) reinterpret_cast<float*>(bytes)[i] = float(rng() % 100000) * 0.01f - 100.0f;
        break;
    case IMG_DOUBLE:
        for (int64_t i = 0; i < n; ++i) reinterpret_cast<double*>(bytes)[i] = double(rng() % 100000) * 0.01 - 100.0;
        break;
    default: break;
    }
    return image;
}

void Convert(benchmark::State& state, int from, int to) {
    // The benchmark argument is the thread count. The limit lasts until the function returns, so
    // it covers the untimed first call as well as the loop.
    ozo::ScopedThreadLimit limit(int(state.range(0)));
    auto source = Filled(from);
    std::unique_ptr<OZO_Image> destination(CreateImageOfType(kSide, kSide, to));
    int status = source->ConvertInto(destination.get());  // first touch of the destination
    for (auto _ : state) {
        status = source->ConvertInto(destination.get());
        benchmark::DoNotOptimize(destination->store->buffer);
    }
    if (status) state.SkipWithError("conversion failed");
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// memcpy of the bytes a conversion into `type` writes, on the same thread count.
void CopyDestinationBytes(benchmark::State& state, int type) {
    ozo::ScopedThreadLimit limit(int(state.range(0)));
    std::unique_ptr<OZO_Image> from(CreateImageOfType(kSide, kSide, type));
    std::unique_ptr<OZO_Image> to(CreateImageOfType(kSide, kSide, type));
    const int64_t bytes = from->store->byteSize;
    // Both buffers are written before timing. Otherwise the loop would include the page faults of
    // the destination, and reads of a never-written source could be served from one shared zero
    // page, making the copy look cheaper than it is.
    std::memset(from->store->buffer, 1, size_t(bytes));
    std::memset(to->store->buffer, 0, size_t(bytes));
    for (auto _ : state) {
        // Splits the copy into 64 KiB blocks, with a and b as block numbers: at 8 bytes a pixel,
        // 134,217,728 bytes make 2048 blocks, and the range 2 to 5 copies 196,608 bytes from
        // offset 131,072. The shift drops a remainder, so the byte count must stay a multiple of
        // 65,536, as it does with this side length.
        ozo::ParallelRows(bytes >> 16, 1, [&](int64_t a, int64_t b) {
            std::memcpy(to->store->buffer + (a << 16), from->store->buffer + (a << 16), size_t((b - a) << 16));
        });
        benchmark::DoNotOptimize(to->store->buffer);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void DemosaicGreen(benchmark::State& state) {
    ozo::ScopedThreadLimit limit(int(state.range(0)));
    auto mosaic = Filled(IMG_GREY16);
    std::unique_ptr<OZO_Image> green(CreateImageOfType(kSide, kSide, IMG_GREY16));
    // Here the destination is the receiver, the reverse of ConvertInto. This untimed call touches
    // the output pages first.
    int status = green->DemosaicGreen(mosaic.get());
    for (auto _ : state) {
        status = green->DemosaicGreen(mosaic.get());
        benchmark::DoNotOptimize(green->store->buffer);
    }
    if (status) state.SkipWithError("demosaicking failed");
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Real time is needed because the library by default goes by the CPU time of the main thread,
// which would leave out work done on other threads. Name becomes part of the row, as in
// Convert/G8ToG16/8/real_time. The macro ends in its own semicolon, so its uses carry none.
#define OZO_CONVERSION_BENCH(Name, From, To) \
    BENCHMARK_CAPTURE(Convert, Name, From, To)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

OZO_CONVERSION_BENCH(G8ToG16, IMG_GREY8, IMG_GREY16)
OZO_CONVERSION_BENCH(G16ToG8, IMG_GREY16, IMG_GREY8)
OZO_CONVERSION_BENCH(G16ToFloat, IMG_GREY16, IMG_FLOAT)
OZO_CONVERSION_BENCH(FloatToG8, IMG_FLOAT, IMG_GREY8)
OZO_CONVERSION_BENCH(DoubleToFloat, IMG_DOUBLE, IMG_FLOAT)
OZO_CONVERSION_BENCH(G8ToDouble, IMG_GREY8, IMG_DOUBLE)
OZO_CONVERSION_BENCH(G8ToComplex, IMG_GREY8, IMG_COMPLEX)
OZO_CONVERSION_BENCH(RgbToG8, IMG_RGB24, IMG_GREY8)
OZO_CONVERSION_BENCH(RgbToG16PrincipalComponent, IMG_RGB24, IMG_GREY16)
BENCHMARK_CAPTURE(CopyDestinationBytes, Double, IMG_DOUBLE)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(CopyDestinationBytes, Complex, IMG_COMPLEX)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemosaicGreen)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
