#pragma once
// Binary images of square grains split by 1-pixel boundary lines and cut by the image border, with
// what the grain-size counts must give worked out from the geometry alone (no erosion, no labeller),
// and a count of intercepts along the same random test lines.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/image.h"
#include "engine/kernels/bline.h"
#include "tests/support/images.h"
#include "viewer/image_view_app.h"

namespace ozotest {

// Boundary lines at offset, offset + period, ... in both directions.
struct GrainGrid {
    int width;
    int height;
    int period;
    int offset;

    bool IsLine(int v) const { return v >= offset && (v - offset) % period == 0; }

    std::unique_ptr<OZOengine::OZO_Image> Image() const {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = !IsLine(x) && !IsLine(y);
        return MakeImage<uint8_t>(OZOengine::IMG_BINARY, width, height, pixels);
    }

    // A run of grain pixels between lines along one axis of the given size, and where the 3 x 3
    // erosion (border pixels repeated) leaves it: the border side keeps its extent, a line side
    // loses one pixel.
    struct Run {
        int first, last;           // extent before erosion
        int keptFirst, keptLast;   // after erosion; keptFirst > keptLast when nothing is left
        bool AtBorder(int size) const { return first == 0 || last == size - 1; }
        bool Kept() const { return keptFirst <= keptLast; }
    };
    std::vector<Run> Runs(int size) const {
        std::vector<Run> runs;
        int start = 0;
        for (int v = 0; v <= size; ++v) {
            if (v < size && !IsLine(v)) continue;
            if (v > start) {
                Run r{start, v - 1, start == 0 ? 0 : start + 1, v == size ? v - 1 : v - 2};
                runs.push_back(r);
            }
            start = v + 1;
        }
        return runs;
    }

    // Objects of the eroded image, those off the border, and their pixels.
    struct Counts {
        int all = 0;
        int fullyVisible = 0;
        uint64_t fullyVisibleArea = 0;
    };
    Counts Expected() const {
        Counts c;
        for (const Run& rx : Runs(width))
            for (const Run& ry : Runs(height)) {
                if (!rx.Kept() || !ry.Kept()) continue;
                ++c.all;
                if (rx.AtBorder(width) || ry.AtBorder(height)) continue;
                ++c.fullyVisible;
                c.fullyVisibleArea += uint64_t(rx.keptLast - rx.keptFirst + 1) * uint64_t(ry.keptLast - ry.keptFirst + 1);
            }
        return c;
    }

    // The label class of a pixel after the erosion and the frame: -1 for the border object, 0 for
    // boundary, else one number per fully visible grain.
    int ClassAt(int x, int y) const {
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return -1;
        const std::vector<Run> rx = Runs(width), ry = Runs(height);
        for (size_t i = 0; i < rx.size(); ++i) {
            if (x < rx[i].keptFirst || x > rx[i].keptLast) continue;
            for (size_t j = 0; j < ry.size(); ++j) {
                if (y < ry[j].keptFirst || y > ry[j].keptLast) continue;
                if (rx[i].AtBorder(width) || ry[j].AtBorder(height)) return -1;
                return int(1 + j * rx.size() + i);
            }
        }
        return 0;
    }
};

// The test lines of a run with the generator seeded, and their intercepts counted over ClassAt.
struct InterceptCount {
    int lines = 0;
    int intercepts = 0;
    double length = 0;
};

inline InterceptCount CountAlongTestLines(const GrainGrid& grid, uint32_t seed) {
    ViewerRandom generator(seed);
    auto r = [&] { return double(generator.Next()) / 32767.0; };
    InterceptCount out;
    std::vector<double> angles;
    int rejections = 0;
    auto tryLine = [&](int x0, int y0, int x1, int y1) {
        ++rejections;
        // The direction folded into (-pi/2, pi/2].
        double a = (x0 == x1 && y0 == y1) ? 0.0 : std::atan2(double(y1 - y0), double(x1 - x0));
        if (a <= -std::numbers::pi / 2) a += std::numbers::pi;
        if (a > std::numbers::pi / 2) a -= std::numbers::pi;
        for (double f : angles)
            if (std::abs(f - a) < std::numbers::pi / 12) return false;
        angles.push_back(a);
        rejections = 0;
        ++out.lines;
        const OZOengine::OZO_BLine line({x0, y0}, {x1, y1});
        std::vector<int> classes;
        for (int p = 0; p < line.count; ++p) classes.push_back(grid.ClassAt(line.x[size_t(p)], line.y[size_t(p)]));
        // The part off the border object: from the first such point to the last.
        int first = -1, last = -1;
        for (int p = 0; p < int(classes.size()); ++p)
            if (classes[size_t(p)] != -1) {
                if (first < 0 && p + 1 < int(classes.size())) first = p;
                last = p;
            }
        if (first >= 0) {
            out.length += std::hypot(double(line.x[size_t(last)] - line.x[size_t(first)]),
                                     double(line.y[size_t(last)] - line.y[size_t(first)]));
            // Each boundary entered after a grain counts, plus the first grain; a boundary left
            // into the same grain or the border object does not end the crossing.
            int grain = 0, count = 0;
            bool crossing = false;
            for (int p = first; p < last; ++p) {
                const int c = classes[size_t(p)];
                if (grain == 0) {
                    if (c > 0) grain = c, count = 1;
                } else if (c == 0 && !crossing) {
                    ++count;
                    crossing = true;
                } else if (c > 0 && c != grain) {
                    grain = c;
                    crossing = false;
                }
            }
            out.intercepts += count;
        }
        return out.intercepts > 75;
    };
    const int w = grid.width, h = grid.height;
    while (rejections < 10000) {
        const double r1 = r(), r2 = r(), r3 = r(), r4 = r();
        (void)r2, (void)r4;
        if (tryLine(int(r1 * (w - 1)), 0, int(r3 * (w - 1)), h - 1)) break;
        const double r5 = r(), r6 = r(), r7 = r(), r8 = r();
        (void)r5, (void)r7;
        if (tryLine(0, int(r6 * (h - 1)), w - 1, int(r8 * (h - 1)))) break;
        if (out.lines >= 11) break;
    }
    return out;
}

}  // namespace ozotest
