#pragma once
// One row of blocks of the 8-bit doubling, eight source pixels a step with 256-bit vectors and
// fused multiply-add, sixteen with 512-bit vectors. Each block gives the scalar rule's bytes: the
// ratio and the products round as the rule's double operations do (the fused forms below are exact
// rewritings, proved on every input), and the two cases of the ratio share one form, since with the
// shift s = 0 (the neighbours' minimum above 0) 2(C + s) / (S + 4s) is 2C / S and (x + 2s)k - s is xk
// exactly; the pixels kept as they are (0, 255, or a minimum equal to the sum, which is all four
// neighbours 0) take the ratio 0 and their own value as the offset.
// The last pixels of a row are left to the caller's plain loop. Returns the pixels done.
#include <cstdint>
#include <cstring>

#include "engine/core/simd_level.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define OZO_UPSAMPLE_BYTES_AVX2 1
#endif

namespace OZOengine::upsample_bytes {

#ifdef OZO_UPSAMPLE_BYTES_AVX2
// Eight pixels a step with 256-bit vectors and fused multiply-add: the 512-bit form's exact
// rewritings (below), the even and odd pixels in two vectors of four doubles each. With no rounding
// mode in the instruction, the product is truncated by its conversion to words.
#define OZO_AVX2 __attribute__((target("avx2,fma")))
// Eight bytes as 32-bit words.
OZO_AVX2 inline __m256i Words8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The even or odd words of eight in the low halves of four 64-bit lanes under the high word of
// 2^52: the doubles 2^52 + word.
OZO_AVX2 inline __m256d Even52x4(__m256i words) {
    return _mm256_castsi256_pd(_mm256_blend_epi32(_mm256_set1_epi64x(0x4330000000000000), words, 0x55));
}
OZO_AVX2 inline __m256d Odd52x4(__m256i words) {
    return _mm256_castsi256_pd(
        _mm256_blend_epi32(_mm256_set1_epi64x(0x4330000000000000), _mm256_srli_epi64(words, 32), 0x55));
}

// trunc(pair * k) as four words, from x = 2^52 + pair and k52 = 2^52 k.
OZO_AVX2 inline __m128i Value4(__m256d x, __m256d k, __m256d k52) {
    return _mm256_cvttpd_epi32(_mm256_fmsub_pd(x, k, k52));
}

struct Prepared8 {
    __m256i ul, ur, dl, dr, shift;
    __m256d kEven, kOdd, k52Even, k52Odd;
};

// One value of the blocks of eight pixels from its pair sums, as eight words in the order of
// Mixed: the even pixels' words, then the odd ones'.
OZO_AVX2 inline __m256i Values8(__m256i pair, const Prepared8& p) {
    const __m128i even = Value4(Even52x4(pair), p.kEven, p.k52Even), odd = Value4(Odd52x4(pair), p.kOdd, p.k52Odd);
    return _mm256_add_epi32(_mm256_set_m128i(odd, even), p.shift);
}

// Pixel order 0 .. 7 to the order of Values8: 0 2 4 6 | 1 3 5 7.
OZO_AVX2 inline __m256i Mixed(__m256i words) {
    return _mm256_permutevar8x32_epi32(words, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

OZO_AVX2 __attribute__((always_inline)) inline Prepared8 Prepare8(__m256i c, __m256i u, __m256i d, __m256i l,
                                                                  __m256i r) {
    Prepared8 p;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i m = _mm256_min_epi32(_mm256_min_epi32(_mm256_min_epi32(c, u), _mm256_min_epi32(d, l)), r);
    const __m256i shifted = _mm256_cmpeq_epi32(m, zero);  // s = 2
    const __m256i four = _mm256_and_si256(shifted, _mm256_set1_epi32(4));
    const __m256i u2 = _mm256_add_epi32(u, four), d2 = _mm256_add_epi32(d, four);
    p.ul = _mm256_add_epi32(u2, l), p.ur = _mm256_add_epi32(u2, r);
    p.dl = _mm256_add_epi32(d2, l), p.dr = _mm256_add_epi32(d2, r);
    const __m256i sum = _mm256_add_epi32(p.ul, p.dr);
    const __m256i keep = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi32(c, zero), _mm256_cmpeq_epi32(c, _mm256_set1_epi32(255))),
        _mm256_and_si256(shifted, _mm256_cmpeq_epi32(sum, _mm256_set1_epi32(8))));
    const __m256i c2 = _mm256_add_epi32(c, _mm256_srli_epi32(four, 1));
    const __m256i num = _mm256_add_epi32(c2, c2);
    // A kept pixel's ratio is 0 (the sum is never 0: 4 at least); 2^52 k is exact.
    const __m256i ratioNum = _mm256_andnot_si256(keep, num);
    const __m256d two52 = _mm256_set1_pd(4503599627370496.0);
    p.kEven = _mm256_div_pd(_mm256_sub_pd(Even52x4(ratioNum), two52), _mm256_sub_pd(Even52x4(sum), two52));
    p.kOdd = _mm256_div_pd(_mm256_sub_pd(Odd52x4(ratioNum), two52), _mm256_sub_pd(Odd52x4(sum), two52));
    p.k52Even = _mm256_mul_pd(p.kEven, two52), p.k52Odd = _mm256_mul_pd(p.kOdd, two52);
    p.shift = Mixed(_mm256_blendv_epi8(_mm256_and_si256(shifted, _mm256_set1_epi32(-2)), c, keep));
    return p;
}

// The blocks of the eight pixels: 16 bytes of the top and of the bottom output row.
OZO_AVX2 __attribute__((always_inline)) inline void Finish8(const Prepared8& p, uint8_t* top, uint8_t* bottom) {
    const __m256i top2 = _mm256_packus_epi32(Values8(p.ul, p), Values8(p.ur, p));
    const __m256i bottom2 = _mm256_packus_epi32(Values8(p.dl, p), Values8(p.dr, p));
    // Per 128-bit lane: ul ur dl dr of four pixels (the even ones in the low lane, the odd ones in
    // the high one), a byte each, saturated to [0, 255]; then each lane's pairs ul ur and dl dr, which
    // the unpacks interleave into the rows.
    const __m256i bytes = _mm256_packus_epi16(top2, bottom2);
    const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                           0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i pairs = _mm256_shuffle_epi8(bytes, order);
    const __m128i even = _mm256_castsi256_si128(pairs), odd = _mm256_extracti128_si256(pairs, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(top), _mm_unpacklo_epi16(even, odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom), _mm_unpackhi_epi16(even, odd));
}

OZO_AVX2 inline __m256i Load8(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// The blocks of eight pixels from eight words each, for tests that choose every lane's neighbours.
OZO_AVX2 inline void Blocks8(const int32_t* c, const int32_t* u, const int32_t* d, const int32_t* l,
                             const int32_t* r, uint8_t* top, uint8_t* bottom) {
    Finish8(Prepare8(Load8(c), Load8(u), Load8(d), Load8(l), Load8(r)), top, bottom);
}

OZO_AVX2 __attribute__((always_inline)) inline Prepared8 PrepareAt8(const uint8_t* up, const uint8_t* mid,
                                                                    const uint8_t* down, int64_t j) {
    return Prepare8(Words8(mid + j), Words8(up + j), Words8(down + j), Words8(mid + j - 1), Words8(mid + j + 1));
}
#endif

#ifdef OZO_UPSAMPLE_BYTES_AVX2
// A run of steps is prepared before any of it is finished: the divisions of a run follow one another
// at the divider's pace, and the products never wait for a quotient (a tenth less time than a step
// finished as soon as prepared). With sixteen registers the prepared steps live in a small buffer in
// the first-level cache, not in registers, where they spilled.
constexpr int64_t kRunSteps = 16;

// A row of eight pixels or more is done whole: its last step overlaps the one before.
OZO_AVX2 inline int64_t Avx2(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* top,
                             uint8_t* bottom, int64_t w) {
    if (w < 8) return 0;
    Prepared8 run[kRunSteps];
    for (int64_t j = 0; j < w;) {
        int64_t n = 0;
        for (; n < kRunSteps && j + 8 * n < w; ++n)
            run[n] = PrepareAt8(up, mid, down, j + 8 * n <= w - 8 ? j + 8 * n : w - 8);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t at = j + 8 * i <= w - 8 ? j + 8 * i : w - 8;
            Finish8(run[i], top + 2 * at, bottom + 2 * at);
        }
        j += 8 * n;
    }
    return w;
}
#undef OZO_AVX2
#endif

#ifdef OZO_UPSAMPLE_BYTES_AVX2
// Sixteen pixels a step with 512-bit vectors: the even pixels in one vector of doubles, the odd ones
// in another. The sums, minima and comparisons of bytes are exact in 32-bit integers: only the ratio
// and the products need doubles. Exact rewritings of the rule save most of the work (a test compares
// them with the rule on every input that can occur):
// - a word becomes a double with no conversion: set under the high word of 2^52 it is 2^52 + word,
//   and the fused (2^52 + pair)k - 2^52 k rounds the exact product pair * k once, as the rule does;
// - the product x = (pair + 2s)k is never negative, so the clamped value of x - s is
//   clamp(trunc(x) - s): for x >= 2, x - 2 is exact; below, both sides clamp to 0;
// - trunc(x) is the low word of x + 1.5 * 2^52 rounded toward zero, as the sum's unit is 1, and s
//   is subtracted from the words;
// - a pixel kept as it is (0, 255, or all neighbours 0) takes k = 0 and s = -c: its values are c;
// - the low words, from -2 to 512, are clamped to [0, 255] by the saturating packs.
// The zero-masked forms of all lanes stand for the plain ones, whose undefined pass-through operand
// some compilers warn of.
#define OZO_UPSAMPLE_BYTES_AVX512 1
#define OZO_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
constexpr __mmask8 kAll = 0xff;
// Each product rounded on its own: the compiler may not fuse it with the sum that follows (its plain
// forms may be contracted where the processor has fused multiply-add, changing the values).
constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
constexpr double kUnitBias = 6755399441055744.0;  // 1.5 * 2^52
// Sixteen bytes as 32-bit words.
OZO_AVX512 inline __m512i Words16(const uint8_t* p) {
    return _mm512_maskz_cvtepu8_epi32(0xffff, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The even (0, 2, .., 14) or the odd pixels' words of sixteen in the low halves of eight 64-bit
// lanes whose high halves are those of 2^52: the doubles 2^52 + word, with no conversion.
OZO_AVX512 inline __m512d Even52(__m512i words) {
    return _mm512_castsi512_pd(_mm512_mask_mov_epi32(_mm512_set1_epi64(0x4330000000000000), 0x5555, words));
}
OZO_AVX512 inline __m512d Odd52(__m512i words) {
    return _mm512_castsi512_pd(
        _mm512_mask_shuffle_epi32(_mm512_set1_epi64(0x4330000000000000), 0x5555, words, _MM_PERM_DDBB));
}

// trunc(pair * k) in the low word of each lane, from x = 2^52 + pair and k52 = 2^52 k.
OZO_AVX512 inline __m512d Value8(__m512d x, __m512d k, __m512d k52) {
    return _mm512_maskz_add_round_pd(kAll, _mm512_maskz_fmsub_round_pd(kAll, x, k, k52, kNearest),
                                     _mm512_set1_pd(kUnitBias), kTowardZero);
}

OZO_AVX512 inline __m512i Min16(__m512i a, __m512i b) { return _mm512_maskz_min_epi32(0xffff, a, b); }
// The halves of sixteen words: the low one is the register itself, the high one an extraction.
OZO_AVX512 inline __m256i Low(__m512i x) {
    return __m256i(__builtin_shufflevector(__v8di(x), __v8di(x), 0, 1, 2, 3));
}
OZO_AVX512 inline __m256i High(__m512i x) { return _mm512_maskz_extracti64x4_epi64(0xf, x, 1); }

// 2^52 k: the exponent raised by 52 (k is 0 or at least 2/1028); 0 where k is.
OZO_AVX512 inline __m512d Times2To52(__m512d k, __mmask8 nonzero) {
    return _mm512_castsi512_pd(
        _mm512_maskz_add_epi64(nonzero, _mm512_castpd_si512(k), _mm512_set1_epi64(int64_t(52) << 52)));
}

// The pair sums, ratios and word offsets of sixteen pixels: a step's first half. The row's loop
// prepares two steps ahead of the one it finishes, so that the divisions' latency is hidden.
struct Prepared {
    __m512i ul, ur, dl, dr, shift;
    __m512d kEven, kOdd, k52Even, k52Odd;
};

// One value of the blocks of sixteen pixels from its pair sums: the even pixels' words, and the odd
// pixels' low words moved up beside them.
OZO_AVX512 inline __m512i Values16(__m512i pair, const Prepared& p) {
    const __m512d even = Value8(Even52(pair), p.kEven, p.k52Even), odd = Value8(Odd52(pair), p.kOdd, p.k52Odd);
    const __m512i words =
        _mm512_mask_shuffle_epi32(_mm512_castpd_si512(even), 0xaaaa, _mm512_castpd_si512(odd), _MM_PERM_CCAA);
    return _mm512_add_epi32(words, p.shift);
}

// The first half of a step from the pixels and their neighbours as 32-bit words. The halves are
// inlined into the row's loop, which keeps its constants in registers.
OZO_AVX512 __attribute__((always_inline)) inline Prepared Prepare16(__m512i c, __m512i u, __m512i d, __m512i l,
                                                                    __m512i r) {
    Prepared p;
    const __m512i m = Min16(Min16(Min16(c, u), Min16(d, l)), r);
    const __mmask16 shifted = _mm512_testn_epi32_mask(m, m);  // s = 2
    // The pair sums with 2s added; the four together are the sum with 4s added.
    const __m512i four = _mm512_set1_epi32(4);
    const __m512i u2 = _mm512_mask_add_epi32(u, shifted, u, four), d2 = _mm512_mask_add_epi32(d, shifted, d, four);
    p.ul = _mm512_add_epi32(u2, l), p.ur = _mm512_add_epi32(u2, r);
    p.dl = _mm512_add_epi32(d2, l), p.dr = _mm512_add_epi32(d2, r);
    const __m512i sum = _mm512_add_epi32(p.ul, p.dr);
    // All four neighbours 0: a shifted sum of 8.
    const __mmask16 keep = _mm512_testn_epi32_mask(c, c) | _mm512_cmpeq_epi32_mask(c, _mm512_set1_epi32(255)) |
                           _mm512_mask_cmpeq_epi32_mask(shifted, sum, _mm512_set1_epi32(8));
    const __m512i c2 = _mm512_mask_add_epi32(c, shifted, c, _mm512_set1_epi32(2));
    const __m512i num = _mm512_add_epi32(c2, c2);
    // The ratios of the even and of the odd pixels (0 where kept); the values' words then take -s, or
    // c where kept.
    const __m512i kept = _mm512_maskz_mov_epi32(keep, _mm512_set1_epi32(-1));
    const __mmask8 evenRatio = _mm512_testn_epi64_mask(kept, _mm512_set1_epi64(0xffffffff));
    const __mmask8 oddRatio = _mm512_testn_epi64_mask(kept, _mm512_set1_epi64(int64_t(0xffffffff) << 32));
    const __m512d two52 = _mm512_set1_pd(4503599627370496.0);
    p.kEven = _mm512_maskz_div_round_pd(evenRatio, _mm512_sub_pd(Even52(num), two52), _mm512_sub_pd(Even52(sum), two52),
                                        kNearest);
    p.kOdd = _mm512_maskz_div_round_pd(oddRatio, _mm512_sub_pd(Odd52(num), two52), _mm512_sub_pd(Odd52(sum), two52),
                                       kNearest);
    p.k52Even = Times2To52(p.kEven, evenRatio), p.k52Odd = Times2To52(p.kOdd, oddRatio);
    p.shift = _mm512_mask_mov_epi32(_mm512_maskz_mov_epi32(shifted, _mm512_set1_epi32(-2)), keep, c);
    return p;
}

// The blocks of the sixteen pixels: 32 bytes of the top and of the bottom output row.
OZO_AVX512 __attribute__((always_inline)) inline void Finish16(const Prepared& p, uint8_t* top, uint8_t* bottom) {
    const __m512i top2 = _mm512_maskz_packus_epi32(~__mmask32(0), Values16(p.ul, p), Values16(p.ur, p));
    const __m512i bottom2 = _mm512_maskz_packus_epi32(~__mmask32(0), Values16(p.dl, p), Values16(p.dr, p));
    // Per 128-bit lane: ul ur dl dr of four pixels, a byte each, saturated to [0, 255]; then the rows'
    // byte order.
    const __m512i bytes = _mm512_maskz_packus_epi16(~__mmask64(0), top2, bottom2);
    alignas(64) static constexpr uint8_t kOrder[64] = {
        0, 4, 1, 5, 2, 6, 3, 7, 16, 20, 17, 21, 18, 22, 19, 23,
        32, 36, 33, 37, 34, 38, 35, 39, 48, 52, 49, 53, 50, 54, 51, 55,
        8, 12, 9, 13, 10, 14, 11, 15, 24, 28, 25, 29, 26, 30, 27, 31,
        40, 44, 41, 45, 42, 46, 43, 47, 56, 60, 57, 61, 58, 62, 59, 63};
    const __m512i out = _mm512_maskz_permutexvar_epi8(~__mmask64(0), _mm512_load_si512(kOrder), bytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(top), Low(out));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bottom), High(out));
}

// The blocks of sixteen pixels from the pixels and their neighbours as 32-bit words.
OZO_AVX512 inline void Blocks16(__m512i c, __m512i u, __m512i d, __m512i l, __m512i r, uint8_t* top,
                                uint8_t* bottom) {
    Finish16(Prepare16(c, u, d, l, r), top, bottom);
}

// The same from sixteen words each, for tests that choose every lane's neighbours.
OZO_AVX512 inline void Blocks16(const int32_t* c, const int32_t* u, const int32_t* d, const int32_t* l,
                                const int32_t* r, uint8_t* top, uint8_t* bottom) {
    Blocks16(_mm512_loadu_si512(c), _mm512_loadu_si512(u), _mm512_loadu_si512(d), _mm512_loadu_si512(l),
             _mm512_loadu_si512(r), top, bottom);
}

// Pixels j .. j + 15 of a row prepared.
OZO_AVX512 __attribute__((always_inline)) inline Prepared PrepareAt(const uint8_t* up, const uint8_t* mid,
                                                                    const uint8_t* down, int64_t j) {
    return Prepare16(Words16(mid + j), Words16(up + j), Words16(down + j), Words16(mid + j - 1),
                     Words16(mid + j + 1));
}

// A row of sixteen pixels or more is done whole: its last step overlaps the one before.
OZO_AVX512 inline int64_t Avx512(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* top,
                                 uint8_t* bottom, int64_t w) {
    if (w < 16) return 0;
    int64_t j = 0;
    if (w >= 48) {
        Prepared p = PrepareAt(up, mid, down, 0), q = PrepareAt(up, mid, down, 16);
        for (; j + 48 <= w; j += 16) {
            const Prepared next = PrepareAt(up, mid, down, j + 32);
            Finish16(p, top + 2 * j, bottom + 2 * j);
            p = q;
            q = next;
        }
        Finish16(p, top + 2 * j, bottom + 2 * j);
        j += 16;
        Finish16(q, top + 2 * j, bottom + 2 * j);
        j += 16;
    }
    for (; j + 16 <= w; j += 16) Finish16(PrepareAt(up, mid, down, j), top + 2 * j, bottom + 2 * j);
    if (j < w) Finish16(PrepareAt(up, mid, down, w - 16), top + 2 * (w - 16), bottom + 2 * (w - 16));
    return w;
}
#undef OZO_AVX512
#endif

inline bool HasAvx512() {
#ifdef OZO_UPSAMPLE_BYTES_AVX512
    return SimdAvx512Vbmi();
#else
    return false;
#endif
}

inline bool HasAvx2() {
#ifdef OZO_UPSAMPLE_BYTES_AVX2
    return SimdAtLeast(SimdLevel::Avx2);
#else
    return false;
#endif
}

inline int64_t Row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* top, uint8_t* bottom,
                   int64_t w) {
#ifdef OZO_UPSAMPLE_BYTES_AVX512
    if (HasAvx512()) return Avx512(up, mid, down, top, bottom, w);
#endif
#ifdef OZO_UPSAMPLE_BYTES_AVX2
    if (HasAvx2()) return Avx2(up, mid, down, top, bottom, w);
#endif
    (void)up, (void)mid, (void)down, (void)top, (void)bottom, (void)w;
    return 0;
}

}  // namespace OZOengine::upsample_bytes
