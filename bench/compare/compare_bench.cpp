// The OZO side of scripts/compare.sh: each operation on the very pixels its peer is given, read from
// the raw files that compare.py writes into the folder named by OZO_COMPARE_INPUTS (nothing is
// registered without it). Every operation runs on 1 thread and on OZO_COMPARE_THREADS (default: all),
// wall time; names are "Compare/<operation>/threads:<n>".
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare/compare_rows.h"
#include "engine/core/simd_level.h"
#include "engine/filters/binomial.h"
#include "engine/filters/convolution.h"
#include "engine/filters/edge_filters.h"
#include "engine/filters/median_rows.h"
#include "engine/filters/rank_filter.h"
#include "engine/image_factory.h"
#include "engine/images.h"
#include "engine/kernels/window.h"
#include "engine/morphology/chamfer_distance.h"
#include "engine/morphology/grey_morphology.h"
#include "engine/statistics/hist_16bit.h"
#include "engine/statistics/hist_8bit.h"
#include "engine/statistics/hist_colour.h"
#include "engine/transforms/local_variance.h"
#include "io/bmp_file.h"
#include "io/jpeg_file.h"
#include "io/tiff_file.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

constexpr int kSide = 4096;

std::string InputFolder() {
    const char* folder = std::getenv("OZO_COMPARE_INPUTS");
    return folder ? folder : "";
}

// An image of the given type and size holding the bytes of <folder>/<name>.raw (RGB: three planes).
std::unique_ptr<OZO_Image> Load(const std::string& name, int type, int side = kSide) {
    std::unique_ptr<OZO_Image> image(CreateImageOfType(side, side, type));
    uint8_t* bytes = image->store->Pin();
    const std::string path = InputFolder() + "/" + name + ".raw";
    FILE* f = std::fopen(path.c_str(), "rb");
    const size_t want = size_t(image->store->byteSize);
    const size_t got = f ? std::fread(bytes, 1, want, f) : 0;
    if (f) std::fclose(f);
    if (got != want) {
        std::fprintf(stderr, "compare_bench: %s: read %zu of %zu bytes\n", path.c_str(), got, want);
        std::exit(2);
    }
    // Unpinned, as between a user's operations: a store held pinned keeps every label plane it
    // replaces until the unpin, so each labelling would take fresh pages.
    image->store->Unpin();
    return image;
}

template <class T>
T* Pixels(OZO_Image& image) {
    return reinterpret_cast<T*>(image.store->buffer);
}

std::string Scratch(const char* extension) {
    return (std::filesystem::temp_directory_path() / ("ozo-compare-" + std::to_string(::getpid()) + extension)).string();
}

using Body = std::function<void(benchmark::State&)>;

void Fail(benchmark::State& state, int status) {
    if (status != 0) state.SkipWithError(("status " + std::to_string(status)).c_str());
}

// One operation on a source image into a destination image (the slot interface users reach).
Body Slot(std::string input, int type, int outType, int outSide,
          std::function<int(OZO_Image& out, OZO_Image& in)> run) {
    return [=](benchmark::State& state) {
        auto in = Load(input, type);
        std::unique_ptr<OZO_Image> out(CreateImageOfType(outSide, outSide, outType));
        (void)out->store->Pin();
        Fail(state, run(*out, *in));  // first touch, untimed
        for (auto _ : state) {
            const int status = run(*out, *in);
            benchmark::DoNotOptimize(status);
        }
    };
}

