#include "engine/core/image_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/small_block_pool.h"
#include "engine/core/working_memory.h"
#include "platform/memory_status.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OZO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OZO_ASAN 1
#endif
#ifdef OZO_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace OZOengine {

namespace {

constexpr size_t kPage = 4096;
constexpr uint64_t kSmallMagic = 0x4f5a4f736d616c6cull;
constexpr uint64_t kPooledMagic = 0x4f5a4f706f6f6c65ull;
constexpr uint64_t kMappedMagic = 0x4f5a4f6d61707065ull;
constexpr uint64_t kMidMagic = 0x4f5a4f6d69646d61ull;
// A mapped block waiting in the cache: freeing it again is a double free.
constexpr uint64_t kCachedMagic = 0x4f5a4f6361636865ull;
// Blocks kept for reuse at most in each cache, whatever their size: a labelling on 8 threads alone
// frees some 40 (each band's class tables, run labels and numbers), and each evicted one faults
// afresh next time.
constexpr size_t kMaxCachedBlocks = 64;
// Blocks from here up to kHugeBlock are mapped too and kept in a cache of their own, at most
// kMidCacheBytes: from the heap, glibc gives their pages back whenever the heap's top is freed, and a
// kernel run again faults them all in afresh (window tables, 16-bit histograms, work lists).
constexpr size_t kMidBlock = size_t(64) << 10;
constexpr size_t kMidCacheBytes = size_t(32) << 20;

// Sits in the 64 bytes before every block, so that a block is freed by its address alone.
struct alignas(kImageMemoryAlignment) BlockHeader {
    uint64_t magic;
    size_t capacity;  // usable bytes after the header
};
static_assert(sizeof(BlockHeader) == kImageMemoryAlignment);

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

size_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) : 0;
}

// Never destroyed, like the caches below.
SmallBlockPool& Pool() {
    static SmallBlockPool* pool = new SmallBlockPool(std::min<size_t>(size_t(4) << 30, PhysicalMemory() / 8));
    return *pool;
}

// From the pool while it has room, else from the heap.
void* AllocateSmall(size_t bytes, bool zeroed) noexcept {
    const size_t capacity = RoundUp(bytes ? bytes : 1, kImageMemoryAlignment);
    size_t granted = 0;
    void* p = Pool().Take(sizeof(BlockHeader) + capacity, &granted);
    uint64_t magic = kPooledMagic;
    if (!p) {
        p = std::aligned_alloc(kImageMemoryAlignment, sizeof(BlockHeader) + capacity);
        if (!p) return nullptr;
        granted = sizeof(BlockHeader) + capacity;
        magic = kSmallMagic;
    }
    auto* header = static_cast<BlockHeader*>(p);
    header->magic = magic;
    header->capacity = granted - sizeof(BlockHeader);
#ifdef OZO_ASAN
    // A pooled block stands for a heap block: bytes past the request stay out of bounds.
    if (magic == kPooledMagic)
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<uint8_t*>(header + 1) + bytes, header->capacity - bytes);
#endif
    if (zeroed) std::memset(header + 1, 0, bytes);
    return header + 1;
}

// A mapped block: one page for the header, then the 2 MB aligned bytes.
void* MapBlock(size_t capacity) noexcept {
    const size_t length = kPage + capacity + kHugeBlock;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t user = RoundUp(start + kPage, kHugeBlock);
    const uintptr_t end = start + length;
    if (user - kPage > start) munmap(base, user - kPage - start);
    if (end > user + capacity) munmap(reinterpret_cast<void*>(user + capacity), end - user - capacity);
    // Advice only: without transparent huge pages the block is used as it is.
    madvise(reinterpret_cast<void*>(user), capacity, MADV_HUGEPAGE);
    auto* header = reinterpret_cast<BlockHeader*>(user) - 1;
    header->magic = kMappedMagic;
    header->capacity = capacity;
    return reinterpret_cast<void*>(user);
}

// A mid-size block: one page for the header, then the bytes, page-aligned.
void* MapMidBlock(size_t capacity) noexcept {
    void* base = mmap(nullptr, kPage + capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    auto* header = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(base) + kPage) - 1;
    header->magic = kMidMagic;
    header->capacity = capacity;
    return header + 1;
}

void UnmapBlock(void* block) noexcept {
    const size_t capacity = HeaderOf(block)->capacity;
    munmap(static_cast<uint8_t*>(block) - kPage, kPage + capacity);
}

size_t DefaultCacheLimit() { return std::min<size_t>(size_t(1) << 30, PhysicalMemory() / 16); }

