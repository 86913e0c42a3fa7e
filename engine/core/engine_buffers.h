#pragma once
#include <cstdint>
#include <utility>

#include "engine/core/image_memory.h"
#include "engine/core/status_codes.h"

namespace OZOengine {

// n ints for a kernel's work (image memory, not cleared); ST_NO_MEMORY_OBJECT and null when they
// cannot be had. The caller owns them: free with FreeImageMemory or FreeThreeBuffers.
int32_t* AllocateIntBuffer(int64_t n, int& status);

// Frees up to three work buffers of the image memory allocator (AllocateIntBuffer,
// AllocateImageMemory); any may be null.
template <class A, class B, class C>
void FreeThreeBuffers(A* a, B* b, C* c) noexcept {
    FreeImageMemory(a);
    FreeImageMemory(b);
    FreeImageMemory(c);
}


}  // namespace OZOengine
