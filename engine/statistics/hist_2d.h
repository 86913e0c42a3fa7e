#pragma once
// Two-dimensional histogram of a pair of byte channels: 256 x 256 counts, rows by the second value,
// columns by the first. A table accumulates: every fill adds to the counts already there.
#include <cstdint>
#include <vector>

#include "engine/core/plane_view.h"

namespace OZOengine {

class OZO_2dHist1 {
public:
    static constexpr int kSide = 256;
    static constexpr int kCells = kSide * kSide;

    OZO_2dHist1() : counts(kCells, 0u) {}
    virtual ~OZO_2dHist1() = default;

    uint32_t Count(int first, int second) const { return counts[size_t(second) * kSide + size_t(first)]; }

    int32_t occupiedCells = 0;
    uint8_t firstMin = 255, firstMax = 0, secondMin = 255, secondMax = 0;
    uint32_t largestCount = 0;
    // Values of the cell that first reached the largest count.
    uint8_t largestFirst = 0, largestSecond = 0;
    std::vector<uint32_t> counts;  // [second * 256 + first]
};

// Adds n pixel pairs to the table in pixel order. The largest count is taken on strictly greater,
// so the cell kept is the first to reach it: the loop stays serial to keep that order.
inline void Accumulate2dHistogram(OZO_2dHist1& table, const uint8_t* first, const uint8_t* second, int64_t n) {
    uint32_t* counts = table.counts.data();
    uint8_t minU = table.firstMin, maxU = table.firstMax, minV = table.secondMin, maxV = table.secondMax;
    uint32_t largest = table.largestCount;
    uint8_t largestU = table.largestFirst, largestV = table.largestSecond;
    int32_t occupied = table.occupiedCells;
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t u = first[i], v = second[i];
        minU = u < minU ? u : minU;
        maxU = u > maxU ? u : maxU;
        minV = v < minV ? v : minV;
        maxV = v > maxV ? v : maxV;
        uint32_t& cell = counts[size_t(v) * OZO_2dHist1::kSide + u];
        occupied += cell == 0;
        ++cell;
        if (cell > largest) {
            largest = cell;
            largestU = u;
            largestV = v;
        }
    }
    table.firstMin = minU;
    table.firstMax = maxU;
    table.secondMin = minV;
    table.secondMax = maxV;
    table.largestCount = largest;
    table.largestFirst = largestU;
    table.largestSecond = largestV;
    table.occupiedCells = occupied;
}

// The table drawn into a 256 x 256 plane, one pixel per cell; counts wider than T keep their low
// bits.
template <class T>
void Render2dHistogramPlane(const OZO_2dHist1& table, PlaneView<T> out) {
    for (int r = 0; r < OZO_2dHist1::kSide; ++r)
        for (int c = 0; c < OZO_2dHist1::kSide; ++c)
            out.Row(r)[c] = T(table.counts[size_t(r) * OZO_2dHist1::kSide + size_t(c)]);
}

}  // namespace OZOengine
