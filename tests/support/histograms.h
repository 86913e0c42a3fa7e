#pragma once
// Inputs and readings shared by the histogram tests.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/pixel_value.h"
#include "engine/statistics/hist_arrays.h"

namespace ozotest {

// Elements with the given count at each level, level by level.
template <class T>
std::vector<T> LevelsOf(std::initializer_list<std::pair<int, int>> levelCounts) {
    std::vector<T> levels;
    for (auto [level, count] : levelCounts) levels.insert(levels.end(), size_t(count), T(level));
    return levels;
}

// The number a real value holds; a value of another kind fails the test.
inline double RealValue(const OZOengine::PixelValue& v) {
    EXPECT_EQ(v.kind, OZOengine::VALUE_REAL);
    return v.d1;
}

// Refuses one kind of histogram array for the life of the object.
class RefuseArrays {
public:
    explicit RefuseArrays(OZOengine::HistogramArray which) {
        OZOengine::SetHistogramAllocationFailureForTesting(int(which));
    }
    ~RefuseArrays() { OZOengine::SetHistogramAllocationFailureForTesting(-1); }
    RefuseArrays(const RefuseArrays&) = delete;
    RefuseArrays& operator=(const RefuseArrays&) = delete;
};

}  // namespace ozotest
