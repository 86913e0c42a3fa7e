// The filter kernels give the same bits on one thread and on all.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/binomial.h"
#include "engine/filters/convolution.h"
#include "engine/filters/edge_filters.h"
#include "engine/filters/isotropic.h"
#include "engine/filters/toggle_contrast.h"
#include "platform/parallel.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;

namespace {

// The kernel runs three times on the same input: with no limit set here, on one thread and on
// three. The outputs are compared without tolerance, since a split of the work that changed the
// order of floating additions could alter the last digits. The h and w given here size the
// buffers, while the callable holds its own, so the two must agree.
template <class T>
void ExpectSameOnAnyThreadCount(const char* name, const std::function<int(const T*, T*)>& run, int h, int w) {
    const auto p = filtertest::RandomPlane<T>(h, w, 31);
    std::vector<T> all(p.size()), one(p.size()), three(p.size());
    // A failed assertion leaves only this helper; the calling test goes on with its next kernel,
    // and the name tells which one failed.
    ASSERT_EQ(run(p.data(), all.data()), 0) << name;
    {
        // The limit object lives inside the braces, so it is destroyed before the next run sets
        // its own.
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(run(p.data(), one.data()), 0) << name;
    }
    {
        ozo::ScopedThreadLimit limit(3);
        ASSERT_EQ(run(p.data(), three.data()), 0) << name;
    }
    EXPECT_EQ(one, all) << name;
    EXPECT_EQ(one, three) << name;
}

template <class T>
class FiltersThreads : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(FiltersThreads, Types);

TYPED_TEST(FiltersThreads, OneThreadEqualsAll) {
    using T = TypeParam;
    const int h = 203, w = 181;
    // The 20 coefficients serve both kernel shapes below: 5 by 3 needs 15 of them and 4 by 5 needs
    // all 20.
    const std::vector<double> k = filtertest::RandomPlane<double>(5, 4, 2, -1, 1);
    ExpectSameOnAnyThreadCount<T>("convolution odd", [&](const T* in, T* out) {
        return ConvolveWithDoubleKernel(in, h, w, out, k.data(), 5, 3, true);
    }, h, w);
    ExpectSameOnAnyThreadCount<T>("convolution even", [&](const T* in, T* out) {
        return ConvolveWithDoubleKernel(in, h, w, out, k.data(), 4, 5, false);
    }, h, w);
    ExpectSameOnAnyThreadCount<T>("convolution 15", [&](const T* in, T* out) {
        // The kernel is drawn anew in each run, but the fixed seed makes it the same one, so the
        // runs stay comparable.
        const std::vector<double> k15 = filtertest::RandomPlane<double>(15, 15, 3, -1, 1);
        return ConvolveWithDoubleKernel(in, h, w, out, k15.data(), 15, 15, false);
    }, h, w);
    // Tall enough for many blocks a thread, each thread's buffers serving several of them.
    ExpectSameOnAnyThreadCount<T>("convolution 15, tall", [&](const T* in, T* out) {
        const std::vector<double> k15 = filtertest::RandomPlane<double>(15, 15, 3, -1, 1);
        // The lambda passes 1500 and 37 itself and must match the sizes at the end of the call;
        // the h and w of the test would describe a different plane.
        return ConvolveWithDoubleKernel(in, 1500, 37, out, k15.data(), 15, 15, false);
    }, 1500, 37);
    ExpectSameOnAnyThreadCount<T>("convolution even, tall", [&](const T* in, T* out) {
        return ConvolveWithDoubleKernel(in, 1500, 37, out, k.data(), 4, 5, false);
    }, 1500, 37);
    ExpectSameOnAnyThreadCount<T>("sobel, tall", [&](const T* in, T* out) { return SobelMagnitudeKernel(in, 1500, 37, out); }, 1500, 37);
    ExpectSameOnAnyThreadCount<T>("sobel", [&](const T* in, T* out) { return SobelMagnitudeKernel(in, h, w, out); }, h, w);
    ExpectSameOnAnyThreadCount<T>("direction", [&](const T* in, T* out) { return GradientDirectionKernel(in, h, w, out); }, h, w);
    ExpectSameOnAnyThreadCount<T>("roberts", [&](const T* in, T* out) { return RobertsKernel(in, h, w, out); }, h, w);
    // A single column takes the border rules throughout, as no pixel has a right neighbour, so it
    // is run apart from the wide plane.
    ExpectSameOnAnyThreadCount<T>("roberts one column", [&](const T* in, T* out) { return RobertsKernel(in, 300, 1, out); }, 300, 1);
    ExpectSameOnAnyThreadCount<T>("binomial", [&](const T* in, T* out) { return BinomialKernel(in, h, w, out, 7); }, h, w);
    ExpectSameOnAnyThreadCount<T>("isotropic", [&](const T* in, T* out) { return IsoLowPassKernel(in, h, w, out, 9); }, h, w);
    ExpectSameOnAnyThreadCount<T>("line", [&](const T* in, T* out) { return SmoothAlongLineKernel(in, h, w, 9, 0.7, out); }, h, w);
    ExpectSameOnAnyThreadCount<T>("toggle", [&](const T* in, T* out) { return ToggleContrastKernel(in, h, w, out, 7); }, h, w);
}

}  // namespace
