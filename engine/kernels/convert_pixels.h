#pragma once
// Pixel-type conversions over element arrays: values are copied, clamped to the destination's range
// and truncated; no rescaling. Every double -> integer step is guarded so that no cast sees a NaN
// or an out-of-range value. Long arrays are shared among threads in index ranges; each element depends
// on its source element only, so one thread and many give the same bytes.
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/kernels/float_to_bytes.h"
#include "platform/parallel.h"

namespace OZOengine {

// Elements per thread below which a conversion stays on one thread.
constexpr int64_t kConvertChunk = int64_t(1) << 16;

// v as a D: integers clamped to D's maximum; floating values to integers with NaN -> 0, below 0 ->
// 0, above the maximum -> the maximum (so infinities give the bound on their side), else truncated;
// double -> float clamped to +-(largest float), a NaN staying NaN; to double exact.
template <class D, class S>
inline D ConvertValue(S v) {
    if constexpr (std::is_same_v<D, S>) {
        return v;
    } else if constexpr (std::is_integral_v<D> && std::is_integral_v<S>) {
        constexpr D hi = std::numeric_limits<D>::max();
        if constexpr (sizeof(S) > sizeof(D)) return v > S(hi) ? hi : D(v);
        else return D(v);
    } else if constexpr (std::is_integral_v<D>) {
        // Compared in double: the largest 32-bit value is not a float.
        constexpr double hi = double(std::numeric_limits<D>::max());
        const double x = double(v);
        if (!(x > 0.0)) return D(0);  // NaN, negatives and zeros
        if (x > hi) return std::numeric_limits<D>::max();
        return D(x);
    } else if constexpr (std::is_same_v<D, float> && std::is_same_v<S, double>) {
        constexpr double largest = double(std::numeric_limits<float>::max());
        if (v > largest) return std::numeric_limits<float>::max();
        if (v < -largest) return -std::numeric_limits<float>::max();
        return float(v);
    } else {
        return D(v);
    }
}

// out[i] = ConvertValue(in[i]) for i in [0, count). Arrays beyond the last-level cache (32 MB here)
// are written around the caches where a vector form can: the lines written are then not read first.
template <class D, class S>
void ConvertArray(const S* in, D* out, int64_t count) {
    const bool stream = count * int64_t(sizeof(S) + sizeof(D)) >= (int64_t(32) << 20);
    ozo::ParallelRowsShared(count, kConvertChunk, [&](int64_t first, int64_t last) {
        const S* __restrict src = in;
        D* __restrict dst = out;
        int64_t i = first;
        if constexpr (std::is_same_v<D, uint8_t> && std::is_same_v<S, float>)
            i += float_to_bytes::Run(src + first, dst + first, last - first, stream);
        for (; i < last; ++i) dst[i] = ConvertValue<D>(src[i]);
    });
}

// Zeros count doubles (a complex destination's imaginary plane).
inline void ZeroDoubles(double* out, int64_t count) {
    ozo::ParallelRowsShared(count, kConvertChunk, [&](int64_t first, int64_t last) {
        std::memset(out + first, 0, sizeof(double) * size_t(last - first));
    });
}

// Index of the first byte above 1 of a binary plane, or count when there is none.
inline int64_t FirstNonBinaryByte(const uint8_t* in, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        if (in[i] > 1) return i;
    return count;
}

// A binary plane as colour: 0 gives black, 1 white, in each of the three planes.
inline void BinaryToColourPlanes(const uint8_t* in, uint8_t* red, uint8_t* green, uint8_t* blue, int64_t count) {
    ozo::ParallelRowsShared(count, kConvertChunk, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const uint8_t v = uint8_t(0u - in[i]);  // 0 -> 0, 1 -> 255
            red[i] = v;
            green[i] = v;
            blue[i] = v;
        }
    });
}

// R + 256 G + 65536 B per pixel.
inline void ColourPlanesToPacked32(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint32_t* out,
                                   int64_t count) {
    ozo::ParallelRowsShared(count, kConvertChunk, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) out[i] = uint32_t(red[i]) | uint32_t(green[i]) << 8 | uint32_t(blue[i]) << 16;
    });
}

// The three planes of a grey colouring from a byte plane through a 256-entry table per plane.
inline void ColourPlanesFromTable(const uint8_t* in, const uint8_t* redTable, const uint8_t* greenTable,
                                  const uint8_t* blueTable, uint8_t* red, uint8_t* green, uint8_t* blue, int64_t count) {
    ozo::ParallelRowsShared(count, kConvertChunk, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            red[i] = redTable[in[i]];
            green[i] = greenTable[in[i]];
            blue[i] = blueTable[in[i]];
        }
    });
}

}  // namespace OZOengine
