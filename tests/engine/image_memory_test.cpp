#include "engine/core/image_memory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_buffers.h"
#include "platform/memory_status.h"

#if defined(__SANITIZE_ADDRESS__)
#define OZO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OZO_TEST_ASAN 1
#endif
#endif
#ifdef OZO_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

using namespace OZOengine;

namespace {

// The cache is process-wide: every test here starts and ends with it empty and at a known cap.
class ImageMemoryTest : public ::testing::Test {
protected:
    ImageMemoryTest() : savedLimit_(SetImageMemoryCacheLimit(size_t(256) << 20)) { ReleaseCachedImageMemory(); }
    ~ImageMemoryTest() override {
        ReleaseCachedImageMemory();
        SetImageMemoryCacheLimit(savedLimit_);
    }

private:
    size_t savedLimit_;
};

bool AllEqual(const uint8_t* p, size_t n, uint8_t value) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

TEST_F(ImageMemoryTest, BlocksAreAlignedAndWholeBytesUsable) {
    const size_t sizes[] = {0, 1, 63, 64, 4097, kHugeBlock - 1, kHugeBlock, kHugeBlock + 1, 5 * kHugeBlock + 3};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<uint8_t*>(AllocateImageMemory(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kImageMemoryAlignment, 0u);
        if (bytes >= kHugeBlock) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugeBlock, 0u);
        }
        // Every byte asked for can be written and read (AddressSanitizer checks the small ones).
        std::memset(p, 0x5a, bytes);
        EXPECT_TRUE(AllEqual(p, bytes, 0x5a));
        FreeImageMemory(p);
    }
    FreeImageMemory(nullptr);
}

TEST_F(ImageMemoryTest, RequestsBeyondAnyMemoryFailCleanly) {
    for (size_t bytes : {size_t(1) << 62, SIZE_MAX, SIZE_MAX - kHugeBlock + 1}) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(AllocateImageMemory(bytes), std::bad_alloc);
        EXPECT_THROW(AllocateImageMemory(bytes, true), std::bad_alloc);
        EXPECT_EQ(TryAllocateImageMemory(bytes), nullptr);
    }
    EXPECT_THROW(MakeImageMemory<double>(SIZE_MAX / 4), std::bad_alloc);
    EXPECT_THROW(MakeImageMemory<int32_t>(size_t(1) << 61), std::bad_alloc);
}

// A fresh block is weighed against the memory the system reports before it is mapped; blocks kept
// for reuse are given back when they stand in the way, and a kept block that fits is still taken.
TEST_F(ImageMemoryTest, FreshBlocksBeyondTheAvailableMemoryAreRefused) {
    void* kept = AllocateImageMemory(4 * kHugeBlock);
    FreeImageMemory(kept);
    ASSERT_EQ(CachedImageMemoryBytes(), 4 * kHugeBlock);
    int asked = 0;
    ozo::OverrideMemoryStatus([&asked](ozo::MemoryStatus& s) {
        ++asked;
        s.totalPhysical = 64 * kHugeBlock;
        s.availablePhysical = 8 * kHugeBlock;
        return true;
    });
    // Taken from the cache: nothing new is promised.
    void* reused = TryAllocateImageMemory(4 * kHugeBlock);
    EXPECT_EQ(reused, kept);
    EXPECT_EQ(asked, 0);
    FreeImageMemory(reused);
    void* fits = TryAllocateImageMemory(8 * kHugeBlock);
    EXPECT_NE(fits, nullptr);
    FreeImageMemory(fits);
    EXPECT_EQ(TryAllocateImageMemory(8 * kHugeBlock + 1), nullptr);
    EXPECT_THROW(AllocateImageMemory(100 * kHugeBlock), std::bad_alloc);
    EXPECT_THROW(MakeImageMemory<uint16_t>(size_t(1) << 30), std::bad_alloc);
    // The refusal gave the kept blocks back, in case they were what stood in the way.
    EXPECT_EQ(CachedImageMemoryBytes(), 0u);
    // Small blocks are not weighed.
    asked = 0;
    void* small = AllocateImageMemory(kHugeBlock - 1);
    EXPECT_EQ(asked, 0);
    FreeImageMemory(small);
    ozo::OverrideMemoryStatus({});
    void* after = TryAllocateImageMemory(8 * kHugeBlock + 1);
    EXPECT_NE(after, nullptr);
    FreeImageMemory(after);
}

TEST_F(ImageMemoryTest, ZeroedBlocksAreZeroEvenWhenReused) {
    for (size_t bytes : {size_t(100), size_t(3) * kHugeBlock + 5}) {
        SCOPED_TRACE(bytes);
        auto* dirty = static_cast<uint8_t*>(AllocateImageMemory(bytes));
        std::memset(dirty, 0xff, bytes);
        FreeImageMemory(dirty);
        auto* zeroed = static_cast<uint8_t*>(AllocateImageMemory(bytes, true));
        EXPECT_TRUE(AllEqual(zeroed, bytes, 0));
        FreeImageMemory(zeroed);
    }
}

