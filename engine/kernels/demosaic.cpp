#include "engine/kernels/demosaic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/simd_level.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/blocks.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace {

struct Tap {
    int dy, dx, weight;
};

// The four kernels as (row, column, weight) taps and their divisors.
constexpr std::array<Tap, 9> kCross = {{{0, 0, 4}, {0, -1, 2}, {0, 1, 2}, {-1, 0, 2}, {1, 0, 2},
                                        {0, -2, -1}, {0, 2, -1}, {-2, 0, -1}, {2, 0, -1}}};
constexpr std::array<Tap, 9> kDiagonal = {{{0, 0, 12}, {-1, -1, 4}, {-1, 1, 4}, {1, -1, 4}, {1, 1, 4},
                                           {0, -2, -3}, {0, 2, -3}, {-2, 0, -3}, {2, 0, -3}}};
constexpr std::array<Tap, 11> kHorizontal = {{{0, 0, 10}, {0, -1, 8}, {0, 1, 8}, {0, -2, -2}, {0, 2, -2},
                                              {-1, -1, -2}, {-1, 1, -2}, {1, -1, -2}, {1, 1, -2}, {-2, 0, 1}, {2, 0, 1}}};
constexpr std::array<Tap, 11> kVertical = {{{0, 0, 10}, {-1, 0, 8}, {1, 0, 8}, {-2, 0, -2}, {2, 0, -2},
                                            {-1, -1, -2}, {-1, 1, -2}, {1, -1, -2}, {1, 1, -2}, {0, -2, 1}, {0, 2, 1}}};

// One kernel over a whole padded row, every column alike, its weights and divisor constants, so
// that the loop runs on vectors: the weighted sum in 32 bits, divided with truncation toward zero,
// cut to [0, white]. Sites of the other column parity are computed too and left to the caller.
template <const auto& Taps, int Divisor>
[[gnu::always_inline]] inline void KernelRowBody(const uint16_t* row, int64_t stride, int64_t width, int white,
                                                 uint16_t* out) {
    constexpr size_t N = Taps.size();
    int64_t offsets[N];
    for (size_t k = 0; k < N; ++k) offsets[k] = Taps[k].dy * stride + Taps[k].dx;
    for (int64_t x = 0; x < width; ++x) {
        int32_t sum = 0;
        for (size_t k = 0; k < N; ++k) sum += Taps[k].weight * int32_t(row[x + offsets[k]]);
        int32_t v = sum / Divisor;
        v = v < 0 ? 0 : v;
        v = v > white ? white : v;
        out[x] = uint16_t(v);
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
template <const auto& Taps, int Divisor>
__attribute__((target("avx2"))) void KernelRowAvx2(const uint16_t* row, int64_t stride, int64_t width, int white,
                                                   uint16_t* out) {
    KernelRowBody<Taps, Divisor>(row, stride, width, white, out);
}
#endif

template <const auto& Taps, int Divisor>
void KernelRow(const uint16_t* row, int64_t stride, int64_t width, int white, uint16_t* out) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (SimdAtLeast(SimdLevel::Avx2)) return KernelRowAvx2<Taps, Divisor>(row, stride, width, white, out);
#endif
    KernelRowBody<Taps, Divisor>(row, stride, width, white, out);
}

// out[x] = odd[x] at the odd columns; the even ones stay (a masked blend, so that it runs on vectors).
void TakeOddColumns(const uint16_t* odd, int64_t width, uint16_t* out) {
    for (int64_t x = 0; x < width; ++x) {
        const uint16_t mask = uint16_t(0u - uint32_t(x & 1));
        out[x] = uint16_t((odd[x] & mask) | (out[x] & uint16_t(~mask)));
    }
}

// Rows of output computed from one window: the window holds those rows and two more on each side,
// padded, and stays in the core's cache while they are computed.
constexpr int64_t kWindowRows = 32;

// Padded row y (-2 <= y < height + 2): the mosaic's row y mirrored about the first and last rows
// without repeating them, with two columns mirrored likewise on each side.
void PaddedRow(const uint16_t* mosaic, int64_t height, int64_t width, int64_t y, uint16_t* out) {
    const uint16_t* in = mosaic + ReflectIndex(y, height) * width;
    out[0] = in[ReflectIndex(-2, width)];
    out[1] = in[ReflectIndex(-1, width)];
    std::memcpy(out + 2, in, sizeof(uint16_t) * size_t(width));
    out[width + 2] = in[ReflectIndex(width, width)];
    out[width + 3] = in[ReflectIndex(width + 1, width)];
}

}  // namespace

