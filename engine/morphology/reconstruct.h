#pragma once
// Reconstruction by dilation of a marker under a mask, 8-connected: grey (raster passes, then a
// last-in-first-out list of the pixels that can still spread) and binary (a pure work list).
// Images are row by row, stride = width; the output is written only on success.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/work_list.h"
#include "engine/kernels/blocks.h"

namespace OZOengine {

namespace reconstruct_detail {

// Entries taken from the front of the work list are dropped once there are this many and they
// are half of it.
constexpr size_t kCompactAt = size_t(1) << 16;

// Neighbours up-left, up, up-right, left (the raster predecessors), then right, down-left, down,
// down-right (the successors).
inline std::array<int64_t, 8> Neighbours(int64_t stride) {
    return {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
}

// The source inside a frame one pixel wide; 0 or a code of the copy routine. Throws std::bad_alloc.
template <class T>
int FramedCopy(const T* source, int height, int width, T frame, std::vector<T>& framed) {
    const int64_t stride = int64_t(width) + 2;
    framed.assign(size_t((int64_t(height) + 2) * stride), frame);
    return CopyBlock(source, height, width, 0, 0, height, width, framed.data(), height + 2, width + 2, 1, 1);
}

// The mask and the marker framed; 0, a code of the copy routine, or ST_NO_MEMORY_BYTES.
template <class T>
int FramedPair(const T* mask, const T* marker, int height, int width, std::vector<T>& g, std::vector<T>& f) {
    try {
        const int status = FramedCopy(mask, height, width, T(0), g);
        return status != 0 ? status : FramedCopy(marker, height, width, T(0), f);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTES;
    }
}

}  // namespace reconstruct_detail

// Grey reconstruction: two raster passes, then a work list of the pixels that can still spread.
// Both copies have a frame of 0. The raster passes take it into their maxima, so on signed data
// a border pixel below 0 rises to min(0, mask); the frame itself never changes, as its marker
// equals its mask.
// 0, 410 (copies), 444 (work list), 415 (a longer work list), or a code of the copy routine.
template <class T>
int ReconstructKernel(const T* mask, int height, int width, const T* marker, T* output) {
    using namespace reconstruct_detail;
    std::vector<T> g, f;
    if (const int status = FramedPair(mask, marker, height, width, g, f)) return status;
    const int64_t stride = int64_t(width) + 2;
    const std::array<int64_t, 8> nb = Neighbours(stride);
    WorkList<int64_t> list;
    try {
        list.reserve(size_t(std::max<int64_t>(1024, (int64_t(height) + int64_t(width)) * 4)));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_RECONSTRUCTION;
    }
    T* m = f.data();
    const T* k = g.data();
    for (int y = 1; y <= height; ++y) {
        for (int64_t p = y * stride + 1; p <= y * stride + width; ++p) {
            T v = m[p];
            v = std::max(v, m[p + nb[0]]);
            v = std::max(v, m[p + nb[1]]);
            v = std::max(v, m[p + nb[2]]);
            v = std::max(v, m[p + nb[3]]);
            m[p] = std::min(v, k[p]);
        }
    }
    try {
        for (int y = height; y >= 1; --y) {
            for (int64_t p = y * stride + width; p >= y * stride + 1; --p) {
                T v = m[p];
                v = std::max(v, m[p + nb[4]]);
                v = std::max(v, m[p + nb[5]]);
                v = std::max(v, m[p + nb[6]]);
                v = std::max(v, m[p + nb[7]]);
                v = std::min(v, k[p]);
                m[p] = v;
                for (int i = 4; i < 8; ++i) {
                    const int64_t q = p + nb[size_t(i)];
                    if (m[q] < v && m[q] < k[q]) {
                        list.push_back(p);
                        break;
                    }
                }
            }
        }
        // First in, first out: the result does not depend on the order, but taken last-in-first-out
        // a pixel of continuous (float) data is raised again and again by ever higher fronts.
        for (size_t head = 0; head < list.size(); ++head) {
            if (head >= kCompactAt && 2 * head >= list.size()) {
                list.drop_front(head);
                head = 0;
            }
            const int64_t p = list[head];
            const T v = m[p];
            for (int64_t offset : nb) {
                const int64_t q = p + offset;
                if (m[q] < v && m[q] != k[q]) {
                    m[q] = std::min(v, k[q]);
                    list.push_back(q);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_BYTE_POINTERS;
    }
    return ExtractSubImage(f.data(), height + 2, width + 2, 1, 1, output, height, width);
}

// Binary reconstruction: the marker with every 8-connected mask component it touches or overlaps;
// marker pixels outside the mask stay 1. 0, 410, 444 or a code of the copy routine.
inline int ReconstructBinaryKernel(const uint8_t* mask, int height, int width, const uint8_t* marker,
                                   uint8_t* output) {
    using namespace reconstruct_detail;
    std::vector<uint8_t> g, f;
    if (const int status = FramedPair(mask, marker, height, width, g, f)) return status;
    const int64_t stride = int64_t(width) + 2;
    const std::array<int64_t, 8> nb = Neighbours(stride);
    uint8_t* m = f.data();
    const uint8_t* k = g.data();
    try {
        WorkList<int64_t> list;
        for (int y = 1; y <= height; ++y) {
            for (int64_t p = y * stride + 1; p <= y * stride + width; ++p) {
                if (!m[p]) continue;
                for (int64_t offset : nb) {
                    if (m[p + offset] == 0) {
                        list.push_back(p);
                        break;
                    }
                }
            }
        }
        while (!list.empty()) {
            const int64_t p = list.back();
            list.pop_back();
            for (int64_t offset : nb) {
                const int64_t q = p + offset;
                if (k[q] != 0 && m[q] == 0) {
                    m[q] = 1;
                    list.push_back(q);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY_RECONSTRUCTION;
    }
    return ExtractSubImage(f.data(), height + 2, width + 2, 1, 1, output, height, width);
}

}  // namespace OZOengine
