// BMP reading and writing of 4096 x 4096 images, 8-bit and RGB; items are pixels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "io/bmp_file.h"

namespace {

// Times writing and reading whole bitmap files in the temporary directory, using generated pixels.
// The write benchmark overwrites one file repeatedly; the read benchmark writes its file once,
// reads it back on each iteration and finally compares the pixels with the source. Both delete
// their file at the end.
constexpr int kSide = 4096;

// The process id keeps simultaneous runs apart, and who keeps the read and write files apart.
std::string PathFor(const char* who) {
    return (std::filesystem::temp_directory_path() / ("ozo-bench-" + std::to_string(getpid()) + who + ".bmp"))
        .string();
}

// type: IMG_GREY8 or IMG_RGB24 (three planes end to end).
std::vector<uint8_t> Pixels(int type) {
    const size_t n = size_t(kSide) * kSide * (type == OZOengine::IMG_RGB24 ? 3 : 1);
    std::vector<uint8_t> p(n);
    std::mt19937 gen(3);
    // A diagonal ramp with noise of 0 to 7, wrapped to a byte. In RGB the row number runs on into
    // the next plane, which adds 4096 / 16 = 256 and wraps to nothing, so the planes share the
    // ramp and differ only in noise.
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t((i % kSide + i / kSide) / 16 + (gen() & 7));
    return p;
}

int Write(const std::string& path, int type, std::vector<uint8_t>& pixels) {
    OZOio::OZO_BMPF file(kSide, kSide, type);
    file.SetPixelBuffer(pixels.data());
    return file.Write(path);
}

void BM_BmpWrite(benchmark::State& state) {
    const int type = int(state.range(0));
    std::vector<uint8_t> pixels = Pixels(type);
    const std::string path = PathFor("w");
    for (auto _ : state)
        if (Write(path, type, pixels) != 0) state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    std::filesystem::remove(path);
}

void BM_BmpRead(benchmark::State& state) {
    const int type = int(state.range(0));
    std::vector<uint8_t> source = Pixels(type);
    const std::string path = PathFor("r");
    if (Write(path, type, source) != 0) state.SkipWithError("write failed");
    std::vector<uint8_t> pixels(source.size());
    std::vector<OZOio::RgbQuad> palette(256);
    for (auto _ : state) {
        // A new object for each iteration, so the header is parsed every time. The pixel buffer
        // and palette are attached after the header and before the pixels are read.
        OZOio::OZO_BMPF file;
        if (file.ReadHeader(path, 0) != 0) state.SkipWithError("header failed");
        file.SetPixelBuffer(pixels.data());
        file.palette = palette.data();
        if (file.ReadPixels(path, 0) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    // Compared outside the timed loop, so only the last iteration's pixels are checked.
    if (pixels != source) state.SkipWithError("pixels differ");
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_BmpWrite)->Arg(OZOengine::IMG_GREY8)->Arg(OZOengine::IMG_RGB24)->ArgName("type")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpRead)->Arg(OZOengine::IMG_GREY8)->Arg(OZOengine::IMG_RGB24)->ArgName("type")->Unit(benchmark::kMillisecond)->UseRealTime();
