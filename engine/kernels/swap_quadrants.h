#pragma once
#include <cstdint>
#include <utility>

#include "engine/core/status_codes.h"

namespace OZOengine {

// Moves the element at (r, c) of a rows x columns array to (r + rows/2, (c + columns/2) mod
// columns), rows taken modulo rows: the four quadrants swap diagonally and the element at
// (rows/2, columns/2) lands at (0, 0). Odd sizes give 1606 with nothing written. The output may be
// the input itself.
template <class T>
int SwapQuadrants(const T* in, int rows, int columns, T* out) {
    if (rows % 2 != 0 || columns % 2 != 0) return ST_DIMENSIONS_NOT_EVEN;
    const int64_t halfRows = rows / 2;
    const int64_t halfColumns = columns / 2;
    const int64_t stride = columns;
    for (int64_t r = 0; r < halfRows; ++r) {
        const T* upper = in + r * stride;
        const T* lower = in + (r + halfRows) * stride;
        T* upperOut = out + r * stride;
        T* lowerOut = out + (r + halfRows) * stride;
        for (int64_t c = 0; c < halfColumns; ++c) {
            const int64_t d = c + halfColumns;
            // (r, c) <-> (r + R/2, c + C/2) and (r, c + C/2) <-> (r + R/2, c).
            const T a = upper[c], b = lower[d], e = upper[d], f = lower[c];
            upperOut[c] = b;
            lowerOut[d] = a;
            upperOut[d] = f;
            lowerOut[c] = e;
        }
    }
    return 0;
}

}  // namespace OZOengine
