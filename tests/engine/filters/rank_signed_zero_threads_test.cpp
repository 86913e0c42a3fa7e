// The rank and extreme filters on planes whose zeros carry both signs (and NaN): one thread gives
// the bits of all threads, so a zero's sign never follows the split into threads.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/rank_extreme.h"
#include "engine/filters/rank_filter.h"
#include "engine/filters/toggle_contrast.h"
#include "engine/kernels/window.h"
#include "engine/morphology/grey_morphology.h"
#include "tests/support/signed_zeros.h"

using namespace OZOengine;
using ozotest::ExpectOneThreadBitsEqualAll;
using ozotest::kSignedZeroSide;
using ozotest::SignedZeroPlane;

namespace {

// Typed fixture without state of its own: each element type gets a run in which one plane of
// signed zeros feeds the rank, extreme, grey morphology and toggle contrast kernels. Every kernel
// call sits in a lambda that writes to the buffer it is handed and returns the kernel's status, so
// one helper can drive them all.
template <class T>
class RankSignedZeroThreads : public ::testing::Test {};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RankSignedZeroThreads, FloatTypes);

TYPED_TEST(RankSignedZeroThreads, RankAndExtremeFiltersKeepTheirSigns) {
    using T = TypeParam;
    const int n = kSignedZeroSide;
    // The value 0 stands for a plane without NaN, as the labels below rely on. Each plane takes 30
    // comparisons: 7 for each of two masks plus one toggle contrast, for each of two window sizes.
    for (const int nanEvery : {0, 4099}) {
        const std::vector<T> src = SignedZeroPlane<T>(11, nanEvery);
        // One odd and one even size, since an even window has no centre pixel.
        for (const int k : {3, 4}) {
            // The disc starts as a copy of the square only to get its k * k cells; the next call
            // fills in its shape.
            std::vector<uint8_t> square(size_t(k * k), 1), disc(square);
            EllipticWindowMask(disc.data(), k, k, 1, 0);
            // One zero height per mask cell, 9 for k = 3 and 16 for k = 4, so the mask alone
            // shapes the dilation and erosion.
            const std::vector<T> flat(square.size(), T(0));
            for (const auto* mask : {&square, &disc}) {
                const std::string at = "k " + std::to_string(k) + (mask == &disc ? " disc" : " square") +
                                       (nanEvery ? " with NaN" : "");
                // Modes 0, 1 and 2 are maximum, minimum and median.
                for (int mode = 0; mode < 3; ++mode)
                    ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                        return RankFilterKernel(src.data(), n, n, out, mask->data(), k, k, mode);
                    }, "rank mode " + std::to_string(mode) + ", " + at);
                for (int mode = 0; mode < 2; ++mode)
                    ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                        return RankExtremeKernel(src.data(), n, n, out, mask->data(), k, k, mode);
                    }, "extreme mode " + std::to_string(mode) + ", " + at);
                ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                    return GreyDilateKernel(src.data(), n, n, out, flat.data(), mask->data(), k, k);
                }, "dilation, " + at);
                ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                    return GreyErodeKernel(src.data(), n, n, out, flat.data(), mask->data(), k, k);
                }, "erosion, " + at);
            }
            // Takes a window size and no mask, so it runs once per k, outside the mask loop.
            ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                return ToggleContrastKernel(src.data(), n, n, out, k);
            }, "toggle contrast, k " + std::to_string(k) + (nanEvery ? " with NaN" : ""));
        }
    }
}

}  // namespace
