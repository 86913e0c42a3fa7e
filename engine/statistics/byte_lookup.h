#pragma once
// out[i] = table[in[i]] for bytes through a table of 256 entries. Where the processor has byte
// permutes of 64-byte registers (AVX-512 VBMI), the table lies in four registers and 64 bytes are
// looked up at once: two two-register permutes on the low seven bits, the top bit picking between
// them. Elsewhere, a plain loop of four lookups a step: with 256-bit vectors a lookup would take
// sixteen 16-byte shuffles and selections per 32 bytes, no cheaper than the plain loads.
#include <algorithm>
#include <cstdint>

#include "engine/core/simd_level.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OZO_BYTE_LOOKUP_VBMI 1
#endif

namespace OZOengine::byte_lookup {

inline void Plain(const uint8_t* in, int64_t n, const uint8_t* table, uint8_t* out) {
    // A local copy of the table: the stores cannot alias it.
    uint8_t t[256];
    std::copy(table, table + 256, t);
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint8_t a = t[in[i]], b = t[in[i + 1]], c = t[in[i + 2]], d = t[in[i + 3]];
        out[i] = a, out[i + 1] = b, out[i + 2] = c, out[i + 3] = d;
    }
    for (; i < n; ++i) out[i] = t[in[i]];
}

#ifdef OZO_BYTE_LOOKUP_VBMI
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void Vbmi(const uint8_t* in, int64_t n,
                                                                        const uint8_t* table, uint8_t* out) {
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    int64_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i index = _mm512_loadu_si512(in + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, index, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, index, t3);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high));
    }
    Plain(in + i, n - i, table, out + i);
}
#endif

inline bool HasVbmi() {
#ifdef OZO_BYTE_LOOKUP_VBMI
    return SimdAvx512Vbmi();
#else
    return false;
#endif
}

// The fastest form this processor runs.
inline void Map(const uint8_t* in, int64_t n, const uint8_t* table, uint8_t* out) {
#ifdef OZO_BYTE_LOOKUP_VBMI
    if (HasVbmi()) return Vbmi(in, n, table, out);
#endif
    Plain(in, n, table, out);
}

}  // namespace OZOengine::byte_lookup