// Freed mapped blocks, oldest first; `live` is the magic of the blocks when in use.
class BlockCache {
public:
    BlockCache(uint64_t live, size_t limit) : live_(live), limit_(limit) {}

    // A cached block of at least `capacity` bytes and not much more, or null. Of equal fits the
    // latest freed: its pages are the likeliest to be in place and in cache (an image that was
    // allocated and never written gives back a block whose pages would all fault in afresh).
    void* Take(size_t capacity) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = blocks_.size();
        for (size_t i = 0; i < blocks_.size(); ++i) {
            const size_t c = HeaderOf(blocks_[i])->capacity;
            if (c >= capacity && c - capacity <= capacity / 4 &&
                (best == blocks_.size() || c <= HeaderOf(blocks_[best])->capacity))
                best = i;
        }
        if (best == blocks_.size()) return nullptr;
        void* block = blocks_[best];
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(best));
        bytes_ -= HeaderOf(block)->capacity;
        HeaderOf(block)->magic = live_;
#ifdef OZO_ASAN
        ASAN_UNPOISON_MEMORY_REGION(block, HeaderOf(block)->capacity);
#endif
        return block;
    }

    // Keeps the block or unmaps it; evicts the oldest blocks to stay under the cap.
    void Give(void* block) noexcept {
        std::vector<void*> evicted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const size_t capacity = HeaderOf(block)->capacity;
            HeaderOf(block)->magic = kCachedMagic;
            if (capacity > limit_) {
                evicted.push_back(block);
            } else {
#ifdef OZO_ASAN
                // A use after free of a kept block is still caught.
                ASAN_POISON_MEMORY_REGION(block, capacity);
#endif
                try {
                    blocks_.push_back(block);
                    bytes_ += capacity;
                } catch (...) {
                    evicted.push_back(block);
                }
                TrimLocked(limit_, evicted);
            }
        }
        for (void* b : evicted) Unmap(b);
    }

    size_t Trim(size_t to) noexcept {
        std::vector<void*> evicted;
        size_t released = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const size_t before = bytes_;
            TrimLocked(to, evicted);
            released = before - bytes_;
        }
        for (void* b : evicted) Unmap(b);
        return released;
    }

    size_t Bytes() noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

    size_t SetLimit(size_t limit) noexcept {
        size_t previous;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            previous = limit_;
            limit_ = limit;
        }
        Trim(limit);
        return previous;
    }

private:
    // Pops the oldest blocks; reserves nothing (evicted has room or the pop is still correct).
    void TrimLocked(size_t to, std::vector<void*>& evicted) noexcept {
        while (!blocks_.empty() && (bytes_ > to || blocks_.size() > kMaxCachedBlocks)) {
            void* oldest = blocks_.front();
            blocks_.erase(blocks_.begin());
            bytes_ -= HeaderOf(oldest)->capacity;
            try {
                evicted.push_back(oldest);
            } catch (...) {
                Unmap(oldest);
            }
        }
    }

    static void Unmap(void* block) noexcept {
#ifdef OZO_ASAN
        ASAN_UNPOISON_MEMORY_REGION(block, HeaderOf(block)->capacity);
#endif
        UnmapBlock(block);
    }

    const uint64_t live_;
    std::mutex mutex_;
    std::vector<void*> blocks_;
    size_t bytes_ = 0;
    size_t limit_;
};

// Never destroyed: blocks may be freed by static destructors after they would be gone.
BlockCache& Cache() {
    static BlockCache* cache = new BlockCache(kMappedMagic, DefaultCacheLimit());
    return *cache;
}

BlockCache& MidCache() {
    static BlockCache* cache = new BlockCache(kMidMagic, std::min(DefaultCacheLimit(), kMidCacheBytes));
    return *cache;
}

#ifndef NDEBUG
std::atomic<int64_t> failNth{0};
std::atomic<size_t> failAbove{SIZE_MAX};
std::atomic<int64_t> requests{0};
std::atomic<int64_t> failures{0};

bool InjectedFailure(size_t bytes) noexcept {
    const int64_t n = requests.fetch_add(1, std::memory_order_relaxed) + 1;
    const int64_t nth = failNth.load(std::memory_order_relaxed);
    if ((nth == 0 || n != nth) && bytes <= failAbove.load(std::memory_order_relaxed)) return false;
    failures.fetch_add(1, std::memory_order_relaxed);
    return true;
}
#endif

