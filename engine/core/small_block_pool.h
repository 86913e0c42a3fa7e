#pragma once
#include <cstddef>
#include <mutex>

namespace OZOengine {

// Blocks of image memory under 64 KB (small images, thumbnails' bitmaps, work tables), carved from
// regions of kPoolRegion bytes that are offered for huge pages. The C heap grows a 4 KB page at a
// time, and where a page fault is dear (a virtual machine's shadow page tables: some 10 us each) a
// project that keeps thousands of small images would pay a fault every few kilobytes it keeps.
// Sizes are rounded up to classes (64-byte steps to 1 KB, then eight to each doubling); a freed
// block waits on its class's list for the next request of that class. Regions are kept for the
// life of the pool; past its cap a request is refused and the caller takes the heap instead.
class SmallBlockPool {
public:
    static constexpr size_t kLargest = size_t(64) << 10;  // largest block, in bytes
    static constexpr size_t kPoolRegion = size_t(32) << 20;

    // cap: bytes of regions the pool may map in all.
    explicit SmallBlockPool(size_t cap) : cap_(cap) {}
    ~SmallBlockPool();
    SmallBlockPool(const SmallBlockPool&) = delete;
    SmallBlockPool& operator=(const SmallBlockPool&) = delete;

    // A block of at least `bytes` (1 to kLargest), 64-byte aligned, whose usable size goes to
    // *granted; null when the pool is at its cap or the system gives no region. Its bytes are left
    // as they were: zero when fresh, the last owner's when reused.
    void* Take(size_t bytes, size_t* granted) noexcept;
    // Gives back a block from Take with the size it granted.
    void Give(void* block, size_t granted) noexcept;

    // The class size a request of `bytes` is given.
    static size_t ClassSize(size_t bytes) noexcept;
    // Bytes of regions mapped, and bytes of them waiting on the free lists.
    size_t MappedBytes() const noexcept;
    size_t FreeBytes() const noexcept;

private:
    static constexpr int kClasses = 16 + 8 * 6;
    static int ClassOf(size_t bytes) noexcept;

    struct FreeBlock {
        FreeBlock* next;
    };
    const size_t cap_;
    mutable std::mutex mutex_;
    FreeBlock* free_[kClasses] = {};
    char* next_ = nullptr;  // the current region's unused part
    char* end_ = nullptr;
    void* regions_ = nullptr;  // the regions, linked through their first bytes
    size_t mapped_ = 0;
    size_t freeBytes_ = 0;
};

}  // namespace OZOengine
