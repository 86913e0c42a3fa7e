#pragma once
// Segmentation along the lines of a binary image: the lines thinned to one pixel, the regions
// between them 4-connected segments painted with their mean, each line pixel with the mean of its
// largest neighbouring segment.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/morphology/skeleton.h"
#include "engine/statistics/label_components.h"
#include "platform/parallel.h"

namespace OZOengine {

// 0, 410 (thinned lines), 422 (labels, also thrown by the labelling) or a code of the thinning.
// With no segment at all the destination is left unwritten.
template <class T>
int SkeletonSegment(const T* source, int height, int width, const uint8_t* lines, T* destination) {
    const int64_t n = int64_t(height) * width;
    std::vector<uint8_t> open;
    try {
        open.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
    if (const int status = ThinToSkeleton(lines, height, width, open.data())) return status;
    for (uint8_t& v : open) v ^= 1;
    std::vector<uint32_t> labels;
    std::vector<uint64_t> counts;
    std::vector<double> means;
    uint32_t segments = 0;
    try {
        labels.resize(size_t(n));
        // 4-connected, so a one-pixel 8-connected line keeps the segments on its two sides apart.
        segments = LabelComponents(open.data(), height, width, labels.data(), 1);
        if (segments == 0) return 0;
        counts.assign(size_t(segments) + 1, 0);
        means.assign(size_t(segments) + 1, 0.0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_32BIT;
    }
    // One serial sum per segment in raster order: the same means on any number of threads.
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t label = labels[size_t(i)];
        if (label == 0) continue;
        ++counts[label];
        means[label] += double(source[i]);
    }
    for (size_t label = 1; label < means.size(); ++label)
        if (counts[label] != 0) means[label] /= double(counts[label]);
    const int64_t w = width;
    ozo::ParallelRows(height, 32, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
            for (int64_t x = 0; x < w; ++x) {
                const int64_t i = y * w + x;
                const uint32_t label = labels[size_t(i)];
                if (label != 0) {
                    destination[i] = T(means[label]);
                    continue;
                }
                // Up-left, up, up-right, right, down-right, down, down-left, left; a tie goes to
                // the earlier neighbour.
                static constexpr int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
                static constexpr int dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
                uint32_t best = 0;
                for (int k = 0; k < 8; ++k) {
                    const int64_t nx = x + dx[k], ny = y + dy[k];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= height) continue;
                    const uint32_t other = labels[size_t(ny * w + nx)];
                    if (other != 0 && (best == 0 || counts[other] > counts[best])) best = other;
                }
                destination[i] = best ? T(means[best]) : T(0);
            }
        }
    });
    return 0;
}

}  // namespace OZOengine
