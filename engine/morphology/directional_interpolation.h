#pragma once
// Directional interpolation under a mask: the contour of every layer is estimated at each of its
// pixels by a least-squares line through nearby pixels of the layer; each pixel then takes the
// digital line across that contour from a fixed set of directions, and its value is read off a
// least-squares line of value over position through the known pixels on it. Pixels whose line holds
// no known pixel are filled last by inverse-distance-weighted means. Pure functions over plain
// buffers: no lock, no state.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/bline.h"
#include "engine/kernels/blocks.h"
#include "engine/kernels/window.h"
#include "engine/morphology/interpolate_under_mask.h"
#include "engine/morphology/mask_layers.h"

namespace OZOengine {

// Slope marks: a vertical contour, and no slope found.
constexpr double kVerticalSlope = 3.4028234663852886e38;
constexpr double kNoSlope = -3.4028234663852886e38;

// For each cell of the rows x columns window mask holding 1, row by row from the top and each row
// from the left: its offset in a buffer of the given stride and its column and row displacement
// from the centre. Returns the number of cells.
inline int WindowOffsetsWithCoords(const uint8_t* mask, int rows, int columns, int64_t* offsets, int* dxs, int* dys,
                                   int64_t stride) {
    int count = 0;
    for (int r = -(rows / 2); r <= rows / 2; ++r)
        for (int c = -(columns / 2); c <= columns / 2; ++c) {
            if (mask[int64_t(r + rows / 2) * columns + (c + columns / 2)] != 1) continue;
            offsets[count] = int64_t(r) * stride + c;
            dxs[count] = c;
            dys[count] = r;
            ++count;
        }
    return count;
}

// A circular window as cells with their displacements.
struct CoordWindow {
    const int64_t* offsets = nullptr;
    const int* dxs = nullptr;
    const int* dys = nullptr;
    int count = 0;
};

// The circular windows of radii 2 .. rmax, their cells in one block of image memory: a fill run
// again takes back the block of the last one instead of faulting in fresh heap pages.
class CoordWindowSet {
public:
    // Throws std::bad_alloc when the block cannot be had.
    CoordWindowSet(int rmax, int64_t stride) {
        const int largest = 2 * (rmax > 2 ? rmax : 2) + 1;
        std::vector<uint8_t> mask(size_t(largest) * size_t(largest));
        std::vector<int> counts;
        size_t cells = 0;
        for (int r = 2; r <= rmax; ++r) {
            const int d = 2 * r + 1;
            EllipticWindowMask(mask.data(), d, d, 1, 0);
            counts.push_back(int(std::count(mask.begin(), mask.begin() + int64_t(d) * d, uint8_t(1))));
            cells += size_t(counts.back());
        }
        // Per window: its offsets, then its column and its row displacements.
        block_ = MakeImageMemory<uint8_t>(cells * (sizeof(int64_t) + 2 * sizeof(int)));
        uint8_t* at = block_.get();
        for (int r = 2; r <= rmax; ++r) {
            const int d = 2 * r + 1;
            const size_t count = size_t(counts[size_t(r - 2)]);
            auto* offsets = reinterpret_cast<int64_t*>(at);
            auto* dxs = reinterpret_cast<int*>(offsets + count);
            int* dys = dxs + count;
            at = reinterpret_cast<uint8_t*>(dys + count);
            EllipticWindowMask(mask.data(), d, d, 1, 0);
            windows_.push_back({offsets, dxs, dys, WindowOffsetsWithCoords(mask.data(), d, d, offsets, dxs, dys, stride)});
        }
    }
    const CoordWindow* data() const { return windows_.data(); }
    size_t size() const { return windows_.size(); }

private:
    ImageMemory<uint8_t> block_;
    std::vector<CoordWindow> windows_;
};

// The slope (rows per column) of the least-squares line through the window cells whose byte at
// `layer` equals `value`, or one of the marks: no slope when the whole window or fewer than two
// cells are selected, vertical for a line without column spread or a steep flat fit.
inline double FitLineSlope(const uint8_t* layer, uint8_t value, const int* dxs, const int* dys,
                           const int64_t* offsets, int count) {
    int m = 0;
    double sumX = 0, sumY = 0;
    int firstX = 0, firstY = 0, secondX = 0, secondY = 0;
    for (int c = 0; c < count; ++c) {
        if (layer[offsets[c]] != value) continue;
        if (m == 0) firstX = dxs[c], firstY = dys[c];
        else if (m == 1) secondX = dxs[c], secondY = dys[c];
        sumX += dxs[c];
        sumY += dys[c];
        ++m;
    }
    if (m == count || m < 2) return kNoSlope;
    if (m == 2) {
        const int dx = secondX - firstX, dy = secondY - firstY;
        if (dx == 0) return kVerticalSlope;
        if (dy == 0) return kNoSlope;
        return double(dy) / double(dx);
    }
    const double meanX = sumX / m, meanY = sumY / m;
    double sxx = 0, syy = 0, sxy = 0;
    for (int c = 0; c < count; ++c) {
        if (layer[offsets[c]] != value) continue;
        const double x = dxs[c] - meanX, y = dys[c] - meanY;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    if (sxx == 0) return kVerticalSlope;
    const double b = sxy / sxx;
    if (std::fabs(b) < 3.1415926 / (5.0 * m) && syy > sxx) return kVerticalSlope;
    return b;
}

// The contour slope at one pixel of a layer, windows of radius 2 up to rmax in turn: the first that
// is not the no-slope mark, else the mark.
inline double ContourSlopeAt(const uint8_t* layer, uint8_t value, const CoordWindow* windows, size_t count) {
    double slope = kNoSlope;
    for (size_t i = 0; i < count; ++i) {
        const CoordWindow& w = windows[i];
        slope = FitLineSlope(layer, value, w.dxs, w.dys, w.offsets, w.count);
        if (slope != kNoSlope) break;
    }
    return slope;
}
inline double ContourSlopeAt(const uint8_t* layer, uint8_t value, const CoordWindowSet& windows) {
    return ContourSlopeAt(layer, value, windows.data(), windows.size());
}

// Contour slopes of a layer plane (bytes 1 on the layer) with window size a = 2k + 1: 3010 for an
// even a, 2770 / 2772 when a exceeds half the width / height (the slope plane is then not written).
// Pixels off the layer, and those without a slope, get the no-slope mark.
inline int LayerContourSlopes(const uint8_t* layer, int height, int width, int a, double* slopes) {
    if (a % 2 == 0) return ST_MEDIAN_KERNEL_EVEN;
    if (a > width / 2) return ST_KERNEL_TOO_WIDE;
    if (a > height / 2) return ST_KERNEL_TOO_HIGH;
    const int rmax = (a > 5 ? a : 5) / 2;
    const int pw = width + 2 * rmax, ph = height + 2 * rmax;
    std::vector<uint8_t> padded(size_t(pw) * size_t(ph), 0);
    if (const int status = CopyBlock(layer, height, width, 0, 0, height, width, padded.data(), ph, pw, rmax, rmax))
        return status;
    const CoordWindowSet windows(rmax, pw);
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            const int64_t i = y * width + x;
            slopes[i] = layer[i] ? ContourSlopeAt(padded.data() + (y + rmax) * pw + x + rmax, 1, windows) : kNoSlope;
        }
    return 0;
}

// The line of a pixel whose contour has the given slope: across the contour.
inline double LineKeyOfSlope(double slope) {
    if (slope == kNoSlope || slope == kVerticalSlope) return 0.0;
    if (slope == 0) return kVerticalSlope;
    return -1.0 / slope;
}

struct DirectionalLine {
    // Entry 0 is 0; entries 2s - 1 and 2s are the offsets of step s backward and forward.
    std::vector<int64_t> offsets;
    int count = 0;      // 2R + 1
    double key = 0;     // rows per column of the end point; kVerticalSlope for the vertical line
    int endColumn = 0;
    int endRow = 0;
};

// The lines from the centre to the end points of the midpoint circle of radius R, in ascending key
// order, as offsets in a buffer of the given stride.
inline std::vector<DirectionalLine> DirectionalLineSet(int R, int64_t stride) {
    std::vector<DirectionalLine> lines;
    auto offer = [&](int column, int row) {
        const double key = column == 0 ? kVerticalSlope : double(row) / double(column);
        for (const DirectionalLine& l : lines)
            if (l.key == key) return;
        DirectionalLine line;
        line.key = key;
        line.endColumn = column;
        line.endRow = row;
        lines.push_back(std::move(line));
    };
    int x = R, y = 0, c = 3 - 2 * R;
    while (x >= y) {
        offer(x, -y);
        offer(y, -x);
        offer(x, y);
        offer(y, x);
        if (c < 0) c += 4 * y + 6;
        else c += 4 * (y - x) + 10, --x;
        ++y;
    }
    std::sort(lines.begin(), lines.end(), [](const DirectionalLine& a, const DirectionalLine& b) { return a.key < b.key; });
    for (DirectionalLine& line : lines) {
        line.count = 2 * R + 1;
        line.offsets.assign(size_t(line.count), 0);
        const OZO_BLine points(OZO_IntPoint{0, 0}, OZO_IntPoint{line.endColumn, line.endRow});
        for (int s = 1; s < points.count && s <= R; ++s) {
            const int64_t o = int64_t(points.y[size_t(s)]) * stride + points.x[size_t(s)];
            line.offsets[size_t(2 * s - 1)] = -o;
            line.offsets[size_t(2 * s)] = o;
        }
    }
    return lines;
}

// The line for key f: the nearest key, a tie taking the smaller; the vertical line (last) when f
// lies beyond every key or below the first.
inline int ChooseLine(const std::vector<DirectionalLine>& lines, double f) {
    size_t j = 0;
    while (j < lines.size() && !(lines[j].key > f)) ++j;
    if (j == lines.size() || j == 0) return int(lines.size()) - 1;
    const double g = lines[j].key, e = lines[j - 1].key;
    return f - e > g - f ? int(j) : int(j) - 1;
}

// The least-squares value at position 0 of the known entries 1 .. E - 1 of a line (entry e at
// position -(e + 1) / 2 for odd e, e / 2 for even e); an entry is known when its mark is below
// `known`. Returns the number of known entries.
template <class T>
int LineFitValue(const T* value, const int64_t* offsets, int entries, const uint8_t* mark, uint8_t known,
                 double& result) {
    if (entries <= 1) return 0;
    int n = 0;
    double sumV = 0, sumT = 0;
    double vs[2 * 256 + 8], ts[2 * 256 + 8];
    for (int e = 1; e < entries; ++e) {
        const int64_t o = offsets[e];
        if (mark[o] >= known) continue;
        const double t = e % 2 ? -double((e + 1) / 2) : double(e / 2);
        vs[n] = double(value[o]);
        ts[n] = t;
        sumV += vs[n];
        sumT += t;
        ++n;
    }
    if (n == 0) return 0;
    if (n == 1) {
        result = vs[0];
        return 1;
    }
    const double v = sumV / n, p = sumT / n;
    double sxy = 0, sxx = 0;
    for (int j = 0; j < n; ++j) {
        sxy += (vs[j] - v) * (ts[j] - p);
        sxx += (ts[j] - p) * (ts[j] - p);
    }
    result = v - sxy / sxx * p;
    return n;
}

// Fills the layers 1 .. L in order along their lines, then the pixels whose line held no known
// pixel by the weighted means of the window 2L + 1. The caller has made sure the margin L + 3 fits
// the image (2011 otherwise, before anything is written).
template <class T>
int InterpolateUnderMaskDirKernel(const T* source, int height, int width, const MaskLayers& layers, T* destination) {
    const int64_t n = int64_t(width) * height;
    const int L = layers.count;
    if (L == 0) {
        std::memcpy(destination, source, sizeof(T) * size_t(n));
        return 0;
    }
    // Every work plane before the destination is written: when one cannot be had, the destination
    // is as it was. The padded copies serve the last pass too (its margin L is narrower).
    const int margin = L + 3;
    MirroredPlane<T> values;
    MirroredPlane<uint8_t> marks;
    if (const int status = values.Fill(source, height, width, margin)) return status;
    if (const int status = marks.Fill(layers.index.get(), height, width, margin)) return status;
    const std::vector<DirectionalLine> lines = DirectionalLineSet((3 * L + 9) / 2, values.stride);

    // The line of every mask pixel, from its layer's contour; the layers' index bytes in a zero
    // frame stand for the layer planes.
    const int rmaxAll = L > 2 ? L : 2;
    const int64_t zw = int64_t(width) + 2 * rmaxAll;
    const int64_t zh = int64_t(height) + 2 * rmaxAll;
    const ImageMemory<uint8_t> framed = MakeImageMemory<uint8_t>(size_t(zw * zh));
    const ImageMemory<int32_t> lineOf = MakeImageMemory<int32_t>(size_t(layers.PixelCount()));
    const ImageMemory<uint8_t> flags = MakeImageMemory<uint8_t>(size_t(n), true);
    // Layer k's windows are those of radius 2 .. max(k, 2): one set, made for the deepest layer
    // that has any, serves them all.
    int deepest = 0;
    for (int k = 1; k <= L; ++k)
        if (2 * k + 1 <= width / 2 && 2 * k + 1 <= height / 2) deepest = k;
    const CoordWindowSet windows(deepest > 2 ? deepest : 2, zw);
    std::memcpy(destination, source, sizeof(T) * size_t(n));
    std::memset(framed.get(), 0, size_t(rmaxAll * zw));
    std::memset(framed.get() + (zh - rmaxAll) * zw, 0, size_t(rmaxAll * zw));
    ozo::ParallelRowsShared(height, 64, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            uint8_t* row = framed.get() + (y + rmaxAll) * zw;
            std::memset(row, 0, size_t(rmaxAll));
            std::memcpy(row + rmaxAll, layers.index.get() + y * width, size_t(width));
            std::memset(row + rmaxAll + width, 0, size_t(rmaxAll));
        }
    });
    // The contours of all layers in one loop: a pixel's slope reads only the layer bytes. Layers
    // whose window would not fit half the image keep the horizontal line.
    const int horizontal = ChooseLine(lines, 0.0);
    ozo::ParallelRowsShared(layers.PixelCount(), 256, [&](int64_t from, int64_t to) {
        for (int64_t j = from; j < to; ++j) {
            const int64_t i = layers.pixels[size_t(j)];
            const int k = layers.index[size_t(i)];
            const int a = 2 * k + 1;
            if (a > width / 2 || a > height / 2) {
                lineOf[size_t(j)] = int32_t(horizontal);
                continue;
            }
            const size_t radii = size_t((a > 5 ? a : 5) / 2 - 1);
            const double slope = ContourSlopeAt(framed.get() + (i / width + rmaxAll) * zw + i % width + rmaxAll,
                                                uint8_t(k), windows.data(), radii);
            lineOf[size_t(j)] = ChooseLine(lines, LineKeyOfSlope(slope));
        }
    });

    for (int k = 1; k <= L; ++k) {
        const int entries = 2 * k + 7;
        const int64_t first = layers.start[size_t(k)];
        const int64_t* list = layers.Layer(k);
        ozo::ParallelRowsShared(layers.LayerSize(k), 256, [&](int64_t from, int64_t to) {
            for (int64_t j = from; j < to; ++j) {
                const int64_t i = list[j];
                double v;
                const DirectionalLine& line = lines[size_t(lineOf[size_t(first + j)])];
                if (LineFitValue(values.At(i), line.offsets.data(), entries, marks.At(i), uint8_t(k), v) == 0) {
                    flags[size_t(i)] = 1;
                    continue;
                }
                const T t = LimitedValue<T>(v);
                destination[i] = t;
                values.Write(i, t);
            }
        });
    }
    if (std::find(flags.get(), flags.get() + n, uint8_t(1)) == flags.get() + n) return 0;
    return InterpolateLayerPass(destination, height, width, flags.get(), flags.get(), 2 * L + 1, destination, values,
                                marks);
}

}  // namespace OZOengine
