#include "engine/kernels/demosaic.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/image_memory.h"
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

// A kernel's taps as offsets against the padded row stride.
template <size_t N>
struct Kernel {
    std::array<int64_t, N> offsets;
    std::array<int, N> weights;
    int divisor;

    Kernel(const std::array<Tap, N>& taps, int div, int64_t stride) : divisor(div) {
        for (size_t k = 0; k < N; ++k) {
            offsets[k] = taps[k].dy * stride + taps[k].dx;
            weights[k] = taps[k].weight;
        }
    }

    // The weighted sum in 32 bits, divided with truncation toward zero, cut to [0, white].
    uint16_t operator()(const uint16_t* site, int white) const {
        int32_t sum = 0;
        for (size_t k = 0; k < N; ++k) sum += weights[k] * int32_t(site[offsets[k]]);
        int32_t v = sum / divisor;
        if (v < 0) v = 0;
        if (v > white) v = white;
        return uint16_t(v);
    }
};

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
    const Kernel<9> cross(kCross, 8, pw), diagonal(kDiagonal, 16, pw);
    const Kernel<11> horizontal(kHorizontal, 16, pw), vertical(kVertical, 16, pw);
    const int white = whiteLevel;
    // What each site gives each colour, by row parity, column parity and colour (red, green, blue).
    enum Kind { Own, Cross, Diagonal, Horizontal, Vertical };
    static constexpr Kind kSites[2][2][3] = {
        {{Horizontal, Own, Vertical}, {Own, Cross, Diagonal}},  // even rows: green, red
        {{Diagonal, Cross, Own}, {Vertical, Own, Horizontal}},  // odd rows: blue, green
    };
    uint16_t* const planes[3] = {red, green, blue};
    // Each block of rows pads its own window of the mosaic instead of one shared padded copy: the
    // copy then runs in parallel too, and the window never goes out to memory.
    try {
        ozo::ParallelRows(height, 8, [&](int64_t y0, int64_t y1) {
            const int64_t rows = std::min(kWindowRows, y1 - y0) + 4;
            auto* window = static_cast<uint16_t*>(TryAllocateImageMemory(sizeof(uint16_t) * size_t(rows * pw)));
            if (!window) throw int(ST_NO_MEMORY_16BIT);
            ImageMemory<uint16_t> owner(window);
            for (int64_t c0 = y0; c0 < y1; c0 += kWindowRows) {
                const int64_t c1 = std::min(c0 + kWindowRows, y1);
                for (int64_t y = c0 - 2; y < c1 + 2; ++y)
                    PaddedRow(mosaic, height, width, y, window + (y - c0 + 2) * pw);
                for (int64_t y = c0; y < c1; ++y) {
                    const uint16_t* row = window + (y - c0 + 2) * pw + 2;
                    for (int c = 0; c < 3; ++c) {
                        uint16_t* out = planes[c] ? planes[c] + y * width : nullptr;
                        if (!out) continue;
                        // Every other column shares a kernel: one tight loop per column parity.
                        for (int parity = 0; parity < 2; ++parity) {
                            switch (kSites[y % 2][parity][c]) {
                            case Own:
                                for (int64_t x = parity; x < width; x += 2) out[x] = row[x];
                                break;
                            case Cross:
                                for (int64_t x = parity; x < width; x += 2) out[x] = cross(row + x, white);
                                break;
                            case Diagonal:
                                for (int64_t x = parity; x < width; x += 2) out[x] = diagonal(row + x, white);
                                break;
                            case Horizontal:
                                for (int64_t x = parity; x < width; x += 2) out[x] = horizontal(row + x, white);
                                break;
                            case Vertical:
                                for (int64_t x = parity; x < width; x += 2) out[x] = vertical(row + x, white);
                                break;
                            }
                        }
                    }
                }
            }
        });
    } catch (int status) {
        return status;
    }
    return 0;
}

}  // namespace OZOengine
