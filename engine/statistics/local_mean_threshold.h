#pragma once
// Thresholds at the mean of a circular window around each pixel, within an interval around the
// pixel's own value. The window sums are those of the isotropic low pass.
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/kernels/isotropic_sums.h"
#include "platform/parallel.h"

namespace OZOengine {

// v truncated toward zero into 64 bits, clamped at the ends; not a number gives 0.
inline int64_t TruncateToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

// The interval around the centre value c: x >= 1 absolute (c - x, c + x), below 1 relative
// ((1 - x) c, (1 + x) c); both ends truncated.
struct CentreInterval {
    int64_t lo, hi;
};
inline CentreInterval IntervalAroundCentre(double c, double x) {
    if (x >= 1) return {TruncateToInt64(c - x), TruncateToInt64(c + x)};
    return {TruncateToInt64((1 - x) * c), TruncateToInt64((1 + x) * c)};
}

// 1 when the mean m stands as the mode asks against the centre's interval: 1 inside [lo, hi],
// 2 above hi, 3 below lo. Integer means compare as integers, real means with the integer ends.
template <class M>
inline uint8_t InRangeOfCentre(double centre, double x, M m, int mode) {
    const CentreInterval e = IntervalAroundCentre(centre, x);
    if constexpr (std::is_integral_v<M>) {
        const int64_t v = int64_t(m);
        if (mode == 1) return uint8_t(e.lo <= v && v <= e.hi);
        if (mode == 2) return uint8_t(v > e.hi);
        if (mode == 3) return uint8_t(v < e.lo);
    } else {
        const double lo = double(e.lo), hi = double(e.hi);
        if (mode == 1) return uint8_t(lo <= m && m <= hi);
        if (mode == 2) return uint8_t(m > hi);
        if (mode == 3) return uint8_t(m < lo);
    }
    return 0;
}

// Mode 0 writes the window mean (8-bit only; other types write nothing), modes 1 to 3 one byte
// per pixel from InRangeOfCentre. Window checks as WindowSumRows; nothing is written on failure.
// 8- and 16-bit means are the truncated integer mean of exact sums, the others double means.
template <class T>
int LocalMeanCompare(const T* source, int height, int width, uint8_t* destination, int b, double range, int mode) {
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (mode == 0) return IsoLowPassKernel(source, height, width, destination, b);
    }
    using S = WindowSumType<T>;
    const int64_t W = width;
    try {
        if constexpr (DiscSumsFit<T>(1)) {
            // 8/16-bit: exact 32-bit running sums, written straight into the destination once the
            // checks passed.
            if (mode != 0 && b > 1 && b <= width && b <= height && DiscSumsFit<T>(b)) {
                // The interval depends on the pixel's value only: one per value, had before any write.
                std::vector<CentreInterval> intervals(size_t(std::numeric_limits<T>::max()) + 1);
                for (size_t v = 0; v < intervals.size(); ++v) intervals[v] = IntervalAroundCentre(double(v), range);
                DiscSumRows(source, height, width, b, [&](int64_t y, const uint32_t* sums, int64_t K) {
                    const SumDivider divide{uint64_t(K), uint64_t(K) * std::numeric_limits<T>::max()};
                    const T* in = source + y * W;
                    uint8_t* out = destination + y * W;
                    for (int64_t x = 0; x < W; ++x) {
                        const int64_t m = divide.Fast() ? divide.Quick(sums[x]) : divide.Exact(sums[x]);
                        const CentreInterval& e = intervals[in[x]];
                        out[x] = uint8_t(mode == 1 ? e.lo <= m && m <= e.hi : mode == 2 ? m > e.hi : mode == 3 && m < e.lo);
                    }
                });
                return 0;
            }
        }
        std::vector<uint8_t> result;
        if (mode != 0 && b > 1 && b <= width && b <= height) result.resize(size_t(int64_t(height) * W));
        const int status = WindowSumRows(source, height, width, b, T(1), [&](int64_t y, const S* sums, int64_t K) {
            if (mode == 0) return;
            const T* in = source + y * W;
            uint8_t* out = result.data() + y * W;
            for (int64_t x = 0; x < W; ++x) {
                if constexpr (std::is_same_v<S, int64_t>) out[x] = InRangeOfCentre(double(in[x]), range, sums[x] / K, mode);
                else out[x] = InRangeOfCentre(double(in[x]), range, sums[x] / double(K), mode);
            }
        });
        if (status) return status;
        std::copy(result.begin(), result.end(), destination);
        return 0;
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
