// Every kernel with forms for several vector levels, run whole at each level this machine has (the
// level capped as OZO_SIMD would), must give the baseline's bytes: the transforms both ways, the
// doubling and the halvings, the medians, the convolution, the binomial smoothing, the lookup, the
// conversion, the demosaicking and the chamfer scans. The sizes leave tails beside every vector
// width, and the doubling's noise holds zeros and 255s (kept pixels, shifted ratios).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/simd_level.h"
#include "engine/filters/binomial.h"
#include "engine/filters/convolution.h"
#include "engine/filters/median_lanes.h"
#include "engine/filters/median_small8.h"
#include "engine/filters/resample.h"
#include "engine/kernels/demosaic.h"
#include "engine/kernels/convert_pixels.h"
#include "engine/morphology/chamfer_distance.h"
#include "engine/statistics/byte_lookup.h"
#include "engine/transforms/forward_fft.h"
#include "engine/transforms/real_dft_2d.h"

using namespace OZOengine;

// Named, as the test files are compiled in batches.
namespace simd_levels_test {

// After blocks of 16, 32 or 64 a row of 133 leaves 5 elements over. Both sizes are odd, so halving
// also has a last row and column without a partner.
constexpr int kH = 37, kW = 133;

template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& v) {
    std::vector<uint8_t> out(v.size() * sizeof(T));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!v.empty()) std::memcpy(out.data(), v.data(), out.size());
    return out;
}

// Bytes of every value 0 .. 255, a third of them 0 or 255.
std::vector<uint8_t> Noise8(int64_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(size_t(n), 0);
    for (auto& x : v) {
        // One draw decides both the kind and the value: 13 leaves remainder 1 and gives 255, while
        // 4660 leaves 4 and gives 4660 >> 8 = 18. The fixed seed repeats the same bytes on every
        // run.
        const unsigned r = random();
        x = r % 6 == 0 ? 0 : r % 6 == 1 ? 255 : uint8_t(r >> 8);
    }
    return v;
}

std::vector<float> NoiseFloat(int64_t n, unsigned seed) {
    std::mt19937 random(seed);
    // The range goes beyond 0 .. 255 on both sides, so the conversion to bytes also meets values
    // that do not fit.
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) x = value(random);
    return v;
}

// The packed forward transform of an n1 x n2 plane, or the inverse of a spectrum of noise.
std::vector<uint8_t> Dft(int n1, int n2, int sign) {
    double** a = AllocDouble2D(n1, n2);
    // The seed is set anew on each call, so every level transforms the same input.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) a[i][j] = value(random);
    RealDft2D(n1, n2, sign, a);
    // The transform works in place, and the rows lie one after another from a[0], so the plane can
    // be copied as one block. The copy has to be made before the plane is freed.
    std::vector<double> out(a[0], a[0] + int64_t(n1) * n2);
    FreeDouble2D(a);
    return Bytes(out);
}

// A kernel run whole on fixed input. The result comes back as bytes, so kernels of every element
// type share one comparison.
struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> run;
};

