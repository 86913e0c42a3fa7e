#include "engine/core/engine_buffers.h"

#include <cstddef>
#include <new>

namespace OZOengine {

int32_t* AllocateIntBuffer(int64_t n, int& status) {
    status = 0;
    if (n < 0) {
        status = ST_NO_MEMORY_OBJECT;
        return nullptr;
    }
    int32_t* p = new (std::nothrow) int32_t[static_cast<std::size_t>(n)];
    if (!p) status = ST_NO_MEMORY_OBJECT;
    return p;
}

bool OffsetDistanceLess(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
    return a.second < b.second;
}

}  // namespace OZOengine
