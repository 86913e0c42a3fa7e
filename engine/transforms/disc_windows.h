#pragma once
// Disc windows of radius r over a mirror-padded copy (margin at least r): the cell list of the disc
// and the four edge lists a running disc sum needs to move one column right or one row down. Pure
// functions: no lock, no state.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/working_memory.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

namespace OZOengine {

struct DiscWindow {
    std::vector<int64_t> disc;        // every cell, mask order
    std::vector<int64_t> leaveRight;  // left edge, at the old centre
    std::vector<int64_t> enterRight;  // right edge, at the new centre
    std::vector<int64_t> leaveDown;   // top edge, at the old centre
    std::vector<int64_t> enterDown;   // bottom edge, at the new centre
    uint64_t cells = 0;
};

// The disc of radius r (dx^2 + dy^2 < r^2 and the four axis tips) with offsets in the given stride.
// Its masks, scratch and lists, some 21 bytes a cell of the square round it, are weighed first:
// std::bad_alloc when they cannot be had.
inline DiscWindow MakeDiscWindow(int r, int64_t stride) {
    const int side = 2 * r + 1;
    const size_t area = size_t(side) * size_t(side);
    if (!WorkingMemoryAvailable(uint64_t(area) * 21)) throw std::bad_alloc();
    std::vector<uint8_t> masks(5 * area);
    uint8_t* mask = masks.data();
    EllipticWindowMask(mask, side, side, 1, 0);
    WindowEdgeMasks(mask, side, side, mask + area, mask + 2 * area, mask + 3 * area, mask + 4 * area);
    std::vector<int64_t> scratch(area);
    auto list = [&](const uint8_t* m) {
        const int count = WindowOffsets(m, side, side, scratch.data(), stride);
        return std::vector<int64_t>(scratch.begin(), scratch.begin() + count);
    };
    DiscWindow w;
    w.disc = list(mask);
    w.leaveRight = list(mask + area);
    w.enterRight = list(mask + 2 * area);
    w.leaveDown = list(mask + 3 * area);
    w.enterDown = list(mask + 4 * area);
    w.cells = w.disc.size();
    return w;
}

// The sum of the elements at the offsets from p, from 0 and in list order, in Acc.
template <class Acc, class T>
inline Acc DiscSum(const T* p, const std::vector<int64_t>& offsets) {
    Acc sum = 0;
    for (const int64_t o : offsets) sum += Acc(p[o]);
    return sum;
}

// The same sum and the sum of the squares, each element squared in Acc.
template <class Acc, class T>
inline Acc DiscSumAndSquares(const T* p, const std::vector<int64_t>& offsets, Acc& squares) {
    Acc sum = 0, sq = 0;
    for (const int64_t o : offsets) {
        const Acc v = Acc(p[o]);
        sum += v;
        sq += v * v;
    }
    squares = sq;
    return sum;
}

// The sums of DiscSum (and, with squares, of DiscSumAndSquares) at the four centres p .. p + 3, each
// in its own list order: four chains of additions in flight where one sum alone waits on each.
template <class Acc, bool kSquares, class T>
inline void DiscSums4(const T* p, const std::vector<int64_t>& offsets, Acc (&sums)[4], Acc (&squares)[4]) {
    Acc s[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0};
    for (const int64_t o : offsets) {
        const T* at = p + o;
        for (int k = 0; k < 4; ++k) {
            const Acc v = Acc(at[k]);
            s[k] += v;
            if constexpr (kSquares) q[k] += v * v;
        }
    }
    for (int k = 0; k < 4; ++k) sums[k] = s[k], squares[k] = q[k];
}

// Whether a floating plane holds a NaN or an infinity. A running sum would carry such a value on to
// windows that no longer hold it, so those planes are summed window by window instead.
template <class T>
bool HasNonFinite(const T* p, int64_t count) {
    if constexpr (std::is_floating_point_v<T>) {
        constexpr int64_t kChunk = 1 << 16;
        std::atomic<bool> found{false};
        ozo::ParallelRowsShared((count + kChunk - 1) / kChunk, 4, [&](int64_t first, int64_t last) {
            bool hit = false;
            for (int64_t i = first * kChunk, end = std::min(count, last * kChunk); i < end; ++i) hit |= !std::isfinite(p[i]);
            if (hit) found.store(true, std::memory_order_relaxed);
        });
        return found.load();
    } else {
        return false;
    }
}

}  // namespace OZOengine
