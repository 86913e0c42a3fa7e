/*
 * Pins TruncateToInt at the edges of int: the fraction is dropped before the range is judged, so
 * 2147483647.9 still gives INT_MAX, while 2147483648.0, the infinities and NaN give INT_MIN, which
 * is also the true result for -2147483648.0.
 */
#include "operations/scalar_to_int.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

struct Case {
    double in;
    int out;
};

TEST(TruncateToInt, TruncatesTowardZeroAndGivesIntMinOutsideTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {5.5, 5},
        {-5.5, -5},
        {-0.5, 0},
        {0.999999, 0},
        {2147483647.0, INT_MAX},
        {2147483647.9, INT_MAX},
        {-2147483648.0, INT_MIN},
        {-2147483648.9, INT_MIN},
        {2147483648.0, INT_MIN},
        {-2147483649.0, INT_MIN},
        {1e300, INT_MIN},
        {-1e300, INT_MIN},
        {inf, INT_MIN},
        {-inf, INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncateToInt(c.in), c.out) << c.in;
}

}  // namespace
