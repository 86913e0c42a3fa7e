// Loops of more blocks than threads: every block runs once, no more threads than asked run them at
// a time, and a thread that stalls in one block leaves the others to the threads still running.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace {

// What a loop body throws in these tests: the parallel loops carry any exception, whatever its type.
struct Failed {
    int64_t at;
};

bool Parallel() { return ozo::ProcessorCount() > 1 && ozo::ThreadLimit() > 1; }

TEST(ParallelBlocks, EveryBlockOnceOnNoMoreThreadsThanAsked) {
    struct Case {
        int64_t blocks;
        int threads;
    };
    const Case cases[] = {{64, 3}, {7, 2}, {5, 8}, {1, 4}, {33, 1}, {0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blocks) + " blocks on " + std::to_string(c.threads) + " threads");
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> runs(size_t(c.blocks));
            std::atomic<int> running{0}, most{0};
            ozo::ParallelBlocks(c.blocks, c.threads, [&](int64_t k) {
                const int now = running.fetch_add(1) + 1;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                runs[size_t(k)].fetch_add(1);
                std::this_thread::yield();
                running.fetch_sub(1);
            });
            for (int64_t k = 0; k < c.blocks; ++k) ASSERT_EQ(runs[size_t(k)].load(), 1) << "block " << k;
            ASSERT_LE(most.load(), std::max(1, std::min(c.threads, ozo::ThreadLimit())));
        }
    }
}

// The first block the pooled thread takes stalls it; the caller, done with its own blocks, takes every
// block still free, the pooled thread's share among them, instead of leaving them to the stalled one.
TEST(ParallelBlocks, AStalledThreadsBlocksGoToTheThreadStillRunning) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the blocks run serially";
    const std::thread::id caller = std::this_thread::get_id();
    const int64_t blocks = 16;
    for (int round = 0; round < 5; ++round) {
        std::atomic<bool> stalled{false};
        std::atomic<int> byCaller{0};
        ozo::ParallelBlocks(blocks, 2, [&](int64_t) {
            if (std::this_thread::get_id() == caller) {
                byCaller.fetch_add(1);
                // Time for the pooled thread to come and take its first block.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return;
            }
            if (!stalled.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
        // The pooled thread stalled in the first block it took; the caller ran all the others (or
        // all of them, when no pooled thread came).
        EXPECT_EQ(byCaller.load(), stalled ? blocks - 1 : blocks) << "round " << round;
    }
}

TEST(ParallelBlocks, TheLowestFailingBlocksExceptionIsRethrown) {
    for (int threads : {1, 3}) {
        std::vector<std::atomic<int>> runs(40);
        try {
            ozo::ParallelBlocks(40, threads, [&](int64_t k) {
                runs[size_t(k)].fetch_add(1);
                if (k == 9 || k == 23) throw Failed{k};
            });
            ADD_FAILURE() << "no exception, " << threads << " threads";
        } catch (const Failed& failed) {
            EXPECT_EQ(failed.at, 9) << threads << " threads";
        }
        // Blocks below the failure all ran.
        for (int k = 0; k < 9; ++k) EXPECT_EQ(runs[size_t(k)].load(), 1) << "block " << k << ", " << threads << " threads";
    }
}

}  // namespace
