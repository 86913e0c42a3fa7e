/*
 * Hands out image memory for histogram arrays, or null when the requested kind matches a
 * process-wide atomic switch, initially -1 and matching none.
 */
#include "engine/statistics/hist_arrays.h"

#include <atomic>

namespace OZOengine {

namespace {
std::atomic<int> refusedArray{-1};
}

void* AllocateHistogramArray(size_t bytes, HistogramArray which) {
    if (refusedArray.load(std::memory_order_relaxed) == static_cast<int>(which)) return nullptr;
    return TryAllocateImageMemory(bytes);
}

void SetHistogramAllocationFailureForTesting(int which) {
    refusedArray.store(which, std::memory_order_relaxed);
}

}  // namespace OZOengine
