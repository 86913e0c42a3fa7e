#pragma once
// Binomial smoothing of odd size s (3 to 25): row s - 1 of Pascal's triangle over 2^(s - 1), along
// the rows and then down the columns. Integer planes sum exactly and round down after each pass;
// float and double planes use the separable double convolution.
#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OZO_BINOMIAL_AVX2 1
#endif

#include "engine/core/simd_level.h"
#include "engine/core/status_codes.h"
#include "engine/kernels/separable_1d.h"
#include "platform/parallel.h"

namespace OZOengine {

// Row `order` of Pascal's triangle into out[0 .. order]; a negative order writes nothing.
inline void BinomialCoefficients(int order, int* out) {
    if (order < 0) return;
    std::vector<int> row(size_t(order) + 1, 0);
    row[0] = 1;
    for (int n = 1; n <= order; ++n)
        for (int k = n; k > 0; --k) row[size_t(k)] += row[size_t(k - 1)];
    std::copy(row.begin(), row.end(), out);
}

namespace binomial_detail {
// 8-bit sums stay below 2^32 (255 * 2^24); wider values need 64 bits.
template <class T>
using Sum = std::conditional_t<std::is_same_v<T, uint8_t>, uint32_t, uint64_t>;

// Exact weighted sums of one pass over n output lines of `length` values: line(i) gives the
// i-th input of output value x at line(i)[x], weight weights[s - 1 - i]; the sum over divisor
// rounds down. The weights are taken in reverse order, as a convolution does.
template <class T, class S = Sum<T>, class Lines>
void IntegerPass(int64_t length, int s, const int* weights, int divisor, T* out, Lines&& line) {
    constexpr int64_t kBlock = 512;
    int shift = 0;
    while ((int64_t(1) << shift) < divisor) ++shift;
    const bool power = (int64_t(1) << shift) == divisor;
    for (int64_t x0 = 0; x0 < length; x0 += kBlock) {
        const int64_t n = std::min(kBlock, length - x0);
        S sum[kBlock];
        for (int64_t x = 0; x < n; ++x) sum[x] = 0;
        for (int i = 0; i < s; ++i) {
            const S weight = S(weights[s - 1 - i]);
            const T* v = line(i) + x0;
            for (int64_t x = 0; x < n; ++x) sum[x] += S(v[x]) * weight;
        }
        if (power)
            for (int64_t x = 0; x < n; ++x) out[x0 + x] = T(sum[x] >> shift);
        else
            for (int64_t x = 0; x < n; ++x) out[x0 + x] = T(sum[x] / S(divisor));
    }
}

#ifdef OZO_BINOMIAL_AVX2
// BytePass's sums 32 values a step on processors with AVX2; the values from length - length % 32 on
// are left to the caller. Returns the values done.
template <int S>
__attribute__((target("avx2"))) int64_t BytePassAvx2(int64_t length, const int* weights, int shift, uint8_t* out,
                                                     const uint8_t* const* lines) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    __m256i weight[S];
    for (int i = 0; i < S; ++i) weight[i] = _mm256_set1_epi16(short(weights[S - 1 - i]));
    int64_t x = 0;
    for (; x + 32 <= length; x += 32) {
        __m256i lo = _mm256_setzero_si256(), hi = lo;
        for (int i = 0; i < S; ++i) {
            const uint8_t* p = lines[i] + x;
            const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
            lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(a, weight[i]));
            hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(b, weight[i]));
        }
        // The pack works within 128-bit lanes; the permute puts the four quarters back in order.
        const __m256i packed = _mm256_packus_epi16(_mm256_srl_epi16(lo, count), _mm256_srl_epi16(hi, count));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(packed, 0xd8));
    }
    return x;
}

inline bool HasAvx2() { return SimdAtLeast(SimdLevel::Avx2); }
#endif

// The s line pointers moved on by `by` values.
template <int S>
std::array<const uint8_t*, S> Shifted(const uint8_t* const* lines, int64_t by) {
    std::array<const uint8_t*, S> moved;
    for (int i = 0; i < S; ++i) moved[size_t(i)] = lines[i] + by;
    return moved;
}

