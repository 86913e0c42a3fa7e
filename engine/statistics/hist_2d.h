#pragma once
// Two-dimensional histogram of a pair of byte channels: 256 x 256 counts, rows by the second value,
// columns by the first. A table accumulates: every fill adds to the counts already there.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/plane_view.h"
#include "platform/parallel.h"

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

namespace hist2d_detail {

// The pixel-order accumulation: the largest count is taken on strictly greater, so the cell kept
// is the first to reach it.
inline void AccumulateSerial(OZO_2dHist1& table, const uint8_t* first, const uint8_t* second, int64_t n) {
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

constexpr int64_t kMinBlock = int64_t(1) << 16;

}  // namespace hist2d_detail

// Adds n pixel pairs to the table as if one by one in pixel order. Blocks of pixels are counted in
// parallel into tables of their own and added up; the cell that first reached the new largest
// count M is then found exactly: each cell ending at M reaches it inside one block (known from the
// block counts), and only the earliest such block is run again in order to see which of its cells
// gets there first. Any thread count gives the table of the serial loop.
inline void Accumulate2dHistogram(OZO_2dHist1& table, const uint8_t* first, const uint8_t* second, int64_t n) {
    constexpr int kCells = OZO_2dHist1::kCells;
    const int64_t blocks = std::min<int64_t>(ozo::ProcessorCount() > 1 ? ozo::ThreadLimit() : 1,
                                             n / hist2d_detail::kMinBlock);
    if (blocks < 2) {
        hist2d_detail::AccumulateSerial(table, first, second, n);
        return;
    }
    auto blockStart = [&](int64_t b) { return ozo::detail::BlockStart(n, blocks, b); };
    struct Extent {
        uint8_t minU = 255, maxU = 0, minV = 255, maxV = 0;
    };
    std::vector<uint32_t> local(size_t(blocks) * kCells, 0u);
    std::vector<Extent> extents(static_cast<size_t>(blocks));
    ozo::ParallelFor(0, blocks, [&](int64_t b) {
        uint32_t* h = local.data() + size_t(b) * kCells;
        Extent e;
        for (int64_t i = blockStart(b), end = blockStart(b + 1); i < end; ++i) {
            const uint8_t u = first[i], v = second[i];
            e.minU = u < e.minU ? u : e.minU;
            e.maxU = u > e.maxU ? u : e.maxU;
            e.minV = v < e.minV ? v : e.minV;
            e.maxV = v > e.maxV ? v : e.maxV;
            ++h[size_t(v) * OZO_2dHist1::kSide + u];
        }
        extents[size_t(b)] = e;
    });
    for (const Extent& e : extents) {
        table.firstMin = std::min(table.firstMin, e.minU);
        table.firstMax = std::max(table.firstMax, e.maxU);
        table.secondMin = std::min(table.secondMin, e.minV);
        table.secondMax = std::max(table.secondMax, e.maxV);
    }
    // Sums per cell; the old counts stay in `before` for the cells that may hold the new largest.
    uint32_t* counts = table.counts.data();
    std::vector<uint32_t> before(kCells);
    uint32_t largest = table.largestCount;
    for (int cell = 0; cell < kCells; ++cell) {
        uint32_t added = 0;
        for (int64_t b = 0; b < blocks; ++b) added += local[size_t(b) * kCells + size_t(cell)];
        before[size_t(cell)] = counts[cell];
        if (!added) continue;
        table.occupiedCells += counts[cell] == 0;
        counts[cell] += added;
        largest = counts[cell] > largest ? counts[cell] : largest;
    }
    if (largest == table.largestCount) return;
    // The block in which each cell ending at the largest count reaches it; the earliest wins, and
    // in it the cell whose running count gets there first.
    int64_t earliest = blocks;
    std::vector<int64_t> reachBlock(kCells, -1);
    std::vector<uint32_t> running(kCells, 0u);
    for (int cell = 0; cell < kCells; ++cell) {
        if (counts[cell] != largest || before[size_t(cell)] == largest) continue;  // untouched by this fill
        uint32_t count = before[size_t(cell)];
        int64_t b = 0;
        while (count + local[size_t(b) * kCells + size_t(cell)] < largest) count += local[size_t(b++) * kCells + size_t(cell)];
        reachBlock[size_t(cell)] = b;
        running[size_t(cell)] = count;
        earliest = std::min(earliest, b);
    }
    for (int64_t i = blockStart(earliest), end = blockStart(earliest + 1); i < end; ++i) {
        const size_t cell = size_t(second[i]) * OZO_2dHist1::kSide + first[i];
        if (reachBlock[cell] == earliest && ++running[cell] == largest) {
            table.largestCount = largest;
            table.largestFirst = first[i];
            table.largestSecond = second[i];
            return;
        }
    }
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