TEST_F(ImageMemoryTest, FreedLargeBlocksAreReusedUpToTheCap) {
    const size_t bytes = 4 * kHugeBlock;
    void* first = AllocateImageMemory(bytes);
    FreeImageMemory(first);
    EXPECT_EQ(CachedImageMemoryBytes(), bytes);
    // A slightly smaller request takes the kept block, its contents as they were.
    void* again = AllocateImageMemory(bytes - 1000);
    EXPECT_EQ(again, first);
    EXPECT_EQ(CachedImageMemoryBytes(), 0u);
    // One far smaller does not tie up a large block.
    FreeImageMemory(again);
    void* small = AllocateImageMemory(kHugeBlock);
    EXPECT_NE(small, first);
    FreeImageMemory(small);
    EXPECT_EQ(CachedImageMemoryBytes(), bytes + kHugeBlock);

    EXPECT_EQ(ReleaseCachedImageMemory(), bytes + kHugeBlock);
    EXPECT_EQ(CachedImageMemoryBytes(), 0u);

    // Over the cap nothing is kept, and lowering the cap trims.
    SetImageMemoryCacheLimit(2 * kHugeBlock);
    FreeImageMemory(AllocateImageMemory(bytes));
    EXPECT_EQ(CachedImageMemoryBytes(), 0u);
    FreeImageMemory(AllocateImageMemory(kHugeBlock));
    EXPECT_EQ(CachedImageMemoryBytes(), kHugeBlock);
    SetImageMemoryCacheLimit(0);
    EXPECT_EQ(CachedImageMemoryBytes(), 0u);
}

TEST_F(ImageMemoryTest, ShrinkKeepsTheAddressAndTheFirstBytes) {
    auto* p = static_cast<uint8_t*>(AllocateImageMemory(6 * kHugeBlock));
    for (size_t i = 0; i < kHugeBlock + 10; ++i) p[i] = uint8_t(i % 251);
    ShrinkImageMemory(p, kHugeBlock + 10);
    for (size_t i = 0; i < kHugeBlock + 10; ++i) ASSERT_EQ(p[i], uint8_t(i % 251)) << i;
    FreeImageMemory(p);
    // Freed after the shrink, the block counts only what it still holds.
    EXPECT_EQ(CachedImageMemoryBytes(), 2 * kHugeBlock);
    auto* q = static_cast<uint8_t*>(AllocateImageMemory(50));
    q[49] = 3;
    ShrinkImageMemory(q, 1);
    EXPECT_EQ(q[49], 3);
    FreeImageMemory(q);
}

TEST_F(ImageMemoryTest, OwnerFreesItsBlock) {
    ImageMemory<uint32_t> words = MakeImageMemory<uint32_t>(kHugeBlock / 4 * 3, true);
    words[kHugeBlock / 4 * 3 - 1] = 9;
    uint32_t* raw = words.get();
    words.reset();
    EXPECT_EQ(CachedImageMemoryBytes(), 3 * kHugeBlock);
    ImageMemory<uint32_t> again = MakeImageMemory<uint32_t>(kHugeBlock / 4 * 3);
    EXPECT_EQ(again.get(), raw);
}

