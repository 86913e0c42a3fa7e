// The forward FFT kernel, which places its source batch by batch as the transform reads it and writes
// the centred planes from the last pass, gives the bits of the plain sequence: the framed work array,
// the packed two-dimensional transform, and its coefficients put where the centred layout wants them.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/forward_fft.h"
#include "engine/transforms/real_dft_2d.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// The packed transform in a (W x H, a[x][y]) as the centred real and imaginary planes.
std::vector<double> CentredFromPacked(double** a, int H, int W) {
    std::vector<double> planes(size_t(2) * W * H, -7.0);  // -7 marks a pixel nothing wrote
    double* re = planes.data();
    double* im = re + int64_t(W) * H;
    auto put = [&](int x, int y, double r, double i) {
        re[int64_t(y) * W + x] = r;
        im[int64_t(y) * W + x] = i;
    };
    const int hw = W / 2, hh = H / 2;
    for (int k1 = 0; k1 < W; ++k1)
        for (int k2 = 1; k2 < hh; ++k2) {
            const double r = a[k1][2 * k2], i = a[k1][2 * k2 + 1];
            put((hw + k1) % W, hh + k2, r, i);
            put((hw - k1 + W) % W, hh - k2, r, -i);
        }
    for (int k1 = 1; k1 < hw; ++k1) {
        put(hw + k1, hh, a[k1][0], a[k1][1]);
        put(hw - k1, hh, a[k1][0], -a[k1][1]);
        const double r = a[W - k1][1], i = -a[W - k1][0];  // R and I of (k1, H/2)
        put(hw + k1, 0, r, i);
        put(hw - k1, 0, r, -i);
    }
    put(hw, hh, a[0][0], 0.0);
    put(hw, 0, a[0][1], 0.0);
    put(0, hh, a[hw][0], 0.0);
    put(0, 0, a[hw][1], 0.0);
    return planes;
}

template <class T>
std::vector<double> PlainSequence(const std::vector<T>& source, int h, int w, int H, int W) {
    double** a = AllocDouble2D(W, H);
    EXPECT_NE(a, nullptr);
    if (!a) return {};
    EXPECT_EQ(FftCopyCentred(source.data(), h, w, H, W, a), 0);
    RealDft2D(W, H, 1, a);
    std::vector<double> planes = CentredFromPacked(a, H, W);
    FreeDouble2D(a);
    return planes;
}

template <class T>
std::vector<double> Kernel(const std::vector<T>& source, int h, int w, int H, int W, int threads) {
    ozo::ScopedThreadLimit limit(threads);
    std::vector<double> planes(size_t(2) * W * H, -7.0);
    EXPECT_EQ(ForwardFftKernel(source.data(), h, w, H, W, planes.data()), 0);
    return planes;
}

struct Case {
    int w, h, W, H;
};

// Sources that fill the spectrum, that sit in bands on every side, that are thinner than a band
// (clamped mirror indices), batches of fewer rows than a full batch (W of 2 and 4), the shortest
// columns (H of 4), a spectrum large enough that its passes split among threads, and one whose work
// array and planes are large enough to be written past the caches.
const Case kCases[] = {
    {16, 16, 16, 16}, {30, 20, 64, 32}, {3, 5, 32, 16}, {17, 2, 32, 16},      {2, 9, 2, 16},
    {3, 7, 4, 8},     {13, 3, 16, 4},  {5, 4, 8, 4},    {700, 390, 1024, 512}, {1000, 600, 1024, 1024},
};

template <class T>
void ExpectPlainBits(T low, T high) {
    std::mt19937_64 random(43);
    std::uniform_real_distribution<double> value{double(low), double(high)};
    for (const Case& c : kCases) {
        std::vector<T> source(size_t(c.w) * c.h);
        for (T& v : source) v = T(value(random));
        const std::vector<double> expected = PlainSequence(source, c.h, c.w, c.H, c.W);
        for (const int threads : {1, 8}) {
            const std::vector<double> got = Kernel(source, c.h, c.w, c.H, c.W, threads);
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)), 0)
                << c.w << "x" << c.h << " in " << c.W << "x" << c.H << " on " << threads << " threads";
        }
    }
}

TEST(ForwardFftKernelThreads, BytesGiveTheBitsOfThePlainSequence) { ExpectPlainBits<uint8_t>(0, 255); }

TEST(ForwardFftKernelThreads, FloatsGiveTheBitsOfThePlainSequence) { ExpectPlainBits<float>(-3.5f, 1e4f); }

TEST(ForwardFftKernelThreads, DoublesGiveTheBitsOfThePlainSequence) { ExpectPlainBits<double>(-1e-3, 2.5); }

}  // namespace
