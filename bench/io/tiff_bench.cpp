// TIFF reading and writing of 4096 x 4096 images, beside the same work done by a plain libtiff
// scanline loop.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "io/tiff_file.h"

namespace {

// Times the project's TIFF reader and writer against hand-written libtiff loops on the same pixels
// and formats. The benchmark argument selects an entry of the format table, which determines the
// generated pixels, the file name and the tags. Both read benchmarks start from a file written by
// the libtiff loop, so they decode the same layout, and both compare the last result with the
// source after timing. Files are removed at the end of each benchmark.
constexpr int kSide = 4096;

// One pixel format under test. type goes to the project's functions, while compression and
// sampleFormat are used by the libtiff writer; bits also sizes the buffers and names the file.
struct Kind {
    int type;
    int bits;
    uint16_t compression;
    uint16_t sampleFormat;
};

// 8-bit uncompressed, 16-bit LZW, float uncompressed: what the project's writer makes of each.
constexpr Kind kKinds[] = {
    {OZOengine::IMG_GREY8, 8, COMPRESSION_NONE, SAMPLEFORMAT_UINT},
    {OZOengine::IMG_GREY16, 16, COMPRESSION_LZW, SAMPLEFORMAT_UINT},
    {OZOengine::IMG_FLOAT, 32, COMPRESSION_NONE, SAMPLEFORMAT_IEEEFP},
};

std::string PathFor(const Kind& k, const char* who) {
    return (std::filesystem::temp_directory_path() /
            ("ozo-bench-" + std::to_string(getpid()) + "-" + std::to_string(k.bits) + who + ".tif"))
        .string();
}

// A smooth picture with some noise, so that LZW has work of a realistic kind.
const std::vector<uint8_t>& Pixels(const Kind& k) {
    static std::vector<uint8_t> cache[3];
    // The cache slot comes from the address of k, so k must refer to an element of kKinds itself;
    // a copy would give a meaningless index.
    auto& p = cache[&k - kKinds];
    if (!p.empty()) return p;
    const size_t n = size_t{kSide} * kSide;
    p.resize(n * (k.bits / 8));
    std::mt19937 gen(1);
    for (size_t i = 0; i < n; ++i) {
        const size_t x = i % kSide;
        const size_t y = i / kSide;
        const uint32_t noise = gen() & 7;
        switch (k.bits) {
        // The ramp reaches 8190 / 32 = 255, so adding noise can wrap: 255 + 7 becomes 6.
        case 8: p[i] = static_cast<uint8_t>((x + y) / 32 + noise); break;
        case 16: {
            // The largest value is 4095 * 4095 / 256 + 7 = 65511, which still fits 16 bits.
            const auto v = static_cast<uint16_t>(x * y / 256 + noise);
            std::memcpy(p.data() + 2 * i, &v, 2);
            break;
        }
        default: {
            const float v = static_cast<float>(x) * 0.25f - static_cast<float>(y) + noise * 0.01f;
            // memcpy stores the float's bytes into the byte vector without breaking the aliasing
            // rules.
            std::memcpy(p.data() + 4 * i, &v, 4);
            break;
        }
        }
    }
    return p;
}

// Rows that fit in 8196 bytes, but at least one. Row size is rounded up to a multiple of two
// bytes: 8-bit rows take 4096 bytes and give 2 per strip, 16-bit rows take 8192 and give 1, and
// float rows take 16384, where the division gives 0 and is raised to 1.
uint32_t RowsPerStrip(const Kind& k) {
    const uint32_t row = 2 * ((k.bits * kSide + 15) / 16);
    return std::max<uint32_t>(1, 8196 / row);
}

// The same file the project writes, made by libtiff row by row.
bool LibtiffWrite(const std::string& path, const Kind& k, const std::vector<uint8_t>& pixels) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, RowsPerStrip(k));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Unsigned integer is the TIFF default for sample format, so only float needs the tag.
    if (k.sampleFormat == SAMPLEFORMAT_IEEEFP) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, k.sampleFormat);
    const size_t row = size_t{kSide} * (k.bits / 8);
    std::vector<uint8_t> line(row);
    bool ok = true;
    for (uint32_t y = 0; y < kSide && ok; ++y) {
        // libtiff takes a non-const buffer and may alter it while encoding, so each row is copied
        // to keep the shared cached pixels intact.
        std::memcpy(line.data(), pixels.data() + y * row, row);
        ok = TIFFWriteScanline(tif, line.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

bool LibtiffRead(const std::string& path, const Kind& k, std::vector<uint8_t>& pixels) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    const size_t row = size_t{kSide} * (k.bits / 8);
    // Checked before any row is read: a file with longer scanlines would make libtiff write past
    // the end of pixels.
    bool ok = static_cast<size_t>(TIFFScanlineSize64(tif)) == row;
    for (uint32_t y = 0; y < kSide && ok; ++y)
        ok = TIFFReadScanline(tif, pixels.data() + y * row, y, 0) >= 0;
    TIFFClose(tif);
    return ok;
}

void SetBytes(benchmark::State& state, const Kind& k) {
    // Counts pixel bytes in memory, not bytes on disk, so the LZW rate is that of the uncompressed
    // data. The cast comes first so that the product is computed in 64 bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * (k.bits / 8));
}

void BM_TiffWrite(benchmark::State& state) {
    const Kind& k = kKinds[state.range(0)];
    const auto& pixels = Pixels(k);
    const std::string path = PathFor(k, "w");
    for (auto _ : state) {
        if (OZOio::WriteTiffImage(path, kSide, kSide, k.type, kSide, kSide, pixels.data()) != 0)
            state.SkipWithError("write failed");
    }
    SetBytes(state, k);
    std::filesystem::remove(path);
}

void BM_LibtiffWrite(benchmark::State& state) {
    const Kind& k = kKinds[state.range(0)];
    const auto& pixels = Pixels(k);
    const std::string path = PathFor(k, "lw");
    for (auto _ : state) {
        if (!LibtiffWrite(path, k, pixels)) state.SkipWithError("write failed");
    }
    SetBytes(state, k);
    std::filesystem::remove(path);
}

void BM_TiffRead(benchmark::State& state) {
    const Kind& k = kKinds[state.range(0)];
    const std::string path = PathFor(k, "r");
    // Written by libtiff rather than by the project's writer, so the read timing does not depend
    // on that writer's output.
    LibtiffWrite(path, k, Pixels(k));
    std::vector<uint8_t> pixels(Pixels(k).size());
    for (auto _ : state) {
        if (OZOio::ReadTiffImage(path, kSide, kSide, k.type, kSide, kSide, pixels.data()) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    // Comparing after the loop keeps the check out of the timing.
    if (pixels != Pixels(k)) state.SkipWithError("pixels differ");
    SetBytes(state, k);
    std::filesystem::remove(path);
}

void BM_LibtiffRead(benchmark::State& state) {
    const Kind& k = kKinds[state.range(0)];
    const std::string path = PathFor(k, "lr");
    LibtiffWrite(path, k, Pixels(k));
    std::vector<uint8_t> pixels(Pixels(k).size());
    for (auto _ : state) {
        if (!LibtiffRead(path, k, pixels)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    if (pixels != Pixels(k)) state.SkipWithError("pixels differ");
    SetBytes(state, k);
    std::filesystem::remove(path);
}

// 0: 8-bit uncompressed, 1: 16-bit LZW, 2: float uncompressed.
BENCHMARK(BM_TiffWrite)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
// The range covers the indexes of kKinds; a new entry there also needs a wider range here and
// another slot in the pixel cache.
BENCHMARK(BM_LibtiffWrite)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibtiffRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
