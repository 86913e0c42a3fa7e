#pragma once
// Moments of whole pixel arrays. Integer sums are exact and so may be split over threads; sums in
// double keep the array's order, so their rounding never depends on the thread count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/kernels/exact_sum.h"
#include "platform/parallel.h"

namespace OZOengine {

namespace statistics_detail {

constexpr int64_t kBlock = int64_t(1) << 18;

// f(first, last) over blocks of [0, n), each block's result kept apart, then added in block order.
// Exact when every block result and every running total is an integer below 2^53.
template <class F>
double SumOfBlocks(int64_t n, F&& f) {
    const int64_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<double> partial(size_t(blocks > 0 ? blocks : 0), 0.0);
    ozo::ParallelRows(blocks, 2, [&](int64_t first, int64_t last) {
        for (int64_t b = first; b < last; ++b) partial[size_t(b)] = f(b * kBlock, std::min(n, (b + 1) * kBlock));
    });
    double total = 0.0;
    for (double p : partial) total += p;
    return total;
}

}  // namespace statistics_detail

// ExactSum of an 8-, 16- or 32-bit array split over threads: every block sum is exact, so the
// result is the same on any number of threads.
template <class T>
double ParallelExactSum(const T* array, int64_t count) {
    return statistics_detail::SumOfBlocks(count, [&](int64_t first, int64_t last) {
        return ExactSum(array + first, last - first);
    });
}

// The sum in double in order over the count; below 1 the first element. With the second pass the
// mean m becomes m + sum(x - m) / count.
template <class T>
double MeanOfArray(const T* array, int64_t count, bool secondPass) {
    if (count < 1) return double(array[0]);
    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i) sum += double(array[i]);
    const double m = sum / double(count);
    if (!secondPass) return m;
    double residual = 0.0;
    for (int64_t i = 0; i < count; ++i) residual += double(array[i]) - m;
    return m + residual / double(count);
}

// Population variance sum(x^2) / n - m^2, the squares summed in double; m is ExactSum / n for the
// integer types and the one-pass MeanOfArray for float and double. Bytes' squares are summed exactly
// (and so over threads); wider squares in order.
template <class T>
double VarianceOfArray(const T* array, int64_t count) {
    double m = 0.0;
    double squares = 0.0;
    const double n = double(count);
    if constexpr (std::is_integral_v<T>) {
        m = ParallelExactSum(array, count) / n;
    } else {
        m = MeanOfArray(array, count, false);
    }
    if constexpr (sizeof(T) == 1) {
        squares = statistics_detail::SumOfBlocks(count, [&](int64_t first, int64_t last) {
            uint64_t s = 0;
            for (int64_t i = first; i < last; ++i) s += uint32_t(array[i]) * uint32_t(array[i]);
            return double(s);
        });
    } else {
        for (int64_t i = 0; i < count; ++i) {
            const double x = double(array[i]);
            squares += x * x;
        }
    }
    return squares / n - m * m;
}

// A deviation from a variance: its square root when above 0, else 0.
inline double DeviationOf(double variance) { return variance > 0 ? std::sqrt(variance) : 0.0; }

// 32-bit values summed in double and truncated to 32 bits; 4294967295 when not below it.
inline uint32_t SumOfUInts(const uint32_t* values, int64_t count) {
    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i) sum += double(values[i]);
    if (!(sum < 4294967295.0)) return 4294967295u;
    return uint32_t(sum);
}

// out[i] = first[i] / second[i] in float; the largest float where second[i] is 0.
inline void RatioOfPlanes(const float* first, const float* second, float* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        out[i] = second[i] == 0.0f ? std::numeric_limits<float>::max() : first[i] / second[i];
}

}  // namespace OZOengine
