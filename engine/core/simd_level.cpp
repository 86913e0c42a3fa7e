/*
 * Settles which vector level the kernels may use in three stages: the processor's features, the
 * OZO_SIMD cap on them, and a cap set at run time. The first two are worked out once and kept in
 * function statics; the last is an atomic read on every query, so a change takes effect at the
 * next call.
 */
#include "engine/core/simd_level.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace OZOengine {

namespace {

SimdLevel Detect() {
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return SimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("sse4.1"))
        return SimdLevel::Avx2;
#endif
    return SimdLevel::Baseline;
}

SimdLevel Lower(SimdLevel a, SimdLevel b) { return int(a) < int(b) ? a : b; }

// The processor's level capped by OZO_SIMD; an unknown value caps nothing.
SimdLevel Allowed() {
    static const SimdLevel allowed = [] {
        SimdLevel level = ProcessorSimdLevel();
        if (const char* cap = std::getenv("OZO_SIMD")) {
            if (std::strcmp(cap, "baseline") == 0) level = SimdLevel::Baseline;
            else if (std::strcmp(cap, "avx2") == 0) level = Lower(level, SimdLevel::Avx2);
        }
        return level;
    }();
    return allowed;
}

// Negative means no run-time cap, and SimdLevelNow then answers Allowed().
std::atomic<int> capped{-1};

}  // namespace

SimdLevel ProcessorSimdLevel() {
    static const SimdLevel level = Detect();
    return level;
}

SimdLevel SimdLevelNow() {
    const int cap = capped.load(std::memory_order_relaxed);
    return cap < 0 ? Allowed() : SimdLevel(cap);
}

bool SimdAvx512Vbmi() {
#if defined(__GNUC__) && defined(__x86_64__)
    // Detect does not ask for VBMI, so it is tested separately; the level is asked again at each
    // call, so a lowered cap turns this off too.
    static const bool has = __builtin_cpu_supports("avx512vbmi");
    return has && SimdAtLeast(SimdLevel::Avx512);
#else
    return false;
#endif
}

SimdLevel SetSimdLevelCap(SimdLevel cap) {
    const SimdLevel before = SimdLevelNow();
    // Lowered before it is stored, so SimdLevelNow can return it unchecked: with OZO_SIMD=avx2, a
    // cap of Avx512 stores at most 1.
    capped.store(int(Lower(cap, Allowed())), std::memory_order_relaxed);
    return before;
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
    case SimdLevel::Avx512: return "avx512";
    case SimdLevel::Avx2: return "avx2";
    default: return "baseline";
    }
}

}  // namespace OZOengine
