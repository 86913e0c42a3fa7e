#include "engine/core/small_block_pool.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_memory.h"

using namespace OZOengine;

namespace {

// Every size a request can have gets a class that holds it, 64-byte aligned, wasting at most a
// 64-byte step up to 1 KB and an eighth beyond; and a block of a class is granted that class.
TEST(SmallBlockPool, EveryRequestGetsATightClassThatHoldsIt) {
    struct Case {
        size_t bytes, size;
    };
    for (const Case c : {Case{1, 64}, Case{64, 64}, Case{65, 128}, Case{1024, 1024}, Case{1025, 1152},
                         Case{2048, 2048}, Case{2049, 2304}, Case{3136, 3328}, Case{4200, 4608},
                         Case{65536, 65536}}) {
        EXPECT_EQ(SmallBlockPool::ClassSize(c.bytes), c.size) << c.bytes;
    }
    size_t previous = 0;
    for (size_t bytes = 1; bytes <= SmallBlockPool::kLargest; ++bytes) {
        const size_t size = SmallBlockPool::ClassSize(bytes);
        ASSERT_GE(size, bytes);
        ASSERT_EQ(size % 64, 0u) << bytes;
        ASSERT_LE(size, bytes <= 1024 ? bytes + 63 : bytes + bytes / 8 + 63) << bytes;
        ASSERT_GE(size, previous) << bytes;
        previous = size;
    }
    SmallBlockPool pool(SmallBlockPool::kPoolRegion);
    size_t granted = 0;
    void* block = pool.Take(3000, &granted);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(granted, SmallBlockPool::ClassSize(3000));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    pool.Give(block, granted);
    EXPECT_EQ(pool.Take(SmallBlockPool::kLargest + 1, &granted), nullptr);
}

// A freed block comes back for the next request of its class and of no other; blocks in use never
// overlap.
TEST(SmallBlockPool, FreedBlocksServeTheirClassAndLiveOnesNeverOverlap) {
    SmallBlockPool pool(SmallBlockPool::kPoolRegion);
    std::vector<std::pair<uint8_t*, size_t>> live;
    for (size_t bytes : {1, 100, 3000, 3150, 4200, 40000, 65536, 100, 3000}) {
        size_t granted = 0;
        auto* p = static_cast<uint8_t*>(pool.Take(bytes, &granted));
        ASSERT_NE(p, nullptr);
        std::memset(p, int(live.size() + 1), granted);
        live.emplace_back(p, granted);
    }
    for (size_t i = 0; i < live.size(); ++i)
        for (size_t k = 0; k < live[i].second; ++k) ASSERT_EQ(live[i].first[k], uint8_t(i + 1)) << i;

    const auto [block3000, size3000] = live[2];
    pool.Give(block3000, size3000);
    EXPECT_EQ(pool.FreeBytes(), size3000);
    size_t granted = 0;
    void* other = pool.Take(5000, &granted);  // another class: fresh memory
    EXPECT_NE(other, block3000);
    pool.Give(other, granted);
    EXPECT_EQ(pool.Take(3050, &granted), block3000);  // 3,050 shares the class of 3,000
    EXPECT_EQ(granted, size3000);
    EXPECT_EQ(pool.FreeBytes(), SmallBlockPool::ClassSize(5000));
}

// Past its cap the pool refuses; what was given back still serves.
TEST(SmallBlockPool, RefusesPastItsCapAndStillReusesFreedBlocks) {
    SmallBlockPool pool(SmallBlockPool::kPoolRegion);
    std::vector<void*> blocks;
    size_t granted = 0;
    while (void* p = pool.Take(SmallBlockPool::kLargest, &granted)) blocks.push_back(p);
    EXPECT_EQ(pool.MappedBytes(), SmallBlockPool::kPoolRegion);
    EXPECT_EQ(blocks.size(), SmallBlockPool::kPoolRegion / SmallBlockPool::kLargest - 1);  // the header's share
    EXPECT_EQ(pool.Take(SmallBlockPool::kLargest, &granted), nullptr);
    EXPECT_EQ(pool.MappedBytes(), SmallBlockPool::kPoolRegion);
    pool.Give(blocks.back(), SmallBlockPool::kLargest);
    EXPECT_EQ(pool.Take(SmallBlockPool::kLargest, &granted), blocks.back());
    SmallBlockPool none(0);
    EXPECT_EQ(none.Take(64, &granted), nullptr);
}

// The flags the kernel keeps for the mapping that holds an address ("hg": advised for huge pages).
std::string MappingFlags(const void* address) {
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

// Small image blocks (a thumbnail's pixels, a small image) come from the pool, in memory the
// kernel is asked to back with huge pages, as large blocks are.
TEST(SmallBlockPool, SmallImageBlocksLieInHugePageMemory) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages here";
    for (size_t bytes : {size_t(1), size_t(3072), size_t(60000)}) {
        void* block = AllocateImageMemory(bytes);
        const std::string flags = MappingFlags(block);
        EXPECT_NE(flags.find(" hg"), std::string::npos) << bytes << ": " << flags;
        FreeImageMemory(block);
        EXPECT_EQ(AllocateImageMemory(bytes), block) << bytes;  // the freed block serves again
        FreeImageMemory(block);
    }
}

}  // namespace
