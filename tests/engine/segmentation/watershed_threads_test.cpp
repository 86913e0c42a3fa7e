// The watershed's parallel parts (levels by value, the label plane's start, the copy out) give the
// same labels on one thread and on all threads.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/parallel.h"
#include "tests/engine/segmentation/watershed_support.h"

using namespace OZOengine;

namespace {

template <class T>
void OneEqualsAll(int code, double top) {
    const int w = 301, h = 257, n = w * h;
    const std::vector<double> field = wstest::SmoothField(w, h, 11, top);
    std::vector<T> v(n);
    for (int i = 0; i < n; ++i) v[i] = std::is_floating_point_v<T> ? T(field[i]) : T(std::lround(field[i]));
    auto image = ozotest::MakeImage<T>(code, w, h, v);
    std::pair<int, std::vector<int32_t>> one;
    {
        ozo::ScopedThreadLimit limit(1);
        one = wstest::Flood(*image);
    }
    const auto all = wstest::Flood(*image);
    EXPECT_GT(one.first, 10) << code;
    EXPECT_EQ(one, all) << code;
}

}  // namespace

TEST(WatershedThreads, OneThreadEqualsAllThreads) {
    OneEqualsAll<uint8_t>(IMG_GREY8, 80);
    OneEqualsAll<uint16_t>(IMG_GREY16, 3000);
    OneEqualsAll<uint32_t>(IMG_UINT32, 1e6);
    OneEqualsAll<float>(IMG_FLOAT, 1.0);
    OneEqualsAll<double>(IMG_DOUBLE, 1.0);
}