// IntegerPass for 8-bit values, s at most 9 and a divisor of 2^shift, the s input lines given as
// pointers: sums in 16 bits (the largest, 255 * 2^8, fits), 16 values at a time where SSE2 is there.
// Integer sums are exact, so any order of the adds gives IntegerPass's values.
template <int S>
void BytePass(int64_t length, const int* weights, int shift, uint8_t* out, const uint8_t* const* lines) {
    int64_t x = 0;
#ifdef OZO_BINOMIAL_AVX2
    if (length >= 32 && HasAvx2()) {
        x = BytePassAvx2<S>(length, weights, shift, out, lines);
        // The last values again as one step ending at the line's end: the same sums.
        if (x < length) BytePassAvx2<S>(32, weights, shift, out + length - 32, Shifted<S>(lines, length - 32).data());
        return;
    }
#endif
#if defined(__SSE2__)
    if (length >= 16) {
        const __m128i zero = _mm_setzero_si128(), count = _mm_cvtsi32_si128(shift);
        __m128i weight[S];
        for (int i = 0; i < S; ++i) weight[i] = _mm_set1_epi16(short(weights[S - 1 - i]));
        auto block = [&](int64_t at) {
            __m128i lo = zero, hi = zero;
            for (int i = 0; i < S; ++i) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[i] + at));
                lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight[i]));
                hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight[i]));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                             _mm_packus_epi16(_mm_srl_epi16(lo, count), _mm_srl_epi16(hi, count)));
        };
        for (; x + 16 <= length; x += 16) block(x);
        // The last values again as one block ending at the line's end: the same sums.
        if (x < length) block(length - 16);
        return;
    }
#endif
    for (; x < length; ++x) {
        uint32_t sum = 0;
        for (int i = 0; i < S; ++i) sum += uint32_t(lines[i][x]) * uint32_t(weights[S - 1 - i]);
        out[x] = uint8_t(sum >> shift);
    }
}

// BytePass for s = 3, 5, 7 or 9; false for any other size.
inline bool BytePassOfSize(int s, int64_t length, const int* weights, int shift, uint8_t* out,
                           const uint8_t* const* lines) {
    switch (s) {
    case 3: BytePass<3>(length, weights, shift, out, lines); return true;
    case 5: BytePass<5>(length, weights, shift, out, lines); return true;
    case 7: BytePass<7>(length, weights, shift, out, lines); return true;
    case 9: BytePass<9>(length, weights, shift, out, lines); return true;
    default: return false;
    }
}

// Both passes of the smoothing in one sweep over the rows: each thread keeps the row-pass results
// of the s rows its current output row needs (each computed once while it stays in the window) and
// sums them down into the destination. Same sums, same rounding as the two separate passes. S is
// any unsigned type that holds the largest sum exactly. Destination and source must not overlap.
template <class T, class S>
void FusedPasses(const T* source, int h, int w, T* destination, const int* weights, int s, int divisor) {
    const int64_t W = w, H = h, lead = s / 2;
    int shift = 0;
    while ((int64_t(1) << shift) < divisor) ++shift;
    const bool power = (int64_t(1) << shift) == divisor;
    // One pass over s lines into out: 8-bit values in 16-bit sums by a power of two take the byte
    // passes.
    auto pass = [&](T* out, const T* const* lines) {
        if constexpr (std::is_same_v<T, uint8_t> && sizeof(S) == 2) {
            if (power && BytePassOfSize(s, W, weights, shift, out, lines)) return;
        }
        IntegerPass<T, S>(W, s, weights, divisor, out, [&](int k) { return lines[k]; });
    };
    // Shared blocks of rows, of 8 s rows at least: each starts with s - 1 row passes beside its own
    // (some 6 % more work), and a thread kept off its processor delays the rest by one block only.
    ozo::ParallelRowsShared(h, 16, [&](int64_t first, int64_t last) {
        std::vector<T> line(static_cast<size_t>(W + s - 1)), rows(static_cast<size_t>(W * s));
        std::vector<int64_t> tag(static_cast<size_t>(s), -1), need(static_cast<size_t>(s));
        std::vector<const T*> window(static_cast<size_t>(s)), shifted(static_cast<size_t>(s));
        for (int k = 0; k < s; ++k) shifted[size_t(k)] = line.data() + k;
        for (int64_t y = first; y < last; ++y) {
            for (int i = 0; i < s; ++i) need[size_t(i)] = separable_detail::Reflect(y + i - lead, H);
            for (int i = 0; i < s; ++i) {
                const int64_t r = need[size_t(i)];
                int slot = -1;
                for (int k = 0; k < s && slot < 0; ++k)
                    if (tag[size_t(k)] == r) slot = k;
                if (slot < 0) {
                    // A slot no row of this window uses; at most s rows are needed, so one is free.
                    for (int k = 0; k < s && slot < 0; ++k)
                        if (std::find(need.begin(), need.end(), tag[size_t(k)]) == need.end()) slot = k;
                    const T* in = source + r * W;
                    for (int64_t j = 0; j < lead; ++j) line[size_t(j)] = in[separable_detail::Reflect(j - lead, W)];
                    std::copy(in, in + W, line.data() + lead);
                    for (int64_t j = W + lead; j < W + s - 1; ++j)
                        line[size_t(j)] = in[separable_detail::Reflect(j - lead, W)];
                    T* row = rows.data() + int64_t(slot) * W;
                    pass(row, shifted.data());
                    tag[size_t(slot)] = r;
                }
                window[size_t(i)] = rows.data() + int64_t(slot) * W;
            }
            pass(destination + y * W, window.data());
        }
    }, 8 * int64_t(s));
}
}  // namespace binomial_detail

