#pragma once
// The running minimum along a row of the chamfer passes, r[x] = min(t[x], r[x - 1] + 5) from the
// left (or r[x + 1] + 5 from the right), on vectors: within four values, two steps of shifting in the
// neighbours one and two cells away (+5, +10), then the value carried from the previous four (+5
// to +20). Integer minima are exact, so any grouping gives the plain loop's values. Values stay far
// enough below the int32 limit that adding 20 cannot overflow.
#include <algorithm>
#include <cstdint>

#include "engine/core/simd_level.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OZO_CHAMFER_SCAN_SSE41 1
#endif

namespace OZOengine::chamfer_scan {

// The scan of t into r over [0, w) from the left, starting from `left` beyond column 0; t and r may
// be the same array.
inline void PlainFromLeft(const int32_t* t, int32_t* r, int64_t from, int64_t w, int32_t left) {
    for (int64_t x = from; x < w; ++x) left = r[x] = std::min(t[x], left + 5);
}

// From the right over [0, to), starting from `right` beyond column to - 1; returns the largest value.
inline int32_t PlainFromRight(const int32_t* t, int32_t* r, int64_t to, int32_t right, int32_t most) {
    for (int64_t x = to - 1; x >= 0; --x) {
        right = r[x] = std::min(t[x], right + 5);
        most = std::max(most, right);
    }
    return most;
}

#ifdef OZO_CHAMFER_SCAN_SSE41
__attribute__((target("sse4.1"))) inline void Sse41FromLeft(const int32_t* t, int32_t* r, int64_t w, int32_t left) {
    const __m128i big = _mm_set1_epi32(0x7fff0000), five = _mm_set1_epi32(5), ten = _mm_set1_epi32(10);
    const __m128i ramp = _mm_setr_epi32(5, 10, 15, 20);
    __m128i carry = _mm_set1_epi32(left);
    int64_t x = 0;
    for (; x + 4 <= w; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x));
        v = _mm_min_epi32(v, _mm_add_epi32(_mm_alignr_epi8(v, big, 12), five));  // [big, v0, v1, v2]
        v = _mm_min_epi32(v, _mm_add_epi32(_mm_alignr_epi8(v, big, 8), ten));    // [big, big, v0, v1]
        v = _mm_min_epi32(v, _mm_add_epi32(carry, ramp));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), v);
        carry = _mm_shuffle_epi32(v, 0xff);
    }
    PlainFromLeft(t, r, x, w, _mm_cvtsi128_si32(carry));
}

__attribute__((target("sse4.1"))) inline int32_t Sse41FromRight(const int32_t* t, int32_t* r, int64_t w, int32_t right,
                                                                int32_t most) {
    const __m128i big = _mm_set1_epi32(0x7fff0000), five = _mm_set1_epi32(5), ten = _mm_set1_epi32(10);
    const __m128i ramp = _mm_setr_epi32(20, 15, 10, 5);
    __m128i carry = _mm_set1_epi32(right), top = _mm_set1_epi32(most);
    int64_t x = w;
    for (; x >= 4; x -= 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x - 4));
        v = _mm_min_epi32(v, _mm_add_epi32(_mm_alignr_epi8(big, v, 4), five));  // [v1, v2, v3, big]
        v = _mm_min_epi32(v, _mm_add_epi32(_mm_alignr_epi8(big, v, 8), ten));   // [v2, v3, big, big]
        v = _mm_min_epi32(v, _mm_add_epi32(carry, ramp));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x - 4), v);
        top = _mm_max_epi32(top, v);
        carry = _mm_shuffle_epi32(v, 0x00);
    }
    top = _mm_max_epi32(top, _mm_shuffle_epi32(top, 0x4e));
    top = _mm_max_epi32(top, _mm_shuffle_epi32(top, 0xb1));
    return PlainFromRight(t, r, x, _mm_cvtsi128_si32(carry), _mm_cvtsi128_si32(top));
}

// SSE4.1 comes with the AVX2 level; the baseline has SSE2 only.
inline bool HasSse41() { return SimdAtLeast(SimdLevel::Avx2); }
#endif

inline void FromLeft(const int32_t* t, int32_t* r, int64_t w, int32_t left) {
#ifdef OZO_CHAMFER_SCAN_SSE41
    if (HasSse41()) return Sse41FromLeft(t, r, w, left);
#endif
    PlainFromLeft(t, r, 0, w, left);
}

// Returns the largest of `most` and the row's values.
inline int32_t FromRight(const int32_t* t, int32_t* r, int64_t w, int32_t right, int32_t most) {
#ifdef OZO_CHAMFER_SCAN_SSE41
    if (HasSse41()) return Sse41FromRight(t, r, w, right, most);
#endif
    return PlainFromRight(t, r, w, right, most);
}

}  // namespace OZOengine::chamfer_scan
