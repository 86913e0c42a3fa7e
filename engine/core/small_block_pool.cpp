/*
 * Serves small blocks from large mapped regions, with one mutex over all the shared state. Take
 * rounds a request to a size class, pops that class's free list, or else cuts the block from the
 * current region's unused end, mapping a new region when that end is too short. Give pushes the
 * block back on its list; regions are unmapped only by the destructor. Under AddressSanitizer,
 * bytes waiting to be handed out are poisoned.
 */
#include "engine/core/small_block_pool.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OZO_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OZO_POOL_ASAN 1
#endif
#ifdef OZO_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define OZO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define OZO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define OZO_POISON(p, n) ((void)(p), (void)(n))
#define OZO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace OZOengine {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kStep = 64;

constexpr uintptr_t RoundUp(uintptr_t n, uintptr_t to) { return (n + to - 1) / to * to; }

// A region, 2 MB aligned so that all of it can be huge pages; its first bytes link it to the
// regions mapped before it.
struct Region {
    void* previous;
    size_t length;  // of the whole mapping
    void* base;     // where the mapping starts
};
// A multiple of 64, as is each class size, so blocks cut one after another stay 64-byte aligned.
constexpr size_t kRegionHeader = RoundUp(sizeof(Region), kStep);

void* MapRegion(void* previous) noexcept {
    // One huge page extra, because mmap promises only page alignment: after the start is rounded
    // up, kPoolRegion bytes still fit inside the mapping.
    const size_t length = SmallBlockPool::kPoolRegion + kHugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    char* start = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(base), kHugePage));
    // Advice only: without transparent huge pages the region is used as it is.
    madvise(start, SmallBlockPool::kPoolRegion, MADV_HUGEPAGE);
    auto* region = reinterpret_cast<Region*>(start);
    region->previous = previous;
    region->length = length;
    region->base = base;
    OZO_POISON(start + kRegionHeader, SmallBlockPool::kPoolRegion - kRegionHeader);
    return region;
}

}  // namespace

SmallBlockPool::~SmallBlockPool() {
    void* region = regions_;
    while (region) {
        // Copied out first, since munmap takes away the memory that holds the link.
        const Region r = *static_cast<Region*>(region);
        OZO_UNPOISON(region, kPoolRegion);
        munmap(r.base, r.length);
        region = r.previous;
    }
}

int SmallBlockPool::ClassOf(size_t bytes) noexcept {
    const size_t r = RoundUp(bytes ? bytes : 1, kStep);
    if (r <= 1024) return int(r / kStep) - 1;
    // Taking r - 1 keeps an exact power of two as the last class of the lower octave. For 1100
    // bytes, r is 1152, octave 10 and step 128, which gives class 16; 65536 gives 63, the last
    // list.
    const int octave = std::bit_width(r - 1) - 1;  // 2^octave < r <= 2^(octave + 1)
    const size_t low = size_t(1) << octave, step = low / 8;
    return 16 + (octave - 10) * 8 + int((RoundUp(r, step) - low) / step) - 1;
}

size_t SmallBlockPool::ClassSize(size_t bytes) noexcept {
    const int c = ClassOf(bytes);
    if (c < 16) return size_t(c + 1) * kStep;
    // Inverts ClassOf: class 16 gives octave 10 and 1024 + 1 * 128 = 1152 bytes.
    const int octave = 10 + (c - 16) / 8;
    const size_t low = size_t(1) << octave;
    return low + size_t((c - 16) % 8 + 1) * (low / 8);
}

void* SmallBlockPool::Take(size_t bytes, size_t* granted) noexcept {
    if (bytes > kLargest) return nullptr;
    const int c = ClassOf(bytes);
    const size_t size = ClassSize(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    if (FreeBlock* block = free_[c]) {
        // Must come before the read of next, which lies inside the poisoned block.
        OZO_UNPOISON(block, size);
        free_[c] = block->next;
        freeBytes_ -= size;
        *granted = size;
        return block;
    }
    // Both pointers start null, so the first request finds no room and maps a region.
    if (size_t(end_ - next_) < size) {
        if (mapped_ + kPoolRegion > cap_) return nullptr;
        void* region = MapRegion(regions_);
        if (!region) return nullptr;
        // What is left of the region before is too small for this class; it stays unused.
        regions_ = region;
        mapped_ += kPoolRegion;
        next_ = static_cast<char*>(region) + kRegionHeader;
        end_ = static_cast<char*>(region) + kPoolRegion;
    }
    void* block = next_;
    next_ += size;
    OZO_UNPOISON(block, size);
    *granted = size;
    return block;
}

void SmallBlockPool::Give(void* block, size_t granted) noexcept {
    if (!block) return;
    // A granted size falls in its own class again, so the block returns to the list that serves
    // that size.
    const int c = ClassOf(granted);
    std::lock_guard<std::mutex> lock(mutex_);
    auto* node = static_cast<FreeBlock*>(block);
    node->next = free_[c];
    free_[c] = node;
    freeBytes_ += granted;
    OZO_POISON(block, granted);
}

size_t SmallBlockPool::MappedBytes() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return mapped_;
}

size_t SmallBlockPool::FreeBytes() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return freeBytes_;
}

}  // namespace OZOengine
