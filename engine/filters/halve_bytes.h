#pragma once
// One output row of the 8-bit halving: out[j] = (a[2j] + a[2j + 1] + b[2j] + b[2j + 1]) >> 2 for
// j < w, from the two source rows a and b. The vector forms split each row's bytes into even and odd
// words (a mask and a shift), add the four as 16-bit sums (at most 1020) and pack the quotients back
// to bytes; the last outputs of a row are left to the plain loop.
#include <cstdint>

#include "engine/core/simd_level.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OZO_HALVE_BYTES_AVX2 1
#endif

namespace OZOengine::halve_bytes {

inline void Plain(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t from, int64_t w) {
    for (int64_t j = from; j < w; ++j)
        out[j] = uint8_t((uint32_t(a[2 * j]) + a[2 * j + 1] + b[2 * j] + b[2 * j + 1]) >> 2);
}

#if defined(__SSE2__)
inline __m128i PairSums128(const uint8_t* a, const uint8_t* b) {
    const __m128i low = _mm_set1_epi16(0x00ff);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i sx = _mm_add_epi16(_mm_and_si128(x, low), _mm_srli_epi16(x, 8));
    const __m128i sy = _mm_add_epi16(_mm_and_si128(y, low), _mm_srli_epi16(y, 8));
    return _mm_srli_epi16(_mm_add_epi16(sx, sy), 2);
}

inline void Sse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t w) {
    int64_t j = 0;
    for (; j + 16 <= w; j += 16) {
        const __m128i lo = PairSums128(a + 2 * j, b + 2 * j);
        const __m128i hi = PairSums128(a + 2 * j + 16, b + 2 * j + 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(lo, hi));
    }
    Plain(a, b, out, j, w);
}
#endif

#ifdef OZO_HALVE_BYTES_AVX2
__attribute__((target("avx2"))) inline __m256i PairSums256(const uint8_t* a, const uint8_t* b) {
    const __m256i low = _mm256_set1_epi16(0x00ff);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i sx = _mm256_add_epi16(_mm256_and_si256(x, low), _mm256_srli_epi16(x, 8));
    const __m256i sy = _mm256_add_epi16(_mm256_and_si256(y, low), _mm256_srli_epi16(y, 8));
    return _mm256_srli_epi16(_mm256_add_epi16(sx, sy), 2);
}

__attribute__((target("avx2"))) inline void Avx2(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t w) {
    int64_t j = 0;
    for (; j + 32 <= w; j += 32) {
        const __m256i lo = PairSums256(a + 2 * j, b + 2 * j);
        const __m256i hi = PairSums256(a + 2 * j + 32, b + 2 * j + 32);
        // The pack works within 128-bit lanes; the permute puts the four quarters back in order.
        const __m256i packed = _mm256_packus_epi16(lo, hi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_permute4x64_epi64(packed, 0xd8));
    }
    Plain(a, b, out, j, w);
}
#endif

inline bool HasAvx2() {
#ifdef OZO_HALVE_BYTES_AVX2
    return SimdAtLeast(SimdLevel::Avx2);
#else
    return false;
#endif
}

// The widest form this processor runs.
inline void Row(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t w) {
#ifdef OZO_HALVE_BYTES_AVX2
    if (HasAvx2()) return Avx2(a, b, out, w);
#endif
#if defined(__SSE2__)
    Sse2(a, b, out, w);
#else
    Plain(a, b, out, 0, w);
#endif
}

}  // namespace OZOengine::halve_bytes
