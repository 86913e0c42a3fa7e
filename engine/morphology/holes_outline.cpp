#include "engine/morphology/holes_outline.h"

#include <functional>
#include <vector>

#include "platform/parallel.h"

namespace OZOengine {

namespace {

constexpr uint8_t kOpen = 1;       // background not reached (yet)
constexpr uint8_t kReached = 128;  // background reached from the frame

}  // namespace

void MarkFrameSeeds(uint8_t* marks, int rows, int64_t stride) {
    if (rows <= 0 || stride <= 0) return;
    auto edgeRow = [&](uint8_t* row) {
        for (int64_t x = 0; x < stride; ++x) row[x] = row[x] == kOpen ? kReached : 0;
    };
    edgeRow(marks);
    // One row is both the first and the last: marking it twice would turn its seeds back to 0.
    if (rows > 1) edgeRow(marks + int64_t(rows - 1) * stride);
    for (int y = 1; y < rows - 1; ++y) {
        uint8_t* row = marks + int64_t(y) * stride;
        if (row[0] == kOpen) row[0] = kReached;
        if (row[stride - 1] == kOpen) row[stride - 1] = kReached;
    }
}

namespace {

// The walk from the frame over the open background of a mask with its frame seeds marked. Frame
// pixels hold only 0 or 128, so a neighbour still open is an interior pixel and every pixel walked
// from is interior: no bounds test in the walk. The stack has room for every pixel it can take.
template <class Index>
void WalkFromFrame(uint8_t* marks, int height, int width, int connectivity, std::vector<Index>& stack) {
    const int64_t w = width;
    const int64_t offsets8[8] = {-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1};
    const int64_t offsets4[4] = {-w, -1, 1, w};
    const int64_t* offsets = connectivity == 4 ? offsets4 : offsets8;
    const int count = connectivity == 4 ? 4 : 8;
    auto touchesReached = [&](int64_t p) {
        for (int k = 0; k < count; ++k)
            if (marks[p + offsets[k]] == kReached) return true;
        return false;
    };
    auto seed = [&](int64_t p) {
        if (marks[p] == kOpen && touchesReached(p)) {
            marks[p] = kReached;
            stack.push_back(Index(p));
        }
    };
    // The interior pixels next to the frame.
    for (int64_t x = 1; x < w - 1; ++x) {
        seed(w + x);
        seed((height - 2) * w + x);
    }
    for (int64_t y = 2; y < height - 2; ++y) {
        seed(y * w + 1);
        seed(y * w + w - 2);
    }
    while (!stack.empty()) {
        const int64_t p = int64_t(stack.back());
        stack.pop_back();
        for (int k = 0; k < count; ++k) {
            const int64_t q = p + offsets[k];
            if (marks[q] == kOpen) {
                marks[q] = kReached;
                stack.push_back(Index(q));
            }
        }
    }
}

}  // namespace

// One depth-first walk from the frame seeds reaches exactly what the alternating raster passes
// reach, without repeating passes for each turn of a background path.
void FillHolesKernel(const uint8_t* source, uint8_t* destination, int height, int width, int connectivity,
                     const std::function<void(const uint8_t*, uint8_t*, int64_t)>& complement) {
    const int64_t n = int64_t(height) * width;
    const bool walk = height > 2 && width > 2;
    // Room for every background pixel is had before the destination is touched.
    std::vector<uint32_t> narrow;
    std::vector<int64_t> wide;
    if (walk) {
        int64_t background = 0;
        for (int64_t i = 0; i < n; ++i) background += source[i] == 0;
        if (n <= int64_t(UINT32_MAX)) narrow.reserve(size_t(background));
        else wide.reserve(size_t(background));
    }
    complement(source, destination, n);
    MarkFrameSeeds(destination, height, width);
    if (walk) {
        if (n <= int64_t(UINT32_MAX)) WalkFromFrame(destination, height, width, connectivity, narrow);
        else WalkFromFrame(destination, height, width, connectivity, wide);
    }
    // 128: background open to the frame; 0: the source's foreground; 1: a hole, now filled.
    ozo::ParallelRows(height, 64, [&](int64_t first, int64_t last) {
        for (int64_t i = first * width; i < last * width; ++i)
            destination[i] = destination[i] == kReached ? 0 : 1;
    });
}

int OutlineKernel(const uint8_t* source, int height, int width, uint8_t* destination) {
    const int64_t w = width;
    ozo::ParallelRows(height, 64, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            const uint8_t* row = source + y * w;
            const uint8_t* up = y > 0 ? row - w : nullptr;
            const uint8_t* down = y + 1 < height ? row + w : nullptr;
            uint8_t* out = destination + y * w;
            for (int64_t x = 0; x < w; ++x) {
                const bool inner = up && down && x > 0 && x + 1 < w &&
                                   (up[x] & down[x] & row[x - 1] & row[x + 1] & 1) != 0;
                out[x] = uint8_t(row[x] != 0 && !inner);
            }
        }
    });
    return 0;
}

}  // namespace OZOengine
