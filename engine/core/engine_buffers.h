#pragma once
#include <cstdint>
#include <utility>

namespace OZOengine {

constexpr int kAllocFailed = 442;

// n ints for a kernel's work; status 442 and null when they cannot be had. The caller owns them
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
