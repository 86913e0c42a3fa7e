/*
 * Gets int32 work buffers from the image memory allocator, reporting failure by status rather than
 * exception.
 */
#include "engine/core/engine_buffers.h"

#include <cstddef>
#include <cstdint>

namespace OZOengine {

int32_t* AllocateIntBuffer(int64_t n, int& status) {
    status = 0;
    // Dividing the limit avoids a byte count that wraps for huge n.
    if (n < 0 || uint64_t(n) > SIZE_MAX / sizeof(int32_t)) {
        status = ST_NO_MEMORY_OBJECT;
        return nullptr;
    }
    auto* p = static_cast<int32_t*>(TryAllocateImageMemory(size_t(n) * sizeof(int32_t)));
    if (!p) status = ST_NO_MEMORY_OBJECT;
    return p;
}


}  // namespace OZOengine