int DemosaicBayer16(const uint16_t* mosaic, int height, int width, int whiteLevel, uint16_t* red, uint16_t* green,
                    uint16_t* blue) {
    if (height < 3 || width < 3) return ST_MIRROR_BORDER_TOO_WIDE;
    const int64_t pw = int64_t(width) + 4;
    const int white = whiteLevel;
    // What each site gives each colour, by row parity, column parity and colour (red, green, blue).
    enum Kind { Own, Cross, Diagonal, Horizontal, Vertical };
    static constexpr Kind kSites[2][2][3] = {
        {{Horizontal, Own, Vertical}, {Own, Cross, Diagonal}},  // even rows: green, red
        {{Diagonal, Cross, Own}, {Vertical, Own, Horizontal}},  // odd rows: blue, green
    };
    uint16_t* const planes[3] = {red, green, blue};
    // One kind over the whole row into out.
    auto fill = [&](Kind kind, const uint16_t* row, uint16_t* out) {
        switch (kind) {
        case Own: std::memcpy(out, row, sizeof(uint16_t) * size_t(width)); break;
        case Cross: KernelRow<kCross, 8>(row, pw, width, white, out); break;
        case Diagonal: KernelRow<kDiagonal, 16>(row, pw, width, white, out); break;
        case Horizontal: KernelRow<kHorizontal, 16>(row, pw, width, white, out); break;
        case Vertical: KernelRow<kVertical, 16>(row, pw, width, white, out); break;
        }
    };
    // Each block of rows pads its own window of the mosaic instead of one shared padded copy: the
    // copy then runs in parallel too, and the window never goes out to memory. A thread's window
    // serves all its blocks.
    constexpr int64_t rows = kWindowRows + 4;
    std::vector<ImageMemory<uint16_t>> windows;
    try {
        ozo::ParallelRowsSlotted(height, 8, [&](int64_t team) { windows.resize(size_t(team)); },
                                 [&](int64_t y0, int64_t y1, int64_t slot) {
            ImageMemory<uint16_t>& owner = windows[size_t(slot)];
            if (!owner) {
                // The window, then one row of the odd columns' values.
                owner.reset(static_cast<uint16_t*>(TryAllocateImageMemory(sizeof(uint16_t) * size_t((rows + 1) * pw))));
                if (!owner) throw std::bad_alloc();
            }
            uint16_t* const window = owner.get();
            uint16_t* odd = window + rows * pw;
            for (int64_t c0 = y0; c0 < y1; c0 += kWindowRows) {
                const int64_t c1 = std::min(c0 + kWindowRows, y1);
                for (int64_t y = c0 - 2; y < c1 + 2; ++y)
                    PaddedRow(mosaic, height, width, y, window + (y - c0 + 2) * pw);
                for (int64_t y = c0; y < c1; ++y) {
                    const uint16_t* row = window + (y - c0 + 2) * pw + 2;
                    for (int c = 0; c < 3; ++c) {
                        uint16_t* out = planes[c] ? planes[c] + y * width : nullptr;
                        if (!out) continue;
                        // Each column parity has its kernel: both over the whole row, then the odd
                        // columns' values taken from the second.
                        fill(kSites[y % 2][0][c], row, out);
                        fill(kSites[y % 2][1][c], row, odd);
                        TakeOddColumns(odd, width, out);
                    }
                }
            }
        }, kWindowRows);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_16BIT;
    }
    return 0;
}

}  // namespace OZOengine
