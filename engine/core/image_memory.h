#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace OZOengine {

// Memory for pixels, label planes and kernels' image-sized work buffers. The first touch of fresh
// 4 KB pages costs far more than the work done on them, so blocks of kHugeBlock bytes and more are
// mapped on their own, aligned to 2 MB and offered to the kernel for huge pages; blocks from 64 KB
// are mapped on their own too, so that they can be kept for reuse; smaller ones come from a pool of
// huge-page regions (engine/core/small_block_pool.h). Every block is aligned to 64 bytes. Blocks
// are not cleared unless a zeroed one is asked for. Failure, however large the request, throws
// std::bad_alloc.
constexpr size_t kImageMemoryAlignment = 64;
constexpr size_t kHugeBlock = size_t(2) << 20;

// Never returns null; a request of 0 bytes still gives a block.
void* AllocateImageMemory(size_t bytes, bool zeroed = false);
// Null when the bytes cannot be had, for callers that report a status instead.
void* TryAllocateImageMemory(size_t bytes, bool zeroed = false) noexcept;
// Frees a block of either allocator above; null is ignored.
void FreeImageMemory(void* block) noexcept;
// Frees a block and gives its pages back to the system at once, bypassing the reuse cache: for
// memory freed to relieve memory pressure (a swapped-out image).
void ReturnImageMemory(void* block) noexcept;
// Gives back what lies past the first `bytes` of a block, in place (whole 2 MB pages of a large
// block; a small block stays as it is). The block keeps its address and first bytes.
void ShrinkImageMemory(void* block, size_t bytes) noexcept;

// Recently freed blocks of 64 KB and more are kept for reuse (their pages are already in place) up
// to a byte cap (those under kHugeBlock up to 32 MB of it). Frees them all, returning how many bytes
// went back to the system; the memory manager calls it when memory runs short.
size_t ReleaseCachedImageMemory() noexcept;
// Bytes held for reuse now.
size_t CachedImageMemoryBytes() noexcept;
// Sets the cap (0 keeps nothing) and trims to it; returns the previous cap.
size_t SetImageMemoryCacheLimit(size_t bytes) noexcept;

#ifndef NDEBUG
// Test builds only (a Release build has neither the class nor a check in the allocators): while one
// lives, the allocators above fail the nth request from its start (counting from 1) or every request
// above a byte size, as if the system had no memory left. One at a time.
class ScopedImageMemoryFailure {
public:
    static constexpr int64_t kNever = 0;
    ScopedImageMemoryFailure(int64_t failNth, size_t failAbove = SIZE_MAX);
    ~ScopedImageMemoryFailure();
    ScopedImageMemoryFailure(const ScopedImageMemoryFailure&) = delete;
    ScopedImageMemoryFailure& operator=(const ScopedImageMemoryFailure&) = delete;
    // Requests seen and requests failed since the start.
    static int64_t Requests();
    static int64_t Failures();
};
#endif

struct ImageMemoryDeleter {
    void operator()(void* p) const noexcept { FreeImageMemory(p); }
};

// Owns n elements of T (trivial types only: no constructors run). Throws std::bad_alloc.
template <class T>
using ImageMemory = std::unique_ptr<T[], ImageMemoryDeleter>;

// A standard allocator over image memory, for long containers filled soon after they are sized.
template <class T>
struct ImageMemoryAllocator {
    using value_type = T;
    ImageMemoryAllocator() = default;
    template <class U>
    ImageMemoryAllocator(const ImageMemoryAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocateImageMemory(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { FreeImageMemory(p); }
    template <class U>
    bool operator==(const ImageMemoryAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
ImageMemory<T> MakeImageMemory(size_t n, bool zeroed = false) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return ImageMemory<T>(static_cast<T*>(AllocateImageMemory(n * sizeof(T), zeroed)));
}

}  // namespace OZOengine
