// Running extremes on 1, 2 and 8 threads give the same bits: tiles of rows and columns are
// independent, whatever their split among the threads.
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/rank_extreme.h"
#include "engine/kernels/window.h"
#include "engine/morphology/grey_morphology.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// The values are whole numbers from 0 to 999, and the same seed gives the same array on every run.
// For a narrower T the cast keeps only the low bits, so 999 becomes 231 in a uint8_t.
template <class T>
std::vector<T> Noise(int h, int w, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<T> f(size_t(h) * size_t(w));
    for (T& x : f) x = T(rng() % 1000);
    return f;
}

// Each call's result on 1, 2 and 8 threads.
template <class T, class Call>
void SameOnEveryThreadCount(Call call, size_t size) {
    // Each run writes to its own buffer, so no result can be left over from another thread count.
    std::vector<T> one(size), two(size), eight(size);
    int status[3];
    {
        // Each limit lives in its own block, so it is destroyed before the next one is set up.
        ozo::ScopedThreadLimit limit(1);
        status[0] = call(one.data());
    }
    {
        ozo::ScopedThreadLimit limit(2);
        status[1] = call(two.data());
    }
    {
        ozo::ScopedThreadLimit limit(8);
        status[2] = call(eight.data());
    }
    // Checked against 0 first: three calls that fail alike would leave three zero-filled buffers,
    // which compare equal.
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], status[0]);
    EXPECT_EQ(status[2], status[0]);
    EXPECT_EQ(one, two);
    EXPECT_EQ(one, eight);
}

TEST(FlatExtremesThreads, SquaresAndDiscsOnAnyThreadCount) {
    // Wide enough for several column strips of floats, high enough for several bands of rows.
    const int h = 203, w = 1531;
    const std::vector<float> f = Noise<float>(h, w, 5);
    const std::vector<uint8_t> b = Noise<uint8_t>(h, w, 6);
    // One even and one odd side, so windows with and without a middle cell are both run.
    for (const int k : {4, 15}) {
        // The disc starts as a copy of the square only to get its size; the next line overwrites
        // it with 1 inside the ellipse and 0 outside.
        std::vector<uint8_t> square(size_t(k * k), 1), disc(square);
        EllipticWindowMask(disc.data(), k, k, 1, 0);
        const std::vector<float> zeros(square.size(), 0.0f);
        const std::vector<uint8_t> zeroBytes(square.size(), 0);
        for (const auto* m : {&square, &disc}) {
            // The element type is spelled out because it appears only inside the helper's body and
            // cannot be deduced from the lambda.
            SameOnEveryThreadCount<float>(
                [&](float* out) { return GreyDilateKernel(f.data(), h, w, out, zeros.data(), m->data(), k, k); }, f.size());
            SameOnEveryThreadCount<uint8_t>(
                [&](uint8_t* out) { return GreyErodeKernel(b.data(), h, w, out, zeroBytes.data(), m->data(), k, k); },
                b.size());
            SameOnEveryThreadCount<float>(
                [&](float* out) { return RankExtremeKernel(f.data(), h, w, out, m->data(), k, k, 1); }, f.size());
            SameOnEveryThreadCount<uint8_t>(
                [&](uint8_t* out) { return RankExtremeKernel(b.data(), h, w, out, m->data(), k, k, 0); }, b.size());
        }
    }
}

TEST(FlatExtremesThreads, OrderDependentValuesFoundOnAnyThreadCount) {
    std::vector<double> d(1 << 20, 2.0);
    // The only NaN sits at index 1048573, third from the end, so a search split among threads must
    // cover its last part as well.
    d[(1 << 20) - 3] = std::numeric_limits<double>::quiet_NaN();
    for (const int threads : {1, 2, 8}) {
        ozo::ScopedThreadLimit limit(threads);
        EXPECT_TRUE(HasOrderDependentValues(d.data(), int64_t(d.size())));
        // Three elements fewer end the range at index 1048572, just before the NaN, so the answer
        // turns to false.
        EXPECT_FALSE(HasOrderDependentValues(d.data(), int64_t(d.size()) - 3));
    }
}

}  // namespace