// One integer pass along the rows: out(y, x) = floor(sum over i of weights[s - 1 - i] *
// source(y, x + i - (s - 1 - origin)) / divisor), the row reflected beyond its ends. Checks:
// s < 0 3012, s = 0 3014, s = 1 3005, s > w / 2 3001, s even 3004. A divisor below 1 gives 3016.
template <class T>
int BinomialRowsInt(const T* source, int h, int w, T* destination, const int* weights, int s, int origin,
                    int divisor) {
    if (const int status = separable_detail::CheckSize(s, w)) return status;
    if (divisor < 1) return ST_KERNEL_DIVISOR_TOO_LARGE;
    const int64_t W = w, lead = int64_t(s) - 1 - origin;
    try {
        ozo::ParallelRowsShared(h, 16, [&](int64_t first, int64_t last) {
            std::vector<T> line(size_t(W + s - 1));
            for (int64_t y = first; y < last; ++y) {
                const T* in = source + y * W;
                for (int64_t j = 0; j < W + s - 1; ++j) line[size_t(j)] = in[separable_detail::Reflect(j - lead, W)];
                binomial_detail::IntegerPass<T>(W, s, weights, divisor, destination + y * W,
                                                [&](int i) { return line.data() + i; });
            }
        });
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    return 0;
}

// The same pass down the columns. The size is checked against half the width; a plane lower than
// the reflection needs continues it with period 2h - 2 (one row repeats itself).
template <class T>
int BinomialColumnsInt(const T* source, int h, int w, T* destination, const int* weights, int s, int origin,
                       int divisor) {
    if (const int status = separable_detail::CheckSize(s, w)) return status;
    if (divisor < 1) return ST_KERNEL_DIVISOR_TOO_LARGE;
    const int64_t W = w, H = h, lead = int64_t(s) - 1 - origin;
    try {
        ozo::ParallelRowsShared(h, 16, [&](int64_t first, int64_t last) {
            for (int64_t y = first; y < last; ++y)
                binomial_detail::IntegerPass<T>(W, s, weights, divisor, destination + y * W, [&](int i) {
                    return source + separable_detail::Reflect(y + i - lead, H) * W;
                });
        });
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    return 0;
}

// Binomial smoothing of size s. Checks: s < 0 3012, s = 0 3014, s = 1 3005, s even 3010,
// s - 1 > 24 3016, then the passes' own (3001 when s exceeds half the width). The destination is
// written only by the second pass.
template <class T>
int BinomialKernel(const T* source, int h, int w, T* destination, int s) {
    if (s < 0) return ST_KERNEL_SIZE_NEGATIVE;
    if (s == 0) return ST_KERNEL_REFUSED_3014;
    if (s == 1) return ST_KERNEL_REFUSED_3005;
    if (s % 2 == 0) return ST_MEDIAN_KERNEL_EVEN;
    if (s - 1 > 24) return ST_KERNEL_DIVISOR_TOO_LARGE;
    try {
        std::vector<int> c(static_cast<size_t>(s));
        BinomialCoefficients(s - 1, c.data());
        const int d = 1 << (s - 1);
        if constexpr (!std::is_floating_point_v<T>) {
            if (const int status = separable_detail::CheckSize(s, w)) return status;
            const int64_t n = int64_t(h) * w;
            const bool overlap = destination < source + n && source < destination + n;
            std::vector<T> result(overlap ? size_t(n) : 0);
            T* target = overlap ? result.data() : destination;
            // Narrower sums where the largest (the type's top times 2^(s - 1)) still fits: more
            // pixels per vector.
            if (std::is_same_v<T, uint8_t> && s <= 9)
                binomial_detail::FusedPasses<T, uint16_t>(source, h, w, target, c.data(), s, d);
            else if (sizeof(T) <= 2 && s <= 17)
                binomial_detail::FusedPasses<T, uint32_t>(source, h, w, target, c.data(), s, d);
            else
                binomial_detail::FusedPasses<T, binomial_detail::Sum<T>>(source, h, w, target, c.data(), s, d);
            if (overlap) std::copy(result.begin(), result.end(), destination);
            return 0;
        }
        std::vector<T> middle(size_t(int64_t(h) * w));
        if constexpr (std::is_floating_point_v<T>) {
            std::vector<double> weights(static_cast<size_t>(s));
            for (int k = 0; k < s; ++k) weights[size_t(k)] = double(c[size_t(k)]) / double(d);
            if (const int status = ConvolveRows1d(source, h, w, middle.data(), weights.data(), s, s / 2)) return status;
            return ConvolveColumns1d(middle.data(), h, w, destination, weights.data(), s, s / 2);
        } else {
            if (const int status = BinomialRowsInt(source, h, w, middle.data(), c.data(), s, s / 2, d)) return status;
            return BinomialColumnsInt(middle.data(), h, w, destination, c.data(), s, s / 2, d);
        }
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
}

}  // namespace OZOengine
