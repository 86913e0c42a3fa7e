/*
 * Rasterises a line between two integer points by integer error steps. The constructor sizes the
 * coordinate arrays, then Rasterize fills them and sets the count that the copy methods rely on.
 * Equal end points leave the count 0 and the arrays null, so copying writes nothing.
 */
#include "engine/kernels/bline.h"

#include <algorithm>
#include <cstdlib>

namespace OZOengine {

OZO_BLine::OZO_BLine(OZO_IntPoint startPoint, OZO_IntPoint endPoint) : start(startPoint), end(endPoint) {
    if (start.x == end.x && start.y == end.y) return;
    // An upper bound, widened to 64 bits before subtracting: (0,0) to (5,2) gets 8 elements for 6
    // points.
    const int64_t n = std::llabs(int64_t(end.x) - start.x) + std::llabs(int64_t(end.y) - start.y) + 1;
    x = std::make_unique<int32_t[]>(size_t(n));
    y = std::make_unique<int32_t[]>(size_t(n));
    Rasterize(start.x, start.y, end.x, end.y);
}

int OZO_BLine::Rasterize(int x0, int y0, int x1, int y1) {
    const int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int32_t px = x0, py = y0;
    if (dx < dy) {
        int64_t error = 2 * dx - dy;
        for (int64_t i = 0; i <= dy; ++i) {
            x[size_t(i)] = px;
            y[size_t(i)] = py;
            py += sy;
            if (error >= 1) {
                px += sx;
                error += 2 * dx - 2 * dy;
            } else {
                error += 2 * dx;
            }
        }
    } else {
        // The longer axis steps each time, the shorter once the error reaches 1. From (0,0) to
        // (5,2) the error starts at -1 and y runs 0, 0, 1, 1, 2, 2.
        int64_t error = 2 * dy - dx;
        for (int64_t i = 0; i <= dx; ++i) {
            x[size_t(i)] = px;
            y[size_t(i)] = py;
            if (error >= 1) {
                py += sy;
                error += 2 * dy - 2 * dx;
            } else {
                error += 2 * dy;
            }
            px += sx;
        }
    }
    count = int32_t(std::max(dx, dy) + 1);
    return count;
}

void OZO_BLine::CopyX(int32_t* array) const { std::copy(x.get(), x.get() + count, array); }
void OZO_BLine::CopyY(int32_t* array) const { std::copy(y.get(), y.get() + count, array); }

}  // namespace OZOengine
