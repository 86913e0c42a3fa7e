#pragma once
// Per-pixel marks of the threshold workers: 1 where a pixel is selected, 0 elsewhere.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/parallel.h"

namespace OZOengine {

// The number as an integer pixel type compares with it: truncated toward zero to 64 bits
// (saturating, NaN as 0), then only the low 8, 16 or 32 bits kept. So 300 acts as 44 on bytes and
// -1 as 255. Float and double pixels compare with the number rounded to their type.
template <class T>
T ThresholdForm(double x) {
    if constexpr (std::is_floating_point_v<T>) {
        return T(x);
    } else {
        int64_t v = 0;
        if (x >= 9223372036854775807.0) {
            v = std::numeric_limits<int64_t>::max();
        } else if (x <= -9223372036854775808.0) {
            v = std::numeric_limits<int64_t>::min();
        } else if (x == x) {
            v = int64_t(x);
        }
        return T(uint64_t(v));
    }
}

// Runs body(first, last) over [0, n) in blocks of whole chunks, on every thread, each thread taking
// the next free block: the body must give each element alone.
template <class Body>
void ForChunks(int64_t n, Body&& body) {
    constexpr int64_t kChunk = 1 << 16;
    const int64_t chunks = (n + kChunk - 1) / kChunk;
    ozo::ParallelRowsShared(chunks, 4, [&](int64_t first, int64_t last) {
        body(first * kChunk, std::min(last * kChunk, n));
    });
}

namespace marks_detail {
// Loops of their own over pointers held in parameters: a byte store cannot alias a parameter, while
// it could alias a pointer read through a lambda's captures, which kept the loops off vectors.
template <class T>
void Above(const T* pixels, int64_t n, T level, uint8_t* dest) {
    for (int64_t i = 0; i < n; ++i) dest[i] = uint8_t(pixels[i] > level);
}
inline void And(const uint8_t* mark, int64_t n, uint8_t* dest) {
    for (int64_t i = 0; i < n; ++i) dest[i] = uint8_t(dest[i] & mark[i]);
}
}  // namespace marks_detail

// dest[i] = pixels[i] > level; a NaN pixel is never above.
template <class T>
void MarkAbove(const T* pixels, int64_t n, T level, uint8_t* dest) {
    ForChunks(n, [&](int64_t first, int64_t last) {
        marks_detail::Above(pixels + first, last - first, level, dest + first);
    });
}

// dest[i] &= mark[i].
inline void AndMarks(const uint8_t* mark, int64_t n, uint8_t* dest) {
    ForChunks(n, [&](int64_t first, int64_t last) { marks_detail::And(mark + first, last - first, dest + first); });
}

}  // namespace OZOengine
