#pragma once
// Floats to bytes as ConvertValue gives them (NaN and values not above 0 -> 0, above 255 -> 255,
// else truncated), 32 a step. Comparing in float is comparing in double, since widening is exact and
// 0 and 255 are floats; the maximum with 0 takes a NaN to 0 (its second operand). The last elements
// are left to the caller's plain loop. Returns the elements done.
#include <cstdint>

#include "engine/core/simd_level.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OZO_FLOAT_TO_BYTES_AVX2 1
#endif

namespace OZOengine::float_to_bytes {

#ifdef OZO_FLOAT_TO_BYTES_AVX2
__attribute__((target("avx2"))) inline __m256i Words(const float* in) {
    const __m256 v = _mm256_max_ps(_mm256_loadu_ps(in), _mm256_setzero_ps());
    return _mm256_cvttps_epi32(_mm256_min_ps(v, _mm256_set1_ps(255.0f)));
}

__attribute__((target("avx2"))) inline int64_t Avx2(const float* in, uint8_t* out, int64_t count) {
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        // The packs work within 128-bit lanes: the permute puts the eight groups of four in order.
        const __m256i low = _mm256_packs_epi32(Words(in + i), Words(in + i + 8));
        const __m256i high = _mm256_packs_epi32(Words(in + i + 16), Words(in + i + 24));
        const __m256i bytes = _mm256_packus_epi16(low, high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    }
    return i;
}
#endif

inline int64_t Run(const float* in, uint8_t* out, int64_t count) {
#ifdef OZO_FLOAT_TO_BYTES_AVX2
    if (SimdAtLeast(SimdLevel::Avx2)) return Avx2(in, out, count);
#endif
    (void)in, (void)out, (void)count;
    return 0;
}

}  // namespace OZOengine::float_to_bytes
