#pragma once
// Segmentation of a colour image by a class table over a pair of its channels (a labelled
// two-dimensional histogram): every pixel takes the class of its channel pair, the classes are
// numbered 1, 2, ... in ascending class order and each gets the mean colour of its pixels. Also the
// float hue, saturation and intensity planes of a colour image and their scaling to bytes.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/kernels/palette_bgr.h"
#include "engine/statistics/colour_transforms.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace hist2d_detail {
constexpr int64_t kPixelChunk = int64_t(1) << 15;
}

constexpr float kHueRange = 6.2831855f;  // 2 pi as a float

// Per pixel, in float: intensity (R + G + B) / 765, saturation 1 - min / (255 I), hue in radians
// from the arccos, 2 pi minus it when G < B. Black is (0, 0, 0), white hue 0, saturation 0,
// intensity 1.
inline void RgbToHsi(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int64_t n, float* hue,
                     float* saturation, float* intensity) {
    ozo::ParallelRows(n, hist2d_detail::kPixelChunk, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const int R = red[i], G = green[i], B = blue[i];
            if (R + G + B == 0 || (R & G & B) == 255) {
                hue[i] = 0.0f;
                saturation[i] = 0.0f;
                intensity[i] = R ? 1.0f : 0.0f;
                continue;
            }
            const float I = float(R + G + B) / 765.0f;
            const int least = R < G ? (R < B ? R : B) : (G < B ? G : B);
            const float e = std::sqrt(float((G - B) * (R - B) + (R - G) * (R - G)));
            float H = 0.0f;
            if (e != 0.0f) {
                // Kept within [-1, 1] so that rounding cannot make a NaN.
                float c = float((R - G) + (R - B)) * 0.5f / e;
                c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
                H = std::acos(c);
                if (G < B) H = kHueRange - H;
            }
            hue[i] = H;
            saturation[i] = 1.0f - float(least) / (255.0f * I);
            intensity[i] = I;
        }
    });
}

// byte = truncation of value x (255 / s); nothing when s is 0. Values outside the byte range (a
// plane that was not scaled to s) are held at 0 and 255 rather than converted out of range.
inline void ScaleFloatsToBytes(const float* values, int64_t n, uint8_t* bytes, float s) {
    if (s == 0.0f) return;
    const float factor = 255.0f / s;
    ozo::ParallelRows(n, hist2d_detail::kPixelChunk, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const float v = values[i] * factor;
            bytes[i] = v >= 255.0f ? uint8_t(255) : v > 0.0f ? uint8_t(v) : uint8_t(0);
        }
    });
}

// Palette entries [0, count) from (hue, saturation, intensity) bytes at 3k + 2, 3k + 1, 3k to red,
// green, blue at the same bytes.
inline void HsiPixelToRgb(uint8_t* palette, int count) {
    for (int k = 0; k < count; ++k) {
        uint8_t* entry = palette + 3 * int64_t(k);
        float hue = float(entry[2]) / 255.0f * kHueRange;
        const float saturation = float(entry[1]) / 255.0f;
        const float intensity = float(entry[0]);
        uint8_t r = 0, g = 0, b = 0;
        HsiToRgb(&intensity, &saturation, &hue, 1, &r, &g, &b);
        entry[2] = r;
        entry[1] = g;
        entry[0] = b;
    }
}

// Every pixel's colour from its palette entry (blue, green, red at 3k, 3k + 1, 3k + 2).
inline void ExpandPaletteIndices(const int32_t* index, int64_t n, const uint8_t* palette, uint8_t* red,
                                 uint8_t* green, uint8_t* blue) {
    ozo::ParallelRows(n, hist2d_detail::kPixelChunk, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const uint8_t* entry = palette + 3 * int64_t(index[i]);
            red[i] = entry[2];
            green[i] = entry[1];
            blue[i] = entry[0];
        }
    });
}

// The table's column (x) and row (y) planes of a selector, the planes being (R, G, B) for 0 to 2
// and (H, S, I) for 3 to 5: red/green, red/blue, blue/green, hue/intensity, hue/saturation,
// intensity/saturation. False for any other selector.
inline bool SelectorPlanes(int selector, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, const uint8_t*& x,
                           const uint8_t*& y) {
    switch (selector) {
        case 0: case 4: x = p1; y = p2; return true;
        case 1: case 3: x = p1; y = p3; return true;
        case 2: case 5: x = p3; y = p2; return true;
        default: return false;
    }
}

// Classes of the pixels by the 256 x 256 class table (Table: its element type), their mean colours
// into palette entries 1, 2, ... (blue, green, red order: plane 3, plane 2, plane 1) and every
// pixel's ordinal into output (bytes for an 8-bit destination, ints for an index array). The class
// sums are exact integer sums per table cell, so the means are those of adding the pixels one by
// one in any order. 7 for a selector outside 0 to 5, before anything is written.
template <class Table, class Out>
int SegmentByColourClasses(const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, const Table* table, int64_t n,
                           int selector, uint8_t* palette, Out* output) {
    const uint8_t* xs = nullptr;
    const uint8_t* ys = nullptr;
    if (!SelectorPlanes(selector, p1, p2, p3, xs, ys)) return ST_NOT_FOR_TYPE;
    constexpr int kCells = 256 * 256;
    std::vector<uint64_t> cellCount(kCells, 0), sum1(kCells, 0), sum2(kCells, 0), sum3(kCells, 0);
    for (int64_t i = 0; i < n; ++i) {
        const int cell = int(ys[i]) * 256 + int(xs[i]);
        ++cellCount[size_t(cell)];
        sum1[size_t(cell)] += p1[i];
        sum2[size_t(cell)] += p2[i];
        sum3[size_t(cell)] += p3[i];
    }
    OZO_PaletteBGR classes;
    for (int cell = 0; cell < kCells; ++cell) {
        if (!cellCount[size_t(cell)]) continue;
        OZO_PaletteBGR::Entry& e = classes.entries[uint32_t(table[cell])];
        e.first += double(sum1[size_t(cell)]);
        e.second += double(sum2[size_t(cell)]);
        e.third += double(sum3[size_t(cell)]);
        e.count += uint32_t(cellCount[size_t(cell)]);
    }
    classes.ComputeMeans();
    for (const auto& [number, e] : classes.entries) {
        uint8_t* entry = palette + 3 * int64_t(e.index);
        entry[2] = uint8_t(e.first);
        entry[1] = uint8_t(e.second);
        entry[0] = uint8_t(e.third);
    }
    std::vector<int32_t> ordinal(kCells, 0);
    for (int cell = 0; cell < kCells; ++cell)
        if (cellCount[size_t(cell)]) ordinal[size_t(cell)] = classes.entries.find(uint32_t(table[cell]))->second.index;
    ozo::ParallelRows(n, hist2d_detail::kPixelChunk, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) output[i] = Out(ordinal[size_t(ys[i]) * 256 + xs[i]]);
    });
    return 0;
}

}  // namespace OZOengine