TEST_F(ImageMemoryTest, IntBuffersReport442WhenTheyCannotBeHad) {
    struct Case { int64_t n; int status; };
    for (const Case c : {Case{0, 0}, Case{1000, 0}, Case{int64_t(kHugeBlock), 0}, Case{-1, ST_NO_MEMORY_OBJECT},
                         Case{INT64_MAX, ST_NO_MEMORY_OBJECT}, Case{int64_t(1) << 60, ST_NO_MEMORY_OBJECT}}) {
        SCOPED_TRACE(c.n);
        int status = -1;
        int32_t* p = AllocateIntBuffer(c.n, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(p == nullptr, c.status != 0);
        if (p && c.n > 0) p[c.n - 1] = 1;
        FreeThreeBuffers(p, static_cast<int32_t*>(nullptr), static_cast<uint8_t*>(nullptr));
    }
}

// A call that frees dozens of work blocks (a labelling on many threads) finds them all again at its
// next run, rather than fresh pages for all but the last few.
TEST_F(ImageMemoryTest, DozensOfFreedBlocksAreAllKeptForReuse) {
    constexpr int kBlocks = 48;
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(AllocateImageMemory(kHugeBlock));
    for (void* b : blocks) FreeImageMemory(b);
    EXPECT_EQ(CachedImageMemoryBytes(), kBlocks * kHugeBlock);
    std::set<void*> freed(blocks.begin(), blocks.end());
    std::vector<void*> again;
    for (int i = 0; i < kBlocks; ++i) again.push_back(AllocateImageMemory(kHugeBlock));
    for (void* b : again) EXPECT_EQ(freed.count(b), 1u);
    EXPECT_EQ(CachedImageMemoryBytes(), 0u);
    for (void* b : again) FreeImageMemory(b);
}

// Of blocks that fit equally the latest freed comes back first (its pages are in place and warm),
// in both caches.
TEST_F(ImageMemoryTest, EqualFitsGiveTheLatestFreedBlock) {
    for (const size_t bytes : {size_t(4) * kHugeBlock, size_t(256) << 10}) {
        void* older = AllocateImageMemory(bytes);
        void* newer = AllocateImageMemory(bytes);
        FreeImageMemory(older);
        FreeImageMemory(newer);
        void* first = AllocateImageMemory(bytes);
        void* second = AllocateImageMemory(bytes);
        EXPECT_EQ(first, newer) << bytes;
        EXPECT_EQ(second, older) << bytes;
        FreeImageMemory(first);
        FreeImageMemory(second);
    }
}

// Blocks from 64 KB up to a huge block are kept too (from the heap their pages would go back to the
// system and fault in afresh at the next call), in a cache of their own that a labelling's dozens of
// large blocks never push out; smaller ones stay with the heap.
TEST_F(ImageMemoryTest, MidSizeBlocksAreKeptApartFromLargeOnes) {
    struct Case {
        size_t bytes;
        size_t kept;  // bytes the cache holds after the free
    };
    for (const Case c : {Case{1000, 0}, Case{(size_t(64) << 10) - 1, 0}, Case{size_t(64) << 10, size_t(64) << 10},
                         Case{300000, 303104}, Case{kHugeBlock - 1, kHugeBlock}}) {
        SCOPED_TRACE(c.bytes);
        void* block = AllocateImageMemory(c.bytes);
        std::memset(block, 0x11, c.bytes);
        FreeImageMemory(block);
        EXPECT_EQ(CachedImageMemoryBytes(), c.kept);
        void* again = AllocateImageMemory(c.bytes, true);
        if (c.kept) {
            EXPECT_EQ(again, block);
        }
        EXPECT_TRUE(AllEqual(static_cast<uint8_t*>(again), c.bytes, 0));
        FreeImageMemory(again);
        EXPECT_EQ(ReleaseCachedImageMemory(), c.kept);
    }

    // A full set of large blocks does not evict the mid-size one, nor the other way round.
    void* mid = AllocateImageMemory(size_t(100) << 10);
    std::vector<void*> large;
    for (int i = 0; i < 64; ++i) large.push_back(AllocateImageMemory(kHugeBlock));
    FreeImageMemory(mid);
    for (void* b : large) FreeImageMemory(b);
    EXPECT_EQ(CachedImageMemoryBytes(), 64 * kHugeBlock + (size_t(100) << 10));
    EXPECT_EQ(AllocateImageMemory(size_t(100) << 10), mid);
    FreeImageMemory(mid);

    // Mid-size blocks are kept up to 32 MB whatever the cap above it; a cap of 0 keeps none.
    ReleaseCachedImageMemory();
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(AllocateImageMemory(kHugeBlock - 4096));
    for (void* b : blocks) FreeImageMemory(b);
    EXPECT_LE(CachedImageMemoryBytes(), size_t(32) << 20);
    EXPECT_GE(CachedImageMemoryBytes(), (size_t(32) << 20) - kHugeBlock);
    SetImageMemoryCacheLimit(0);
    EXPECT_EQ(CachedImageMemoryBytes(), 0u);
    FreeImageMemory(AllocateImageMemory(size_t(100) << 10));
    EXPECT_EQ(CachedImageMemoryBytes(), 0u);
}

#ifdef OZO_TEST_ASAN
// A mid-size or pooled small block stands for a heap block: the bytes past the request are out of
// bounds, also when the block comes back for a smaller request, and all of it once freed.
TEST_F(ImageMemoryTest, BytesPastARequestAndFreedBlocksArePoisoned) {
    for (const auto& [first, second] : {std::pair<size_t, size_t>{200000, 180000}, {3000, 2900}}) {
        SCOPED_TRACE(first);
        auto* p = static_cast<uint8_t*>(AllocateImageMemory(first));
        EXPECT_FALSE(__asan_address_is_poisoned(p));
        EXPECT_FALSE(__asan_address_is_poisoned(p + first - 1));
        EXPECT_TRUE(__asan_address_is_poisoned(p + first));
        FreeImageMemory(p);
        EXPECT_TRUE(__asan_address_is_poisoned(p));
        EXPECT_TRUE(__asan_address_is_poisoned(p + first - 1));
        auto* q = static_cast<uint8_t*>(AllocateImageMemory(second));
        ASSERT_EQ(q, p);
        EXPECT_FALSE(__asan_address_is_poisoned(q + second - 1));
        EXPECT_TRUE(__asan_address_is_poisoned(q + second));
        FreeImageMemory(q);
    }
}
#endif

}  // namespace
