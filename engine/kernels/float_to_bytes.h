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

// How far ahead of the loads the source is fetched, in floats: one thread alone keeps too few reads
// in flight to stream a source from memory.
constexpr int64_t kFetchAhead = 1024;

#ifdef OZO_FLOAT_TO_BYTES_AVX2
__attribute__((target("avx2"))) inline __m256i Words(const float* in) {
    const __m256 v = _mm256_max_ps(_mm256_loadu_ps(in), _mm256_setzero_ps());
    return _mm256_cvttps_epi32(_mm256_min_ps(v, _mm256_set1_ps(255.0f)));
}

// Thirty-two bytes in order. The packs work within 128-bit lanes: the permute puts the eight groups
// of four in order.
__attribute__((target("avx2"))) inline __m256i Bytes32(const float* in) {
    const __m256i low = _mm256_packs_epi32(Words(in), Words(in + 8));
    const __m256i high = _mm256_packs_epi32(Words(in + 16), Words(in + 24));
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// stream: write around the caches (whole aligned vectors), then fence.
__attribute__((target("avx2"))) inline int64_t Avx2(const float* in, uint8_t* out, int64_t count, bool stream) {
    int64_t i = 0;
    if (stream && count >= 64) {
        // One plain step, then from the first aligned output on (the steps overlap, with equal bytes).
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Bytes32(in));
        i = 32 - int64_t(reinterpret_cast<uintptr_t>(out) % 32);
        for (; i + 32 <= count; i += 32) {
            _mm_prefetch(reinterpret_cast<const char*>(in + i + kFetchAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(in + i + kFetchAhead + 16), _MM_HINT_T0);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), Bytes32(in + i));
        }
        _mm_sfence();
        return i;
    }
    for (; i + 32 <= count; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Bytes32(in + i));
    return i;
}
#endif

inline int64_t Run(const float* in, uint8_t* out, int64_t count, bool stream) {
#ifdef OZO_FLOAT_TO_BYTES_AVX2
    if (SimdAtLeast(SimdLevel::Avx2)) return Avx2(in, out, count, stream);
#endif
    (void)in, (void)out, (void)count, (void)stream;
    return 0;
}

}  // namespace OZOengine::float_to_bytes
