#include "engine/core/image_memory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_buffers.h"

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

}  // namespace
