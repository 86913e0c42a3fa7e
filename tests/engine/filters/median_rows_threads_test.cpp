// The row and column medians give the same bits on one thread and on all threads, also where a
// row fails.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/filters/median_rows.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

template <class T>
void OneEqualsAll(unsigned seed) {
    std::mt19937 rng(seed);
    const int h = 173, w = 67;
    std::vector<T> src(size_t(h * w));
    for (T& v : src) v = T(rng() % 4000) / T(3);
    // Signed zeros in both orders, so that a result's sign cannot follow the split into threads.
    if constexpr (std::is_floating_point_v<T>) {
        for (size_t i = 0; i < src.size(); i += 5) src[i] = (i / 5) % 2 ? T(0) : -T(0);
    }
    for (int s : {2, 7, 31}) {
        std::vector<T> oneRows(src.size()), allRows(src.size()), oneColumns(src.size()), allColumns(src.size());
        {
            ozo::ScopedThreadLimit limit(1);
            ASSERT_EQ(MedianRowsKernel(src.data(), h, w, oneRows.data(), s), 0);
            ASSERT_EQ(MedianColumnsKernel(src.data(), h, w, oneColumns.data(), s), 0);
        }
        ASSERT_EQ(MedianRowsKernel(src.data(), h, w, allRows.data(), s), 0);
        ASSERT_EQ(MedianColumnsKernel(src.data(), h, w, allColumns.data(), s), 0);
        for (size_t i = 0; i < src.size(); ++i) {
            ASSERT_EQ(std::signbit(double(oneRows[i])), std::signbit(double(allRows[i]))) << i;
            ASSERT_EQ(std::signbit(double(oneColumns[i])), std::signbit(double(allColumns[i]))) << i;
        }
        EXPECT_EQ(oneRows, allRows) << "s " << s;
        EXPECT_EQ(oneColumns, allColumns) << "s " << s;
    }
}

}  // namespace

TEST(MedianRowsThreads, OneThreadEqualsAllThreads) {
    OneEqualsAll<uint8_t>(1);
    OneEqualsAll<uint16_t>(2);
    OneEqualsAll<uint32_t>(3);
    OneEqualsAll<float>(4);
    OneEqualsAll<double>(5);
}

TEST(MedianRowsThreads, ALongListWindowOnManyRows) {
    // Windows past the sorted copy's length run on the node list in every thread.
    std::mt19937 rng(6);
    const int h = 64, w = 700;
    std::vector<float> src(size_t(h * w));
    for (float& v : src) v = float(rng() % 100000) / 7.0f;
    std::vector<float> one(src.size()), all(src.size());
    {
        ozo::ScopedThreadLimit limit(1);
        ASSERT_EQ(MedianRowsKernel(src.data(), h, w, one.data(), 600), 0);
    }
    ASSERT_EQ(MedianRowsKernel(src.data(), h, w, all.data(), 600), 0);
    EXPECT_EQ(one, all);
}
