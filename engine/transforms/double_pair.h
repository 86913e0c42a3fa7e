#pragma once
// Two doubles side by side, for the transforms' butterflies and for moving their lanes in and out.
// Each operation rounds exactly as the scalar one, so the numbers do not depend on which form is
// built; the compiler does not vectorise these loops by itself (it cannot prove the pointers apart).
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OZOengine {

#if defined(__SSE2__)
struct Pair {
    __m128d v;
    // Aligned to 16 bytes.
    static Pair Load(const double* p) { return {_mm_load_pd(p)}; }
    static Pair Splat(double x) { return {_mm_set1_pd(x)}; }
    void Store(double* p) const { _mm_store_pd(p, v); }
    // Past the caches, for results far larger than them that nothing reads soon (see StreamFence).
    void Stream(double* p) const { _mm_stream_pd(p, v); }
    // (a0, b1).
    static Pair FirstSecond(Pair a, Pair b) { return {_mm_shuffle_pd(a.v, b.v, 2)}; }
    Pair Negated() const { return {_mm_xor_pd(v, _mm_set1_pd(-0.0))}; }
    // (a0, b0) and (a1, b1).
    static Pair Firsts(Pair a, Pair b) { return {_mm_unpacklo_pd(a.v, b.v)}; }
    static Pair Seconds(Pair a, Pair b) { return {_mm_unpackhi_pd(a.v, b.v)}; }
    friend Pair operator+(Pair a, Pair b) { return {_mm_add_pd(a.v, b.v)}; }
    friend Pair operator-(Pair a, Pair b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend Pair operator*(Pair a, Pair b) { return {_mm_mul_pd(a.v, b.v)}; }
};
#else
struct Pair {
    double x, y;
    static Pair Load(const double* p) { return {p[0], p[1]}; }
    static Pair Splat(double a) { return {a, a}; }
    void Store(double* p) const { p[0] = x, p[1] = y; }
    void Stream(double* p) const { p[0] = x, p[1] = y; }
    static Pair FirstSecond(Pair a, Pair b) { return {a.x, b.y}; }
    Pair Negated() const { return {-x, -y}; }
    static Pair Firsts(Pair a, Pair b) { return {a.x, b.x}; }
    static Pair Seconds(Pair a, Pair b) { return {a.y, b.y}; }
    friend Pair operator+(Pair a, Pair b) { return {a.x + b.x, a.y + b.y}; }
    friend Pair operator-(Pair a, Pair b) { return {a.x - b.x, a.y - b.y}; }
    friend Pair operator*(Pair a, Pair b) { return {a.x * b.x, a.y * b.y}; }
};
#endif

inline bool PairAligned(const double* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

}  // namespace OZOengine
