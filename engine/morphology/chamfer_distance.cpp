#include "engine/morphology/chamfer_distance.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/morphology/chamfer_scan.h"

namespace OZOengine {

namespace {

// Stands for a position that takes no part in a minimum: large enough never to win one, small
// enough that adding a step cannot overflow.
constexpr int32_t kOut = 0x7fff0000;

// The chamfer distance of a displacement: knight's and diagonal steps, then edge steps.
int64_t ChamferMetric(int64_t dx, int64_t dy) {
    const int64_t a = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy), b = std::min(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    return a >= 2 * b ? 11 * b + 5 * (a - 2 * b) : 11 * (a - b) + 7 * (2 * b - a);
}

// One row with two guard cells on either side: the frame's value next to the image, kOut beyond.
struct GuardedRow {
    std::vector<int32_t> cells;
    int32_t* at = nullptr;  // at[0] is column 0

    void Reset(int width, int32_t inner, int32_t frame) {
        std::fill(cells.begin(), cells.end(), inner);
        at = cells.data() + 2;
        at[-2] = at[width + 1] = kOut;
        at[-1] = at[width] = frame;
    }
    void Load(const int32_t* row, int width, int32_t frame) {
        at = cells.data() + 2;
        std::memcpy(at, row, sizeof(int32_t) * size_t(width));
        at[-2] = at[width + 1] = kOut;
        at[-1] = at[width] = frame;
    }
};

// The steps from the two rows on one side: edge 5, diagonals 7, knight's steps 11.
inline int32_t FromRows(const int32_t* near, const int32_t* far, int64_t x) {
    int32_t m = near[x] + 5;
    m = std::min(m, std::min(near[x - 1], near[x + 1]) + 7);
    return std::min(m, std::min(std::min(near[x - 2], near[x + 2]), std::min(far[x - 1], far[x + 1])) + 11);
}

}  // namespace

// The passes run on the image itself: paths between two pixels never need to leave the rectangle
// they span, so the frame counts only as background next to the image (flag true) or not at all
// (flag false); the frame's own distances, which the largest distance includes, follow from the
// image's next to it.
int ChamferDistanceKernel(const uint8_t* pixels, int height, int width, int32_t* distances, bool frameBackground,
                          int64_t* largest) {
    const int64_t w = width, h = height;
    GuardedRow rows[3];
    std::vector<int32_t> scratch;
    try {
        for (GuardedRow& r : rows) r.cells.resize(size_t(w + 4));
        scratch.resize(size_t(w > 0 ? w : 1));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
    const int32_t frame = frameBackground ? 0 : kOut;
    int64_t background = 0;
    for (int64_t i = 0; i < w * h; ++i) {
        distances[i] = pixels[i] ? 1 : 0;
        background += pixels[i] ? 0 : 1;
    }
    if (!frameBackground && background == 0) {
        // Nothing bounds the distances: they count from the frame's first corner, unbounded.
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) distances[y * w + x] = kChamferUnbounded + int32_t(ChamferMetric(x + 1, y + 1));
        *largest = int64_t(kChamferUnbounded) + ChamferMetric(w + 1, h + 1);
        return 0;
    }
    int32_t* t = scratch.data();
    // Forward: the steps from above need no order; the step from the left is a running minimum, which
    // a background pixel's 0 resets.
    GuardedRow* far = &rows[0];
    GuardedRow* near = &rows[1];
    far->Reset(width, kOut, kOut);
    near->Reset(width, frame, kOut);
    for (int64_t y = 0; y < h; ++y) {
        int32_t* r = distances + y * w;
        // A background pixel's 0 wins its own minimum, so the scan runs through it unbroken.
        const int32_t* n = near->at;
        const int32_t* f = far->at;
        for (int64_t x = 0; x < w; ++x) {
            const int32_t v = FromRows(n, f, x);
            t[x] = r[x] > 0 ? v : 0;
        }
        chamfer_scan::FromLeft(t, r, w, frame);
        std::swap(far, near);
        near->Load(r, width, frame);
    }
    // Backward, the mirror image, each pixel also keeping its own value.
    far->Reset(width, kOut, kOut);
    near->Reset(width, frame, kOut);
    int64_t most = 0;
    for (int64_t y = h - 1; y >= 0; --y) {
        int32_t* r = distances + y * w;
        const int32_t* n = near->at;
        const int32_t* f = far->at;
        for (int64_t x = 0; x < w; ++x) t[x] = std::min(FromRows(n, f, x), r[x]);
        most = std::max<int64_t>(most, chamfer_scan::FromRight(t, r, w, frame, 0));
        std::swap(far, near);
        near->Load(r, width, frame);
    }
    if (!frameBackground) {
        // A frame cell's distance is the least over the image pixels one step from it.
        auto at = [&](int64_t x, int64_t y) -> int64_t {
            return x < 0 || y < 0 || x >= w || y >= h ? int64_t(kOut) * 4 : int64_t(distances[y * w + x]);
        };
        auto frameCell = [&](int64_t x, int64_t y) {
            int64_t d = int64_t(kOut) * 4;
            for (int64_t dy = -2; dy <= 2; ++dy)
                for (int64_t dx = -2; dx <= 2; ++dx) {
                    const int64_t step = (dx == 0) + (dy == 0) == 1 && (dx * dx + dy * dy == 1) ? 5
                                         : dx * dx + dy * dy == 2                              ? 7
                                         : dx * dx + dy * dy == 5                              ? 11
                                                                                               : 0;
                    if (step) d = std::min(d, at(x + dx, y + dy) + step);
                }
            most = std::max(most, d);
        };
        for (int64_t x = -1; x <= w; ++x) {
            frameCell(x, -1);
            frameCell(x, h);
        }
        for (int64_t y = 0; y < h; ++y) {
            frameCell(-1, y);
            frameCell(w, y);
        }
    }
    *largest = most;
    return 0;
}

}  // namespace OZOengine
