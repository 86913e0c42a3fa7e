#pragma once
// Exact sums over the circular window for 8- and 16-bit planes: 32-bit running sums per column,
// moved down a row at a time by the cells that leave at the top and enter at the bottom of each
// column of the window. Integer sums do not depend on their order, so row bands start from a full
// window sum each and run in parallel with the same result as one band.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/working_memory.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/window.h"
#include "platform/parallel.h"

namespace OZOengine {

// Whether the window of diameter b on pixels of T can be summed in 32 bits.
template <class T>
constexpr bool DiscSumsFit(int b) {
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
        return b >= 0 && uint64_t(b) * uint64_t(b) * std::numeric_limits<T>::max() <= 0xffffffffull;
    } else {
        return false;
    }
}

// floor(s / n) for every s up to maxSum: a multiply and a shift when that is exact
// (maxSum * n < 2^32), a division otherwise.
class SumDivider {
public:
    SumDivider(uint64_t n, uint64_t maxSum)
        : n_(uint32_t(n)), m_(((uint64_t(1) << 32) + n - 1) / n), fast_(maxSum * n < (uint64_t(1) << 32)) {}
    bool Fast() const { return fast_; }
    uint32_t Quick(uint32_t s) const { return uint32_t((uint64_t(s) * m_) >> 32); }
    uint32_t Exact(uint32_t s) const { return s / n_; }

private:
    uint32_t n_;
    uint64_t m_;
    bool fast_;
};

// One row of the source framed by r reflected columns on each side (as MirrorBorder frames it):
// frame row fy is source row fy - r reflected about the first and last rows.
template <class T>
void FramedRow(const T* source, int64_t H, int64_t W, int64_t r, int64_t fy, T* out) {
    const T* in = source + ReflectIndex(fy - r, H) * W;
    for (int64_t x = 0; x < r; ++x) out[x] = in[ReflectIndex(x - r, W)];
    std::memcpy(out + r, in, sizeof(T) * size_t(W));
    for (int64_t x = r + W; x < W + 2 * r; ++x) out[x] = in[ReflectIndex(x - r, W)];
}

