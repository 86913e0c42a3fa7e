#pragma once
// The vector level the kernels run at: the widest the processor has, capped by the environment
// variable OZO_SIMD (baseline, avx2 or avx512), read once. Every form of a kernel gives the same
// bytes, so the level changes speed only; the cap lets each level be tested and measured on one
// machine. A kernel with forms for several levels asks SimdLevelNow() at each call and runs the
// widest form not above it.
namespace OZOengine {

enum class SimdLevel : int {
    Baseline = 0,  // x86-64 (SSE2)
    Avx2 = 1,      // AVX2 and FMA, with SSE4.1
    Avx512 = 2,    // AVX-512 F, BW, VL and DQ
};

// What the processor has.
SimdLevel ProcessorSimdLevel();
// What the kernels use now: the processor's level capped by OZO_SIMD and by SetSimdLevelCap.
SimdLevel SimdLevelNow();
// True where the level in use is at least `level`.
inline bool SimdAtLeast(SimdLevel level) { return int(SimdLevelNow()) >= int(level); }
// The 512-bit level with the byte permutations (VBMI), which some byte kernels need.
bool SimdAvx512Vbmi();
// Caps the level from now on (never above the processor's or OZO_SIMD's): for tests that run every
// form. Returns the level in use before.
SimdLevel SetSimdLevelCap(SimdLevel cap);
// "baseline", "avx2" or "avx512".
const char* SimdLevelName(SimdLevel level);

}  // namespace OZOengine