std::vector<Case> Cases() {
    // The lambdas below capture these planes by value, because the returned cases outlive this
    // function and references would dangle. A case that changes its input first makes its own
    // copy.
    const auto bytes = Noise8(int64_t(kH) * kW, 1);
    const auto floats = NoiseFloat(int64_t(kH) * kW, 2);
    std::vector<uint16_t> words(bytes.size());
    // The factor 257 spreads a byte over the whole 16-bit range, 255 becoming 65535, and k % 7
    // makes equal bytes differ. The sum wraps in 16 bits: 65535 + 6 is stored as 5.
    for (size_t k = 0; k < words.size(); ++k) words[k] = uint16_t(bytes[k] * 257 + k % 7);
    return {
        {"fft forward 64 x 128", [] { return Dft(64, 128, 1); }},
        {"fft forward 8 x 1024", [] { return Dft(8, 1024, 1); }},
        {"fft inverse 128 x 64", [] { return Dft(128, 64, -1); }},
        {"fft inverse 512 x 16", [] { return Dft(512, 16, -1); }},
        {"forward fft of an image 133 x 37 in 256 x 64", [=] {
             std::vector<double> planes(size_t(2 * 256 * 64));
             // The image is given as rows by columns, 37 x 133, and so is the larger transform, 64
             // x 256.
             ForwardFftKernel(floats.data(), kH, kW, 64, 256, planes.data());
             return Bytes(planes);
         }},
        {"doubling u8", [=] {
             std::vector<uint8_t> out(size_t(4 * kH * kW));
             UpsampleKernel(bytes.data(), kH, kW, out.data());
             return out;
         }},
        {"halving u8", [=] {
             // The odd last row and column are dropped: 37 x 133 gives 18 x 66.
             std::vector<uint8_t> out(size_t((kH / 2) * (kW / 2)));
             HalveKernel(bytes.data(), kH, kW, out.data());
             return out;
         }},
        {"halving f32", [=] {
             std::vector<float> out(size_t((kH / 2) * (kW / 2)));
             HalveKernel(floats.data(), kH, kW, out.data());
             return Bytes(out);
         }},
        {"median 3 x 3 u8", [=] {
             std::vector<uint8_t> out(bytes.size());
             SmallMedian8(bytes.data(), kH, kW, out.data(), 3);
             return out;
         }},
        {"median 5 x 5 u8", [=] {
             std::vector<uint8_t> out(bytes.size());
             SmallMedian8(bytes.data(), kH, kW, out.data(), 5);
             return out;
         }},
        {"running medians u16 rows and columns", [=] {
             std::vector<uint16_t> rows(words.size()), both(words.size());
             median_lanes::Run(false, words.data(), kH, kW, rows.data(), 7);
             // The column pass reads the result of the row pass, so both directions are run and a
             // difference in either can reach the bytes compared.
             median_lanes::Run(true, rows.data(), kH, kW, both.data(), 5);
             return Bytes(both);
         }},
        {"running medians f32 rows and columns", [=] {
             std::vector<float> rows(floats.size()), both(floats.size());
             median_lanes::Run(false, floats.data(), kH, kW, rows.data(), 5);
             median_lanes::Run(true, rows.data(), kH, kW, both.data(), 9);
             return Bytes(both);
         }},
        {"convolution f32 7 x 5", [=] {
             std::vector<double> kernel(35);
             // The weights run from -0.03 to 0.07 without symmetry, so a kernel applied mirrored
             // would give other results.
             for (size_t k = 0; k < kernel.size(); ++k) kernel[k] = 0.01 * double(k % 11) - 0.03;
             std::vector<float> out(floats.size());
             ConvolveWithDoubleKernel(floats.data(), kH, kW, out.data(), kernel.data(), 7, 5, false);
             return Bytes(out);
         }},
        {"binomial u8 sizes 3, 5, 9", [=] {
             std::vector<uint8_t> all;
             for (const int s : {3, 5, 9}) {
                 std::vector<uint8_t> out(bytes.size());
                 BinomialKernel(bytes.data(), kH, kW, out.data(), s);
                 // The three results are joined end to end, so one comparison covers every size.
                 all.insert(all.end(), out.begin(), out.end());
             }
             return all;
         }},
        {"byte lookup", [=] {
             uint8_t table[256];
             // 37 is odd, so k * 37 + 11 modulo 256 gives each byte its own entry, 7 becoming 14
             // for example. A wrong lookup cannot hide behind equal entries.
             for (int k = 0; k < 256; ++k) table[k] = uint8_t(k * 37 + 11);
             std::vector<uint8_t> out(bytes.size());
             byte_lookup::Map(bytes.data(), int64_t(bytes.size()), table, out.data());
             return out;
         }},
        {"floats to bytes", [=] {
             std::vector<float> in(floats);
             // Inputs where vector and scalar conversions easily part: a NaN, a value just above
             // the byte range, a tie for rounding and a negative zero.
             in[3] = std::numeric_limits<float>::quiet_NaN(), in[40] = 255.5f, in[41] = 0.5f, in[42] = -0.0f;
             std::vector<uint8_t> out(in.size(), 7);
             ConvertArray(in.data(), out.data(), int64_t(in.size()));
             return out;
         }},
        {"demosaicking u16", [=] {
             std::vector<uint16_t> planes(3 * words.size());
             const int64_t n = int64_t(words.size());
             std::vector<uint16_t> mosaic(words);
             // Keeps the samples within 0 .. 4095, the top value passed to the kernel.
             for (auto& x : mosaic) x = uint16_t(x % 4096);
             DemosaicBayer16(mosaic.data(), kH, kW, 4095, planes.data(), planes.data() + n, planes.data() + 2 * n);
             return Bytes(planes);
         }},
        {"chamfer distance", [=] {
             std::vector<uint8_t> pixels(bytes);
             for (auto& x : pixels) x = x > 40 ? 1 : 0;
             std::vector<int32_t> out(pixels.size());
             int64_t largest = 0;
             ChamferDistanceKernel(pixels.data(), kH, kW, out.data(), true, &largest);
             // The largest distance is appended to the plane, so that it is compared along with
             // the pixels.
             out.push_back(int32_t(largest));
             return Bytes(out);
         }},
    };
}

