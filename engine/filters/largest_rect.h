#pragma once
// A large rectangle of foreground (non-zero) elements in a byte mask, grown row by row from the
// longest run. Pure function: no lock, no state.
#include <cstdint>
#include <vector>

#include "engine/core/image_types.h"

namespace OZOengine {

// Each row's longest run (leftmost of equals) seeds the topmost longest; the rectangle then grows
// down, then up, over the recorded runs while the gain (rows still to come times the new width,
// less the columns given up by the rows taken) is not negative. Rows without foreground do not stop
// the growth. Inclusive (left, top, right, bottom); all 0 when the mask has no foreground.
inline IntRect LargestRectInMaskKernel(const uint8_t* mask, int height, int width) {
    struct Run {
        int row, first, last;
    };
    std::vector<Run> runs;
    runs.reserve(size_t(height > 0 ? height : 0));
    for (int r = 0; r < height; ++r) {
        const uint8_t* row = mask + int64_t(r) * width;
        bool have = false;
        Run best{r, 0, 0};
        for (int c = 0; c < width;) {
            if (!row[c]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < width && row[c]) ++c;
            if (!have || c - 1 - first > best.last - best.first) best = {r, first, c - 1};
            have = true;
        }
        if (have) runs.push_back(best);
    }
    if (runs.empty()) return IntRect{};
    size_t seed = 0;
    for (size_t i = 1; i < runs.size(); ++i)
        if (runs[i].last - runs[i].first > runs[seed].last - runs[seed].first) seed = i;
    int left = runs[seed].first, right = runs[seed].last, top = runs[seed].row, bottom = top;
    int32_t n = 1;
    // The gain in signed 32-bit, as the growth rule weighs it.
    auto gain = [&](const Run& p, int32_t reach, int& newLeft, int& newRight) {
        const int32_t lossLeft = p.first > left ? p.first - left : 0;
        const int32_t lossRight = p.last < right ? right - p.last : 0;
        newLeft = p.first > left ? p.first : left;
        newRight = p.last < right ? p.last : right;
        return int32_t(uint32_t(reach) * uint32_t(newRight - newLeft) - uint32_t(n) * uint32_t(lossLeft) -
                       uint32_t(n) * uint32_t(lossRight));
    };
    const int lastRow = runs.back().row, firstRow = runs.front().row;
    for (size_t i = seed + 1; i < runs.size(); ++i) {
        int newLeft, newRight;
        if (gain(runs[i], lastRow - runs[i].row, newLeft, newRight) < 0) break;
        bottom = runs[i].row, left = newLeft, right = newRight, ++n;
    }
    for (size_t i = seed; i-- > 0;) {
        int newLeft, newRight;
        if (gain(runs[i], runs[i].row - firstRow, newLeft, newRight) < 0) break;
        top = runs[i].row, left = newLeft, right = newRight, ++n;
    }
    return IntRect{left, top, right, bottom};
}

}  // namespace OZOengine
