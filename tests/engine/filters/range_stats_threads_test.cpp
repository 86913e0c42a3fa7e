// Local statistics within an intensity range: one thread and all threads give the same bits.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/range_stats.h"
#include "platform/parallel.h"
#include "tests/engine/filters/filter_oracles.h"

using namespace OZOengine;

namespace {

template <class T>
class RangeStats : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, uint32_t, float, double>;
TYPED_TEST_SUITE(RangeStats, Types);

TYPED_TEST(RangeStats, OneThreadEqualsAllThreads) {
    using T = TypeParam;
    const int h = 67, w = 29;
    const auto p = filtertest::RandomPlane<T>(h, w, 9, 0, 100);
    for (int kind = 0; kind <= 6; ++kind) {
        std::vector<T> one(p.size()), all(p.size());
        {
            ozo::ScopedThreadLimit limit(1);
            ASSERT_EQ(RangeStatsDispatch(p.data(), h, w, one.data(), 7, 10.0, kind), 0);
        }
        ASSERT_EQ(RangeStatsDispatch(p.data(), h, w, all.data(), 7, 10.0, kind), 0);
        EXPECT_EQ(one, all) << "kind " << kind;
    }
}

}  // namespace
