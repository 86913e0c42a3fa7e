/*
 * Four threads allocate blocks, fill them with a mark of their own, read the mark back and free
 * them, so a block owned by two threads at once shows up as a foreign byte. Mismatches are counted
 * per thread and judged only after the joins, so the counters need no lock.
 */
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_memory.h"

using namespace OZOengine;

namespace {

// Threads take and give back large blocks through the shared cache; a block handed to two threads
// at once would mix their patterns.
TEST(ImageMemoryThreads, BlocksAreNeverSharedBetweenThreads) {
    // The limit is process-wide, so the old value is kept and put back at the end.
    const size_t saved = SetImageMemoryCacheLimit(size_t(64) << 20);
    std::vector<std::thread> threads;
    std::vector<int> mixed(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mixed] {
            for (int round = 0; round < 40; ++round) {
                const size_t bytes = kHugeBlock * size_t(1 + (round + t) % 3);
                auto* p = static_cast<uint8_t*>(AllocateImageMemory(bytes, round % 2 == 0));
                // Marks never coincide between threads: t = 0 uses 0 to 39, t = 1 uses 50 to 89,
                // and t = 3 ends at 189, within a byte.
                const uint8_t mark = uint8_t(t * 50 + round);
                std::memset(p, mark, bytes);
                std::this_thread::yield();
                for (size_t i = 0; i < bytes; i += 4096)
                    if (p[i] != mark) ++mixed[size_t(t)];
                FreeImageMemory(p);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mixed[size_t(t)], 0) << t;
    ReleaseCachedImageMemory();
    SetImageMemoryCacheLimit(saved);
}

// The same for small blocks, which threads take from and give back to one pool.
TEST(ImageMemoryThreads, SmallBlocksAreNeverSharedBetweenThreads) {
    std::vector<std::thread> threads;
    std::vector<int> mixed(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mixed] {
            std::vector<std::pair<uint8_t*, uint8_t>> held;
            for (int round = 0; round < 2000; ++round) {
                // Sizes run from 64 to 64 + 997 * 39 = 38947 bytes, so the 64 bytes checked below
                // exist in every block.
                const size_t bytes = size_t(64 + 997 * ((round + t) % 40));
                auto* p = static_cast<uint8_t*>(AllocateImageMemory(bytes, round % 3 == 0));
                const uint8_t mark = uint8_t(t * 60 + round % 60);
                std::memset(p, mark, bytes);
                held.emplace_back(p, mark);
                if (held.size() > 8 || round % 5 == 0) {
                    // A copy, not a reference: the erase on the next line would shift another
                    // entry into its place.
                    const auto [q, m] = held.front();
                    held.erase(held.begin());
                    for (size_t i = 0; i < 64; ++i)
                        if (q[i] != m) ++mixed[size_t(t)];
                    FreeImageMemory(q);
                }
            }
            for (const auto& [q, m] : held) {
                for (size_t i = 0; i < 64; ++i)
                    if (q[i] != m) ++mixed[size_t(t)];
                FreeImageMemory(q);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mixed[size_t(t)], 0) << t;
}

}  // namespace
