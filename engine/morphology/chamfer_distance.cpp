#include "engine/morphology/chamfer_distance.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"

namespace OZOengine {

namespace {

// Guard cells around the framed plane: large enough never to win a minimum, small enough that
// adding a step cannot overflow.
constexpr int32_t kGuard = 0x7fff0000;
// Two guard rows and columns on every side let the knight's steps reach out without a test.
constexpr int64_t kGuardWidth = 2;

}  // namespace

int ChamferDistanceKernel(const uint8_t* pixels, int height, int width, int32_t* distances, bool frameBackground,
                          int64_t* largest) {
    const int64_t fw = int64_t(width) + 2, fh = int64_t(height) + 2;
    const int64_t stride = fw + 2 * kGuardWidth;
    std::vector<int32_t> work, scratch;
    try {
        work.assign(size_t(stride * (fh + 2 * kGuardWidth)), kGuard);
        scratch.resize(size_t(fw));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
    // Element (x, y) of the framed plane, x and y from 0.
    auto row = [&](int64_t y) { return work.data() + (y + kGuardWidth) * stride + kGuardWidth; };
    const int32_t frame = frameBackground ? 0 : 1;
    for (int64_t y = 0; y < fh; ++y) {
        int32_t* r = row(y);
        if (y == 0 || y == fh - 1) {
            std::fill(r, r + fw, frame);
            continue;
        }
        r[0] = r[fw - 1] = frame;
        const uint8_t* in = pixels + (y - 1) * width;
        for (int64_t x = 0; x < width; ++x) r[x + 1] = in[x] ? 1 : 0;
    }

    // Forward: the steps from above need no order and run as plain loops; the step from the left is
    // a running minimum along the row.
    int32_t* t = scratch.data();
    for (int64_t y = 0; y < fh; ++y) {
        int32_t* r = row(y);
        const int32_t* u = r - stride;
        const int32_t* u2 = r - 2 * stride;
        for (int64_t x = 0; x < fw; ++x) {
            int32_t m = u[x] + 5;
            m = std::min(m, std::min(u[x - 1], u[x + 1]) + 7);
            m = std::min(m, std::min(std::min(u[x - 2], u[x + 2]), std::min(u2[x - 1], u2[x + 1])) + 11);
            t[x] = m;
        }
        int64_t x = 0;
        if (y == 0) {
            r[0] = r[0] > 0 ? kChamferUnbounded : 0;
            x = 1;
        }
        for (; x < fw; ++x)
            if (r[x] > 0) r[x] = std::min(t[x], r[x - 1] + 5);
    }
    // Backward, the mirror image, each element also keeping its own value.
    int64_t most = 0;
    for (int64_t y = fh - 1; y >= 0; --y) {
        int32_t* r = row(y);
        const int32_t* d = r + stride;
        const int32_t* d2 = r + 2 * stride;
        for (int64_t x = 0; x < fw; ++x) {
            int32_t m = d[x] + 5;
            m = std::min(m, std::min(d[x - 1], d[x + 1]) + 7);
            m = std::min(m, std::min(std::min(d[x - 2], d[x + 2]), std::min(d2[x - 1], d2[x + 1])) + 11);
            t[x] = std::min(m, r[x]);
        }
        int32_t rowMost = 0;
        for (int64_t x = fw - 1; x >= 0; --x) {
            if (r[x] > 0) r[x] = std::min(t[x], r[x + 1] + 5);
            rowMost = std::max(rowMost, r[x]);
        }
        most = std::max<int64_t>(most, rowMost);
    }
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(distances + y * width, row(y + 1) + 1, sizeof(int32_t) * size_t(width));
    *largest = most;
    return 0;
}

}  // namespace OZOengine
