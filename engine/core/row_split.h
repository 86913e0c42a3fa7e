#pragma once
#include <cstdint>

namespace OZOengine {

// The fewest rows a thread of a copying or resampling loop takes: about 64 K elements, so that
// waking a thread team is not dearer than the rows it is given. Small images run on one thread.
inline int64_t MinRowsPerThread(int64_t elementsPerRow) {
    constexpr int64_t kElementsPerThread = int64_t(1) << 16;
    return elementsPerRow >= kElementsPerThread ? 1 : kElementsPerThread / (elementsPerRow > 0 ? elementsPerRow : 1);
}

}  // namespace OZOengine
