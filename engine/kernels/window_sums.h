#pragma once
// Window offset lists and window sums over them. Pure functions: no lock, no state; filters call
// them from inside parallel loops.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace OZOengine {

// For each mask cell (r, c) holding exactly 1, in row order, the offset of the point-reflected cell:
// (columns / 2 - c) + stride * (rows / 2 - r). Read relative to a kernel's reference cell, the
// offset list walks the kernel backwards, which turns a correlation over the mask into a
// convolution. Returns how many offsets it wrote.
inline int ReflectedWindowOffsets(const uint8_t* mask, int rows, int columns, int64_t* offsets, int64_t stride) {
    int count = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (mask[int64_t(r) * columns + c] == 1)
                offsets[count++] = int64_t(columns / 2 - c) + stride * int64_t(rows / 2 - r);
    return count;
}

// The type a window sum of T is carried in: 8- and 16-bit values sum exactly in 64 bits (a window
// of 32768 cells of 65535 already leaves an int); 32-bit, float and double values sum in double.
template <class T>
using WindowSumType = std::conditional_t<std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>, int64_t, double>;

// weight times the sum of base[offsets[k]] for k = 0 .. count - 1, added in list order.
template <class T>
WindowSumType<T> SumAtOffsets(const T* base, const int64_t* offsets, int count, T weight) {
    using S = WindowSumType<T>;
    S sum = 0;
    for (int k = 0; k < count; ++k) sum += S(base[offsets[k]]);
    return S(weight) * sum;
}

// A double sum stored in pixel type T: integers truncated toward zero to 64 bits and kept in their
// low bits (-1 gives the largest value), float rounded, double unchanged. A sum beyond the 64-bit
// range saturates there first and a NaN gives 0, rather than leaving the conversion undefined.
template <class T>
inline T StoreSum(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return T(v);
    } else {
        int64_t i;
        if (v >= 9223372036854775808.0) i = std::numeric_limits<int64_t>::max();
        else if (v < -9223372036854775808.0) i = std::numeric_limits<int64_t>::min();
        else if (v == v) i = int64_t(v);
        else i = 0;
        return T(uint64_t(i));
    }
}

}  // namespace OZOengine
