#pragma once
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "engine/core/image_memory.h"
#include "engine/core/raise_status.h"

namespace OZOengine {

// The working arrays a histogram asks for while it is built.
enum class HistogramArray : int {
    Values = 0,   // the copy of the values, and the final distinct values
    Scratch = 1,  // the second buffer of the sort; without it the histogram sorts in place
    Counts = 2,   // the count of each distinct value
};

// Bytes of image memory (engine/core/image_memory.h), or null when they cannot be had (or a test
// refuses them).
void* AllocateHistogramArray(size_t bytes, HistogramArray which);

// Makes every later request for this kind of array fail as if memory ran out; -1 turns it off.
// Lets the out-of-memory paths be exercised.
void SetHistogramAllocationFailureForTesting(int which);

// Blocks of the C allocator.
struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using CArray = std::unique_ptr<T[], FreeDeleter>;

// Blocks of AllocateHistogramArray.
template <class T>
using HistArray = ImageMemory<T>;

// n elements of T, or the status code thrown when they cannot be had.
template <class T>
HistArray<T> AllocateHistogramArrayOrThrow(size_t n, HistogramArray which, int failureCode) {
    if (n > SIZE_MAX / sizeof(T)) RaiseStatus(failureCode);
    void* p = AllocateHistogramArray((n ? n : 1) * sizeof(T), which);
    if (!p) RaiseStatus(failureCode);
    return HistArray<T>(static_cast<T*>(p));
}

}  // namespace OZOengine
