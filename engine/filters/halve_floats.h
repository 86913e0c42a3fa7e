#pragma once
// One output row of the float halving: out[j] = float(((a[2j] + a[2j + 1]) + b[2j]) + b[2j + 1]) * 0.25)
// with the sums in double, the very operations of the plain loop, on vectors (eight outputs a step).
// The two source rows are split into even and odd elements. The last outputs of a row are left to
// the caller's plain loop. Returns the outputs done.
#include <cstdint>

#include "engine/core/simd_level.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OZO_HALVE_FLOATS_AVX2 1
#define OZO_HALVE_FLOATS_AVX512 1
#endif

namespace OZOengine::halve_floats {

// How far ahead of the loads the source is fetched, in floats: one thread alone does not keep enough
// reads in flight to stream a source that lives beyond its own caches (measured: a third less time).
constexpr int64_t kFetchAhead = 1024;

#ifdef OZO_HALVE_FLOATS_AVX2
// Four means from the even and odd elements of both rows (128-bit halves of the split).
__attribute__((target("avx2"))) inline __m128 Means(__m128 ae, __m128 ao, __m128 be, __m128 bo) {
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_cvtps_pd(ae), _mm256_cvtps_pd(ao)),
                                                    _mm256_cvtps_pd(be)),
                                      _mm256_cvtps_pd(bo));
    return _mm256_cvtpd_ps(_mm256_mul_pd(sum, _mm256_set1_pd(0.25)));
}

// stream: write around the caches (whole aligned vectors only), then fence.
__attribute__((target("avx2"))) inline int64_t Avx2(const float* a, const float* b, float* out, int64_t w, bool stream) {
    stream = stream && reinterpret_cast<uintptr_t>(out) % 32 == 0;
    int64_t j = 0;
    for (; j + 8 <= w; j += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(a + 2 * j + kFetchAhead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(b + 2 * j + kFetchAhead), _MM_HINT_T0);
        const __m256 a0 = _mm256_loadu_ps(a + 2 * j), a1 = _mm256_loadu_ps(a + 2 * j + 8);
        const __m256 b0 = _mm256_loadu_ps(b + 2 * j), b1 = _mm256_loadu_ps(b + 2 * j + 8);
        // Within each 128-bit lane: outputs 0 1 4 5 | 2 3 6 7.
        const __m256 ae = _mm256_shuffle_ps(a0, a1, 0x88), ao = _mm256_shuffle_ps(a0, a1, 0xdd);
        const __m256 be = _mm256_shuffle_ps(b0, b1, 0x88), bo = _mm256_shuffle_ps(b0, b1, 0xdd);
        const __m128 low = Means(_mm256_castps256_ps128(ae), _mm256_castps256_ps128(ao), _mm256_castps256_ps128(be),
                                 _mm256_castps256_ps128(bo));
        const __m128 high = Means(_mm256_extractf128_ps(ae, 1), _mm256_extractf128_ps(ao, 1),
                                  _mm256_extractf128_ps(be, 1), _mm256_extractf128_ps(bo, 1));
        const __m256d mixed = _mm256_castps_pd(_mm256_set_m128(high, low));
        const __m256 means = _mm256_castpd_ps(_mm256_permute4x64_pd(mixed, 0xd8));
        if (stream) _mm256_stream_ps(out + j, means);
        else _mm256_storeu_ps(out + j, means);
    }
    if (stream) _mm_sfence();
    return j;
}
#endif

#ifdef OZO_HALVE_FLOATS_AVX512
// Sixteen source floats widen to two vectors of eight doubles, which two permutations split into
// the eight even and the eight odd elements: half the instructions of the 256-bit form. The
// zero-masked forms of all lanes stand for the plain ones, whose undefined pass-through operand
// some compilers warn of.
#define OZO_AVX512 __attribute__((target("avx512f")))
constexpr __mmask8 kAll = 0xff;
OZO_AVX512 inline __m512d Widened(const float* p) { return _mm512_maskz_cvtps_pd(kAll, _mm256_loadu_ps(p)); }

OZO_AVX512 inline int64_t Avx512(const float* a, const float* b, float* out, int64_t w, bool stream) {
    stream = stream && reinterpret_cast<uintptr_t>(out) % 32 == 0;
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), odd = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    const __m512d quarter = _mm512_set1_pd(0.25);
    int64_t j = 0;
    for (; j + 8 <= w; j += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(a + 2 * j + kFetchAhead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(b + 2 * j + kFetchAhead), _MM_HINT_T0);
        const __m512d a0 = Widened(a + 2 * j), a1 = Widened(a + 2 * j + 8);
        const __m512d b0 = Widened(b + 2 * j), b1 = Widened(b + 2 * j + 8);
        __m512d sum = _mm512_maskz_add_pd(kAll, _mm512_permutex2var_pd(a0, even, a1), _mm512_permutex2var_pd(a0, odd, a1));
        sum = _mm512_maskz_add_pd(kAll, sum, _mm512_permutex2var_pd(b0, even, b1));
        sum = _mm512_maskz_add_pd(kAll, sum, _mm512_permutex2var_pd(b0, odd, b1));
        const __m256 means = _mm512_maskz_cvtpd_ps(kAll, _mm512_maskz_mul_pd(kAll, sum, quarter));
        if (stream) _mm256_stream_ps(out + j, means);
        else _mm256_storeu_ps(out + j, means);
    }
    if (stream) _mm_sfence();
    return j;
}
#undef OZO_AVX512
#endif

inline bool HasAvx2() {
#ifdef OZO_HALVE_FLOATS_AVX2
    return SimdAtLeast(SimdLevel::Avx2);
#else
    return false;
#endif
}

inline bool HasAvx512() {
#ifdef OZO_HALVE_FLOATS_AVX512
    return SimdAtLeast(SimdLevel::Avx512);
#else
    return false;
#endif
}

// stream: the destination is far larger than the caches and nothing reads it soon, so its lines
// are written without first being read.
inline int64_t Row(const float* a, const float* b, float* out, int64_t w, bool stream) {
#ifdef OZO_HALVE_FLOATS_AVX512
    if (HasAvx512()) return Avx512(a, b, out, w, stream);
#endif
#ifdef OZO_HALVE_FLOATS_AVX2
    if (HasAvx2()) return Avx2(a, b, out, w, stream);
#endif
    (void)a, (void)b, (void)out, (void)w, (void)stream;
    return 0;
}

}  // namespace OZOengine::halve_floats
