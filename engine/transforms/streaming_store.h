#pragma once
// Stores that bypass the caches (Pair::Stream), for results far larger than the caches that nothing
// reads soon: the core then writes them out without first reading the lines it overwrites.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OZOengine {

// Arrays of at least this many doubles are streamed.
constexpr int64_t kStreamedDoubles = int64_t(1) << 20;

// Orders the streamed stores before whatever follows (another thread may read them next).
inline void StreamFence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace OZOengine
