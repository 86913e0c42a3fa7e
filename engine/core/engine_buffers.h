#pragma once
#include <cstdint>
#include <utility>

#include "engine/core/status_codes.h"

namespace OZOengine {

// n ints for a kernel's work; ST_NO_MEMORY_OBJECT and null when they cannot be had. The caller owns them
// (free with delete[] or FreeThreeBuffers).
int32_t* AllocateIntBuffer(int64_t n, int& status);

// Frees up to three work buffers allocated with new[]; any may be null.
template <class A, class B, class C>
void FreeThreeBuffers(A* a, B* b, C* c) noexcept {
    delete[] a;
    delete[] b;
    delete[] c;
}

// Orders (offset, squared distance) pairs by distance, ascending.
bool OffsetDistanceLess(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b);

}  // namespace OZOengine
