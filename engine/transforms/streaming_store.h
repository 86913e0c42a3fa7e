#pragma once
// Stores that bypass the caches, for results far larger than the caches that nothing reads soon: the
// core then writes them out without first reading the lines it overwrites.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace OZOengine {

// Arrays of at least this many doubles are written with StreamStore.
constexpr int64_t kStreamedDoubles = int64_t(1) << 20;

inline void StreamStore(double* to, double value) {
#if defined(__SSE2__) && defined(__x86_64__)
    long long bits;
    std::memcpy(&bits, &value, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long*>(to), bits);
#else
    *to = value;
#endif
}

// Orders the streamed stores before whatever follows (another thread may read them next).
inline void StreamFence() {
#if defined(__SSE2__) && defined(__x86_64__)
    _mm_sfence();
#endif
}

}  // namespace OZOengine
