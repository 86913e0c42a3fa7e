// The range statistics on planes whose zeros carry both signs (and NaN): one thread gives the bits
// of all threads for every statistic.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/range_stats.h"
#include "tests/support/signed_zeros.h"

using namespace OZOengine;
using ozotest::ExpectOneThreadBitsEqualAll;
using ozotest::kSignedZeroSide;
using ozotest::SignedZeroPlane;

namespace {

template <class T>
class RangeStatsSignedZeroThreads : public ::testing::Test {};
using FloatTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(RangeStatsSignedZeroThreads, FloatTypes);

TYPED_TEST(RangeStatsSignedZeroThreads, EveryStatisticKeepsItsSigns) {
    using T = TypeParam;
    const int n = kSignedZeroSide;
    for (const int nanEvery : {0, 4099}) {
        const std::vector<T> src = SignedZeroPlane<T>(13, nanEvery);
        // A range of 1 takes in the ones beside a zero, 0.5 only the zeros of both signs.
        for (const double range : {0.5, 1.0})
            for (int kind = 0; kind <= 6; ++kind)
                ExpectOneThreadBitsEqualAll<T>(src.size(), [&](T* out) {
                    return RangeStatsDispatch(src.data(), n, n, out, 5, range, kind);
                }, "kind " + std::to_string(kind) + ", range " + std::to_string(range) + (nanEvery ? " with NaN" : ""));
    }
}

}  // namespace
