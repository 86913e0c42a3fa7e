// Cluster segmentation gives the same pixels on one thread and on all threads.
#include <gtest/gtest.h>

#include "engine/segmentation/icfk_segment.h"
#include "platform/parallel.h"
#include "tests/engine/segmentation/watershed_support.h"

using namespace OZOengine;

namespace {

// Runs the kernel with half window 3 twice on the same source, limited to one thread inside the
// block and without that limit after it. The comparison is exact, so float means may not differ
// even by rounding. The helper returns void because ASSERT_EQ requires it.
template <class T>
void OneEqualsAll(double top, T tolerance) {
    const int w = 233, h = 171;
    const std::vector<double> field = wstest::SmoothField(w, h, 21, top);
    std::vector<T> src(field.size());
    for (size_t i = 0; i < src.size(); ++i) src[i] = T(field[i]);
    std::vector<T> one(src.size()), all(src.size());
    {
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(IcfkSegment(src.data(), h, w, 3, tolerance, one.data()), 0);
    }
    ASSERT_EQ(IcfkSegment(src.data(), h, w, 3, tolerance, all.data()), 0);
    EXPECT_EQ(one, all);
}

}  // namespace

TEST(IcfkSegmentThreads, OneThreadEqualsAllThreads) {
    OneEqualsAll<uint8_t>(255, uint8_t(10));
    OneEqualsAll<float>(255, 10.0f);
}
