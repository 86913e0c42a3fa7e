// The medians on planes whose zeros carry both signs (and NaN): one thread gives the bits of all
// threads, so a median zero's sign never follows the split into threads.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/median_filters.h"
#include "engine/filters/median_rows.h"
#include "tests/support/signed_zeros.h"

using namespace OZOengine;
using ozotest::ExpectOneThreadBitsEqualAll;
using ozotest::kSignedZeroSide;
using ozotest::SignedZeroPlane;

namespace {

template <class T>
class MedianSignedZeroThreads : public ::testing::Test {};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(MedianSignedZeroThreads, FloatTypes);

TYPED_TEST(MedianSignedZeroThreads, MediansKeepTheirSigns) {
    using T = TypeParam;
    const int n = kSignedZeroSide;
    for (const int nanEvery : {0, 4099}) {
        const std::vector<T> src = SignedZeroPlane<T>(12, nanEvery);
        const std::string tail = nanEvery ? " with NaN" : "";
        for (const int s : {3, 4}) {
            const std::string at = "s " + std::to_string(s) + tail;
            ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                return MedianSquareKernel(src.data(), n, n, out, s);
            }, "square median, " + at);
            ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                return MedianCircularKernel(src.data(), n, n, out, s);
            }, "circular median, " + at);
        }
        for (const int s : {2, 9}) {
            const std::string at = "s " + std::to_string(s) + tail;
            ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                return MedianRowsKernel(src.data(), n, n, out, s);
            }, "row median, " + at);
            ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                return MedianColumnsKernel(src.data(), n, n, out, s);
            }, "column median, " + at);
        }
    }
}

}  // namespace