// A kernel over raw planes of T.
template <class T, class U = T, class Run>
Body Plane(std::string input, int type, Run run) {
    return [=](benchmark::State& state) {
        auto in = Load(input, type);
        std::vector<U> out(size_t(kSide) * kSide);
        Fail(state, run(Pixels<T>(*in), out.data()));
        for (auto _ : state) {
            const int status = run(Pixels<T>(*in), out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(status);
        }
    };
}

template <class T>
Body Median(std::string input, int type, int k) {
    return Plane<T>(input, type, [k](const T* in, T* out) {
        const std::vector<uint8_t> mask(size_t(k) * k, 1);
        return RankFilterKernel(in, kSide, kSide, out, mask.data(), k, k, 2);
    });
}

Body Dilate(bool disc) {
    return Plane<uint8_t>("noise_u8", IMG_GREY8, [disc](const uint8_t* in, uint8_t* out) {
        constexpr int k = 15;
        std::vector<uint8_t> mask(size_t(k) * k, 1);
        if (disc) EllipticWindowMask(mask.data(), k, k, 1, 0);
        const std::vector<uint8_t> values(mask.size(), 0);
        return GreyDilateKernel(in, kSide, kSide, out, values.data(), mask.data(), k, k);
    });
}

Body Convolve(int k) {
    return Plane<float>("field_f32", IMG_FLOAT, [k](const float* in, float* out) {
        const std::vector<double> weights(size_t(k) * k, 1.0 / (k * k));
        return ConvolveWithDoubleKernel(in, kSide, kSide, out, weights.data(), k, k, false);
    });
}

// Labelling (connectivity 0: 8, 1: 4), with the object records when measure is set.
Body Label(std::string input, int connectivity, bool measure) {
    return [=](benchmark::State& state) {
        auto image = Load(input, IMG_BINARY);
        auto* binary = static_cast<OZO_ImageB*>(image.get());
        for (auto _ : state) {
            benchmark::DoNotOptimize(binary->LabelObjects(connectivity));
            if (measure) benchmark::DoNotOptimize(binary->MeasureObjects());
        }
    };
}

template <class H, class T>
Body Histogram(std::string input, int type) {
    return [=](benchmark::State& state) {
        auto in = Load(input, type);
        for (auto _ : state) {
            H h(Pixels<T>(*in), in->PixelCount());
            benchmark::DoNotOptimize(h.GetBinCount());
        }
    };
}

Body Otsu(std::string input, int type) {
    return [=](benchmark::State& state) {
        auto in = Load(input, type);
        std::unique_ptr<OZO_Image> out(CreateImageOfType(kSide, kSide, IMG_BINARY));
        for (auto _ : state) {
            in->PixelsChanged();  // no cached histogram
            benchmark::DoNotOptimize(out->ThresholdBCV(in.get()));
        }
    };
}

Body Watershed(std::string input, int type) {
    return [=](benchmark::State& state) {
        auto image = Load(input, type);
        for (auto _ : state) benchmark::DoNotOptimize(image->ComputeWatershed());
    };
}

Body Reconstruct() {
    return [](benchmark::State& state) {
        auto mask = Load("blur_u8", IMG_GREY8);
        auto marker = Load("marker_u8", IMG_GREY8);
        std::unique_ptr<OZO_Image> out(CreateImageOfType(kSide, kSide, IMG_GREY8));
        for (auto _ : state) Fail(state, out->Reconstruct(mask.get(), marker.get()));
    };
}

Body Chamfer() {
    return Plane<uint8_t, int32_t>("mask50", IMG_GREY8, [](const uint8_t* in, int32_t* out) {
        int64_t largest = 0;
        return ChamferDistanceKernel(in, kSide, kSide, out, false, &largest);
    });
}


Body Convert(std::string input, int from, int to) {
    return [=](benchmark::State& state) {
        auto in = Load(input, from);
        std::unique_ptr<OZO_Image> out(CreateImageOfType(kSide, kSide, to));
        Fail(state, in->ConvertInto(out.get()));
        for (auto _ : state) {
            benchmark::DoNotOptimize(in->ConvertInto(out.get()));
            benchmark::ClobberMemory();
        }
    };
}

// A plain parallel copy of n bytes a pixel, in blocks the threads share as the conversions do: the
// memory-bandwidth bound of the conversions.
Body Copy(int bytesPerPixel) {
    return [=](benchmark::State& state) {
        const int64_t bytes = int64_t(kSide) * kSide * bytesPerPixel;
        std::vector<uint8_t> from(size_t(bytes), 1), to(size_t(bytes), 0);
        for (auto _ : state) {
            ozo::ParallelRowsShared(bytes >> 16, 1, [&](int64_t a, int64_t b) {
                std::memcpy(to.data() + (a << 16), from.data() + (a << 16), size_t((b - a) << 16));
            });
            benchmark::DoNotOptimize(to.data());
        }
    };
}

template <class File>
Body WriteFile(std::string input, int type, const char* extension) {
    return [=](benchmark::State& state) {
        auto in = Load(input, type);
        const std::string path = Scratch(extension);
        for (auto _ : state) {
            File file(kSide, kSide, type);
            file.SetPixelBuffer(in->store->buffer);
            Fail(state, file.Write(path));
        }
        std::filesystem::remove(path);
    };
}

template <class File>
Body ReadFile(std::string input, int type, const char* extension) {
    return [=](benchmark::State& state) {
        auto in = Load(input, type);
        const std::string path = Scratch(extension);
        {
            File file(kSide, kSide, type);
            file.SetPixelBuffer(in->store->buffer);
            Fail(state, file.Write(path));
        }
        std::vector<uint8_t> pixels(size_t(in->store->byteSize));
        for (auto _ : state) {
            File file;
            Fail(state, file.ReadHeader(path, 0));
            file.SetPixelBuffer(pixels.data());
            Fail(state, file.ReadPixels(path, 0));
            benchmark::DoNotOptimize(pixels.data());
        }
        std::filesystem::remove(path);
    };
}

// Local variance over the disc of radius r: its cost should grow with the rim, not the area.
Body Variance(int r) {
    return Plane<float>("field_f32", IMG_FLOAT,
                        [r](const float* in, float* out) { return LocalVarianceKernel(in, kSide, kSide, r, out, 0); });
}

// The separable median (rows, then columns) of window k.
template <class T>
Body SeparableMedian(std::string input, int type, int k) {
    return [=](benchmark::State& state) {
        auto in = Load(input, type);
        std::vector<T> rows(size_t(kSide) * kSide), out(rows.size());
        auto run = [&] {
            const int status = MedianRowsKernel(Pixels<T>(*in), kSide, kSide, rows.data(), k);
            return status ? status : MedianColumnsKernel(rows.data(), kSide, kSide, out.data(), k);
        };
        Fail(state, run());
        for (auto _ : state) {
            benchmark::DoNotOptimize(run());
            benchmark::DoNotOptimize(out.data());
        }
    };
}

// Watershed of the blurred noise widened to 16 bits (each level times 257), as the peer is given.
Body Watershed16() {
    return [](benchmark::State& state) {
        auto bytes = Load("blur_u8", IMG_GREY8);
        std::unique_ptr<OZO_Image> image(CreateImageOfType(kSide, kSide, IMG_GREY16));
        uint16_t* words = reinterpret_cast<uint16_t*>(image->store->Pin());
        for (int64_t i = 0; i < image->PixelCount(); ++i) words[i] = uint16_t(Pixels<uint8_t>(*bytes)[i] * 257);
        image->store->Unpin();
        for (auto _ : state) benchmark::DoNotOptimize(image->ComputeWatershed());
    };
}

// Colour histogram of random colours: red from noise_u8, green and blue the low and high bytes of
// noise_u16.
Body ColourHistogram() {
    return [](benchmark::State& state) {
        auto red = Load("noise_u8", IMG_GREY8);
        auto words = Load("noise_u16", IMG_GREY16);
        const int64_t n = red->PixelCount();
        std::vector<uint8_t> green(static_cast<size_t>(n)), blue(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            const uint16_t w = Pixels<uint16_t>(*words)[i];
            green[size_t(i)] = uint8_t(w & 0xff);
            blue[size_t(i)] = uint8_t(w >> 8);
        }
        for (auto _ : state) {
            OZO_3CHist h(Pixels<uint8_t>(*red), green.data(), blue.data(), n);
            benchmark::DoNotOptimize(h.GetBinCount());
        }
    };
}

// 8-connected labelling of the top-left kSmall x kSmall of mask50: a small image, where a thread
// team costs most beside the work (run with --busy in compare.sh to have the cores taken).
constexpr int kSmall = 1024;
Body LabelSmall() {
    return [](benchmark::State& state) {
        auto full = Load("mask50", IMG_BINARY);
        std::unique_ptr<OZO_Image> image(CreateImageOfType(kSmall, kSmall, IMG_BINARY));
        uint8_t* bytes = image->store->Pin();
        for (int y = 0; y < kSmall; ++y)
            std::memcpy(bytes + int64_t(y) * kSmall, Pixels<uint8_t>(*full) + int64_t(y) * kSide, kSmall);
        image->store->Unpin();
        auto* binary = static_cast<OZO_ImageB*>(image.get());
        for (auto _ : state) benchmark::DoNotOptimize(binary->LabelObjects(0));
    };
}

int64_t MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt);
}