// Restores the level in use when a test ends, whatever it capped.
struct LevelCap {
    SimdLevel before = SimdLevelNow();
    // A destructor also runs when an ASSERT leaves the test early, so later tests do not inherit
    // the cap.
    ~LevelCap() { SetSimdLevelCap(before); }
};

TEST(SimdLevels, EveryLevelGivesTheBaselineBytes) {
    const LevelCap restore;
    // Setting a cap returns the level in use before it, here the one restore has just noted.
    ASSERT_EQ(SetSimdLevelCap(SimdLevel::Baseline), restore.before);
    ASSERT_EQ(SimdLevelNow(), SimdLevel::Baseline);
    const std::vector<Case> cases = Cases();
    std::vector<std::vector<uint8_t>> baseline;
    // The reference results must be made while the baseline cap holds, before the loop below
    // raises it.
    for (const Case& c : cases) baseline.push_back(c.run());
    for (const SimdLevel level : {SimdLevel::Avx2, SimdLevel::Avx512}) {
        SetSimdLevelCap(level);
        if (SimdLevelNow() != level) continue;  // not on this machine, or capped by OZO_SIMD
        for (size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(std::string(cases[k].name) + " at " + SimdLevelName(level));
            const std::vector<uint8_t> got = cases[k].run();
            ASSERT_EQ(got.size(), baseline[k].size());
            // Comparing inside EXPECT_TRUE keeps a failure to the name and level in the trace,
            // without printing the bytes.
            EXPECT_TRUE(got == baseline[k]);
        }
    }
}

TEST(SimdLevels, TheCapNeverRaisesTheLevelAboveTheProcessorsOrTheEnvironments) {
    const LevelCap restore;
    // A cap at the highest level should limit nothing, so what remains is set by the processor and
    // by OZO_SIMD, if given.
    SetSimdLevelCap(SimdLevel::Avx512);
    const SimdLevel top = SimdLevelNow();
    EXPECT_LE(int(top), int(ProcessorSimdLevel()));
    if (!std::getenv("OZO_SIMD")) {
        EXPECT_EQ(top, ProcessorSimdLevel());
    }
    SetSimdLevelCap(SimdLevel::Baseline);
    EXPECT_EQ(SimdLevelNow(), SimdLevel::Baseline);
    // The cap must switch off this AVX-512 extension too, not only the level itself.
    EXPECT_FALSE(SimdAvx512Vbmi());
    SetSimdLevelCap(SimdLevel::Avx512);
    // A lowered cap can be lifted again, and the level returns to the same top.
    EXPECT_EQ(SimdLevelNow(), top);
    EXPECT_STREQ(SimdLevelName(SimdLevel::Avx2), "avx2");
}

}  // namespace simd_levels_test