// A fresh block must fit in the memory the system can still give the process (a container's limit
// included): pages promised beyond it would have the kernel end the process when first touched.
// Blocks kept for reuse are given back first when they are what stands in the way.
bool Affordable(size_t bytes) noexcept {
    try {
        if (ozo::MemoryAvailableFor(bytes)) return true;
        if (ReleaseCachedImageMemory() == 0) return false;
        return ozo::MemoryAvailableFor(bytes, true);
    } catch (...) {
        return false;
    }
}

}  // namespace

#ifndef NDEBUG
ScopedImageMemoryFailure::ScopedImageMemoryFailure(int64_t nth, size_t above) {
    requests.store(0);
    failures.store(0);
    failAbove.store(above);
    failNth.store(nth);
}

ScopedImageMemoryFailure::~ScopedImageMemoryFailure() {
    failNth.store(0);
    failAbove.store(SIZE_MAX);
}

int64_t ScopedImageMemoryFailure::Requests() { return requests.load(); }
int64_t ScopedImageMemoryFailure::Failures() { return failures.load(); }
#endif

void* TryAllocateImageMemory(size_t bytes, bool zeroed) noexcept {
#ifndef NDEBUG
    if (InjectedFailure(bytes)) return nullptr;
#endif
    if (bytes < kMidBlock) return AllocateSmall(bytes, zeroed);
    // Beyond any address space; also keeps the rounding below from overflowing.
    if (bytes > (size_t(1) << 56)) return nullptr;
    const bool mid = bytes < kHugeBlock;
    const size_t capacity = RoundUp(bytes, mid ? kPage : kHugeBlock);
    void* block = (mid ? MidCache() : Cache()).Take(capacity);
    if (block) {
        if (zeroed) std::memset(block, 0, bytes);
    } else {
        if (!mid && !Affordable(capacity)) return nullptr;
        // Fresh anonymous pages read as zero.
        block = mid ? MapMidBlock(capacity) : MapBlock(capacity);
        if (!block) return nullptr;
        // Not weighed one by one, but a step's later needs see them taken.
        if (mid) ozo::NoteMemoryTaken(capacity);
    }
#ifdef OZO_ASAN
    // A mid-size block stands for a heap block: bytes past the request stay out of bounds.
    if (mid) ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(block) + bytes, capacity - bytes);
#endif
    return block;
}

bool WorkingMemoryAvailable(uint64_t bytes) noexcept {
    if (bytes < kHugeBlock) return true;
    return bytes <= (uint64_t(1) << 56) && Affordable(size_t(bytes));
}

void* AllocateImageMemory(size_t bytes, bool zeroed) {
    void* block = TryAllocateImageMemory(bytes, zeroed);
    if (!block) throw std::bad_alloc();
    return block;
}

void FreeImageMemory(void* block) noexcept {
    if (!block) return;
    BlockHeader* header = HeaderOf(block);
    if (header->magic == kSmallMagic) {
        header->magic = 0;
        std::free(header);
    } else if (header->magic == kPooledMagic) {
        header->magic = 0;
        Pool().Give(header, sizeof(BlockHeader) + header->capacity);
    } else if (header->magic == kMappedMagic) {
        Cache().Give(block);
    } else if (header->magic == kMidMagic) {
        MidCache().Give(block);
    } else {
        std::abort();  // not a block of this allocator, or freed twice
    }
}

void ReturnImageMemory(void* block) noexcept {
    if (!block) return;
    BlockHeader* header = HeaderOf(block);
    if (header->magic == kMappedMagic || header->magic == kMidMagic) {
        header->magic = 0;
#ifdef OZO_ASAN
        ASAN_UNPOISON_MEMORY_REGION(block, header->capacity);
#endif
        UnmapBlock(block);
    } else {
        FreeImageMemory(block);
    }
}

void ShrinkImageMemory(void* block, size_t bytes) noexcept {
    if (!block) return;
    BlockHeader* header = HeaderOf(block);
    if (header->magic != kMappedMagic) return;
    const size_t capacity = RoundUp(bytes ? bytes : 1, kHugeBlock);
    if (capacity >= header->capacity) return;
    munmap(static_cast<uint8_t*>(block) + capacity, header->capacity - capacity);
    header->capacity = capacity;
}

size_t ReleaseCachedImageMemory() noexcept { return Cache().Trim(0) + MidCache().Trim(0); }

size_t CachedImageMemoryBytes() noexcept { return Cache().Bytes() + MidCache().Bytes(); }

size_t SetImageMemoryCacheLimit(size_t bytes) noexcept {
    MidCache().SetLimit(std::min(bytes, kMidCacheBytes));
    return Cache().SetLimit(bytes);
}

}  // namespace OZOengine