// The calls, with the page faults they take on average as the counter "faults": work planes taken
// from reused blocks take none, fresh pages one each (or one a 2 MB huge page).
template <class Call>
void CountingFaults(benchmark::State& state, Call call) {
    const int64_t before = MinorFaults();
    for (auto _ : state) call();
    state.counters["faults"] = double(MinorFaults() - before) / double(state.iterations());
}

Body Fft(bool inverse) {
    return [=](benchmark::State& state) {
        auto in = Load("field_f32", IMG_FLOAT);
        std::unique_ptr<OZO_Image> spectrum(CreateImageOfType(kSide, kSide, IMG_SPECTRUM));
        // Only the inverse has an image to write back: an unused one would hand its untouched block to
        // the work array through the reuse cache, and a profile would show faults the loop never takes.
        std::unique_ptr<OZO_Image> back(inverse ? CreateImageOfType(kSide, kSide, IMG_DOUBLE) : nullptr);
        Fail(state, spectrum->ForwardFft(in.get()));
        if (inverse) Fail(state, back->InverseFft(spectrum.get()));
        CountingFaults(state, [&] { Fail(state, inverse ? back->InverseFft(spectrum.get()) : spectrum->ForwardFft(in.get())); });
    };
}

// Discs of radius 40 every 256 pixels, or one in the middle: every disc 40 layers deep.
std::unique_ptr<OZO_Image> DiscMask(bool one) {
    std::unique_ptr<OZO_Image> mask(CreateImageOfType(kSide, kSide, IMG_BINARY));
    uint8_t* m = mask->store->Pin();
    std::memset(m, 0, size_t(kSide) * kSide);
    const int first = one ? kSide / 2 : 128, step = one ? kSide : 256;
    for (int cy = first; cy < kSide; cy += step)
        for (int cx = first; cx < kSide; cx += step)
            for (int y = cy - 40; y <= cy + 40; ++y)
                for (int x = cx - 40; x <= cx + 40; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 40 * 40) m[int64_t(y) * kSide + x] = 1;
    mask->store->Unpin();
    return mask;
}