// The window sums of every row of the plane (h x w, b checked by the caller, DiscSumsFit<T>(b)):
// row(y, sums, N) gets the w sums of row y as uint32_t and the window's cell count N, rows of a band
// in order, bands in parallel. Each band keeps only the framed rows its window spans, in a ring, so
// no framed copy of the whole plane is made. All memory is had before the first row is handed
// over; bad_alloc is thrown otherwise.
template <class T, class RowSums>
void DiscSumRows(const T* source, int h, int w, int b, RowSums&& row) {
    const int64_t r = b / 2, H = h, W = w, FW = W + 2 * r;
    const size_t cells = size_t(b) * size_t(b);
    const int64_t bands = std::max<int64_t>(1, std::min<int64_t>(ozo::ThreadLimit(), H / 32));
    // The window's lists grow with its square, each band's ring of framed rows with its diameter:
    // weighed before any is touched.
    if (!WorkingMemoryAvailable(uint64_t(cells) * 25 + uint64_t(bands) * uint64_t(W * 6 + (b + 2) * FW * int64_t(sizeof(T)))))
        throw std::bad_alloc();
    std::vector<uint8_t> mask(cells);
    EllipticWindowMask(mask.data(), b, b, 1, 0);
    std::vector<int64_t> window(cells);
    window.resize(size_t(WindowOffsets(mask.data(), b, b, window.data(), FW)));
    const int64_t N = int64_t(window.size());
    // The cells as (row, column) about the pixel (|column| < FW / 2), and per column of the window
    // its top and bottom row.
    struct Cell {
        int64_t dy, dx;
    };
    struct Column {
        int64_t top = std::numeric_limits<int64_t>::max(), bottom = std::numeric_limits<int64_t>::min();
    };
    std::vector<Cell> cellList;
    std::vector<Column> columns(size_t(2 * b + 1));
    int64_t minDy = 0, maxDy = 0;
    for (const int64_t o : window) {
        const int64_t dy = (o + FW / 2 - (o + FW / 2 < 0 ? FW - 1 : 0)) / FW;
        const int64_t dx = o - dy * FW;
        cellList.push_back({dy, dx});
        Column& c = columns[size_t(dx + b)];
        c.top = std::min(c.top, dy);
        c.bottom = std::max(c.bottom, dy);
        minDy = std::min(minDy, dy);
        maxDy = std::max(maxDy, dy);
    }
    // Moving from row y - 1 to row y: column dx loses its top cell of row y - 1 and gains its bottom
    // cell of row y. The elliptic mask's columns are unbroken runs, so that is the whole change.
    std::vector<Cell> leaving, entering;
    for (int64_t dx = -b; dx <= b; ++dx) {
        const Column& c = columns[size_t(dx + b)];
        if (c.top > c.bottom) continue;
        leaving.push_back({c.top - 1, dx});
        entering.push_back({c.bottom, dx});
    }
    // Framed rows y - 1 + minDy .. y + maxDy about row y, each at ring slot (frame row) % R.
    const int64_t R = maxDy - minDy + 2;
    std::vector<uint32_t> work(size_t(bands * W));
    std::vector<T> rings(size_t(bands * R * FW));
    // The change of a row's sums fits 16 bits for 8-bit pixels (twice the lanes of 32-bit adds).
    const bool narrow = sizeof(T) == 1 && leaving.size() * 255 <= 32767;
    std::vector<int16_t> changes(narrow ? size_t(bands * W) : 0);
    ozo::ParallelFor(0, bands, [&](int64_t k) {
        const int64_t first = ozo::detail::BlockStart(H, bands, k), last = ozo::detail::BlockStart(H, bands, k + 1);
        T* ring = rings.data() + k * R * FW;
        // The pixel (y, x + dx) of frame row y + r + dy.
        const auto at = [&](int64_t y, Cell c) { return ring + ((y + r + c.dy) % R) * FW + r + c.dx; };
        for (int64_t fy = first + r + minDy; fy <= first + r + maxDy; ++fy) FramedRow(source, H, W, r, fy, ring + (fy % R) * FW);
        uint32_t* sums = work.data() + k * W;
        std::fill(sums, sums + W, 0u);
        for (const Cell& c : cellList) {
            const T* p = at(first, c);
            for (int64_t x = 0; x < W; ++x) sums[x] += p[x];
        }
        row(first, static_cast<const uint32_t*>(sums), N);
        int16_t* change = narrow ? changes.data() + k * W : nullptr;
        for (int64_t y = first + 1; y < last; ++y) {
            const int64_t fy = y + r + maxDy;
            FramedRow(source, H, W, r, fy, ring + (fy % R) * FW);
            if (narrow) {
                std::fill(change, change + W, int16_t(0));
                size_t j = 0;
                // Four columns a pass: fewer loads and stores of the changes.
                for (; j + 4 <= leaving.size(); j += 4) {
                    const T *o0 = at(y, leaving[j]), *o1 = at(y, leaving[j + 1]), *o2 = at(y, leaving[j + 2]),
                            *o3 = at(y, leaving[j + 3]);
                    const T *i0 = at(y, entering[j]), *i1 = at(y, entering[j + 1]), *i2 = at(y, entering[j + 2]),
                            *i3 = at(y, entering[j + 3]);
                    for (int64_t x = 0; x < W; ++x)
                        change[x] = int16_t(change[x] + ((int16_t(i0[x]) - int16_t(o0[x])) + (int16_t(i1[x]) - int16_t(o1[x])) +
                                                         (int16_t(i2[x]) - int16_t(o2[x])) + (int16_t(i3[x]) - int16_t(o3[x]))));
                }
                for (; j < leaving.size(); ++j) {
                    const T* out = at(y, leaving[j]);
                    const T* in = at(y, entering[j]);
                    for (int64_t x = 0; x < W; ++x) change[x] = int16_t(change[x] + (int16_t(in[x]) - int16_t(out[x])));
                }
                for (int64_t x = 0; x < W; ++x) sums[x] += uint32_t(int32_t(change[x]));
            } else {
                for (size_t j = 0; j < leaving.size(); ++j) {
                    const T* out = at(y, leaving[j]);
                    const T* in = at(y, entering[j]);
                    for (int64_t x = 0; x < W; ++x) sums[x] += uint32_t(in[x]) - uint32_t(out[x]);
                }
            }
            row(y, static_cast<const uint32_t*>(sums), N);
        }
    });
}

}  // namespace OZOengine
