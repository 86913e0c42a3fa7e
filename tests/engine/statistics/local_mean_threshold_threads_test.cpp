// The local-mean threshold gives the same bytes on one thread and on all threads.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/statistics/local_mean_threshold.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// Runs the kernel twice on the same random plane, limited to one thread and then without the
// limit, and compares the bytes. Real pixel types keep their fractions here, so the result must
// not depend on how the rows are divided.
template <class T>
void SameOnAnyThreadCount(int mode) {
    const int h = 203, w = 171;
    std::mt19937 g(3);
    std::uniform_real_distribution<double> d(0, 60000);
    std::vector<T> src(size_t(h * w));
    for (auto& v : src) v = T(d(g));
    std::vector<uint8_t> one(size_t(h * w)), all(size_t(h * w));
    {
        // The limit lasts until the closing brace, so the second call must stay outside this
        // block.
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(LocalMeanCompare(src.data(), h, w, one.data(), 15, 0.01, mode), 0);
    }
    ASSERT_EQ(LocalMeanCompare(src.data(), h, w, all.data(), 15, 0.01, mode), 0);
    EXPECT_EQ(one, all);
}

TEST(LocalMeanCompareThreadsTest, OneThreadEqualsAll) {
    // Mode 0 writes output for 8-bit pixels only.
    SameOnAnyThreadCount<uint8_t>(0);
    for (int mode = 1; mode <= 3; ++mode) {
        SameOnAnyThreadCount<uint8_t>(mode);
        SameOnAnyThreadCount<uint16_t>(mode);
        SameOnAnyThreadCount<uint32_t>(mode);
        SameOnAnyThreadCount<float>(mode);
        SameOnAnyThreadCount<double>(mode);
    }
}

}  // namespace