// The fills under a mask (which: 0 interpolation, 1 along the tangent, 2 neighbours, 3 bright
// background around one disc) and the multi-level SIS threshold (4), counting their page faults.
Body WorkPlanes(int which) {
    return [=](benchmark::State& state) {
        auto source = Load("field_u8", IMG_GREY8);
        auto mask = DiscMask(which == 3);
        std::unique_ptr<OZO_Image> out(CreateImageOfType(kSide, kSide, IMG_GREY8));
        auto run = [&] {
            switch (which) {
                case 0: return out->InterpolateUnderMask(source.get(), mask.get());
                case 1: return out->InterpolateUnderMaskDirectional(source.get(), mask.get());
                case 2: return out->FillMaskWithNeighbours(source.get(), mask.get());
                case 3: return out->FillMaskBrightBackground(source.get(), mask.get(), 3.0);
                default: return out->ThresholdMultiSIS(source.get());
            }
        };
        Fail(state, run());  // the first call's fresh pages, untimed
        CountingFaults(state, [&] { Fail(state, run()); });
    };
}

struct Operation {
    const char* name;
    Body body;
};

std::vector<Operation> Operations() {
    const int big = kSide, half = kSide / 2;
    return {
        {"label8_smooth", Label("smooth_mask", 0, false)},
        {"label8_noise50", Label("mask50", 0, false)},
        {"label4_noise50", Label("mask50", 1, false)},
        {"label_measure_noise5", Label("mask5", 0, true)},
        {"hist_u8", Histogram<OZO_1dHist1, uint8_t>("noise_u8", IMG_GREY8)},
        {"hist_u16", Histogram<OZO_1dHist2, uint16_t>("noise_u16", IMG_GREY16)},
        {"equalise_u8", Slot("field_u8", IMG_GREY8, IMG_GREY8, big,
                             [](OZO_Image& o, OZO_Image& i) { return o.RemapHistogram(&i, 0.5, 0); })},
        {"otsu_u8", Otsu("bimodal_u8", IMG_GREY8)},
        {"otsu_u16", Otsu("bimodal_u16", IMG_GREY16)},
        {"median_u8_k3", Median<uint8_t>("field_u8", IMG_GREY8, 3)},
        {"median_u8_k5", Median<uint8_t>("field_u8", IMG_GREY8, 5)},
        {"median_u8_k15", Median<uint8_t>("field_u8", IMG_GREY8, 15)},
        {"median_u8_k31", Median<uint8_t>("field_u8", IMG_GREY8, 31)},
        {"median_u16_k15", Median<uint16_t>("field_u16", IMG_GREY16, 15)},
        {"median_f32_k15", Median<float>("field_f32", IMG_FLOAT, 15)},
        {"dilate_square15_u8", Dilate(false)},
        {"dilate_disc15_u8", Dilate(true)},
        {"chamfer", Chamfer()},
        {"reconstruct_u8", Reconstruct()},
        {"watershed_u8", Watershed("blur_u8", IMG_GREY8)},
        {"convolve5_f32", Convolve(5)},
        {"convolve15_f32", Convolve(15)},
        {"sobel_f32", Plane<float>("field_f32", IMG_FLOAT,
                                   [](const float* in, float* out) { return SobelMagnitudeKernel(in, kSide, kSide, out); })},
        {"binomial5_u8", Plane<uint8_t>("field_u8", IMG_GREY8,
                                        [](const uint8_t* in, uint8_t* out) { return BinomialKernel(in, kSide, kSide, out, 5); })},
        {"halve_u8", Slot("noise_u8", IMG_GREY8, IMG_GREY8, half,
                          [](OZO_Image& o, OZO_Image& i) { return o.HalveByAveraging(&i); })},
        {"halve_f32", Slot("field_f32", IMG_FLOAT, IMG_FLOAT, half,
                           [](OZO_Image& o, OZO_Image& i) { return o.HalveByAveraging(&i); })},
        {"double_u8", [](benchmark::State& state) {
             auto in = Load("noise_u8_half", IMG_GREY8, kSide / 2);
             std::unique_ptr<OZO_Image> out(CreateImageOfType(kSide, kSide, IMG_GREY8));
             Fail(state, out->Upsample(in.get()));
             for (auto _ : state) benchmark::DoNotOptimize(out->Upsample(in.get()));
         }},
        {"rotate_u8", Slot("noise_u8", IMG_GREY8, IMG_GREY8, big,
                           [](OZO_Image& o, OZO_Image& i) { return o.RotateLeft90(&i); })},
        {"fft_forward_f32", Fft(false)},
        {"fft_inverse_f32", Fft(true)},
        {"convert_u8_u16", Convert("noise_u8", IMG_GREY8, IMG_GREY16)},
        {"convert_u16_f32", Convert("field_u16", IMG_GREY16, IMG_FLOAT)},
        {"convert_f32_u8", Convert("field_f32", IMG_FLOAT, IMG_GREY8)},
        {"copy_2", Copy(2)},
        {"copy_4", Copy(4)},
        {"demosaic_u16", Slot("bayer_u16", IMG_GREY16, IMG_GREY16, big,
                              [](OZO_Image& o, OZO_Image& i) { return o.DemosaicGreen(&i); })},
        {"bmp_write_rgb", WriteFile<OZOio::OZO_BMPF>("photo_rgb", IMG_RGB24, ".bmp")},
        {"bmp_read_rgb", ReadFile<OZOio::OZO_BMPF>("photo_rgb", IMG_RGB24, ".bmp")},
        {"jpeg_write_rgb", WriteFile<OZOio::OZO_JPEGF>("photo_rgb", IMG_RGB24, ".jpg")},
        {"jpeg_read_rgb", ReadFile<OZOio::OZO_JPEGF>("photo_rgb", IMG_RGB24, ".jpg")},
        {"tiff_write_rgb", WriteFile<OZOio::OZO_TIFF>("photo_rgb", IMG_RGB24, ".tif")},
        {"tiff_read_rgb", ReadFile<OZOio::OZO_TIFF>("photo_rgb", IMG_RGB24, ".tif")},
        {"variance_f32_r20", Variance(20)},
        {"variance_f32_r40", Variance(40)},
        {"median_sep_u16_k3", SeparableMedian<uint16_t>("field_u16", IMG_GREY16, 3)},
        {"median_sep_u16_k15", SeparableMedian<uint16_t>("field_u16", IMG_GREY16, 15)},
        {"median_sep_f32_k3", SeparableMedian<float>("field_f32", IMG_FLOAT, 3)},
        {"median_sep_f32_k15", SeparableMedian<float>("field_f32", IMG_FLOAT, 15)},
        {"watershed_u16", Watershed16()},
        {"colour_hist_rgb", ColourHistogram()},
        {"label8_small", LabelSmall()},
        {"fill_interpolate_u8", WorkPlanes(0)},
        {"fill_tangent_u8", WorkPlanes(1)},
        {"fill_neighbours_u8", WorkPlanes(2)},
        {"fill_bright_u8", WorkPlanes(3)},
        {"multi_sis_u8", WorkPlanes(4)},
    };
}

const bool registered = [] {
    if (InputFolder().empty()) return false;
    for (const Operation& op : Operations()) RegisterCompareRow(op.name, op.body);
    // The vector level the kernels ran at, for the table (OZO_SIMD caps it).
    benchmark::AddCustomContext("simd_level", OZOengine::SimdLevelName(OZOengine::SimdLevelNow()));
    return true;
}();

}  // namespace
