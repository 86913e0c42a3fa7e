// Rows whose blocks the threads share: every row once in contiguous blocks, a team no larger than
// the grain allows, many blocks a thread, and a thread that stalls in one block leaves the rest to
// the threads still running.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace {

// What a loop body throws in these tests: the parallel loops carry any exception, whatever its type.
struct Failed {
    int64_t at;
};

bool Parallel() { return ozo::ProcessorCount() > 1 && ozo::ThreadLimit() > 1; }

struct Block {
    int64_t begin, end;
    std::thread::id thread;
};

std::vector<Block> BlocksOf(int64_t rows, int64_t minRows, int64_t minBlockRows = 1) {
    std::mutex m;
    std::vector<Block> blocks;
    ozo::ParallelRowsShared(rows, minRows, [&](int64_t begin, int64_t end) {
        std::lock_guard<std::mutex> lock(m);
        blocks.push_back({begin, end, std::this_thread::get_id()});
    }, minBlockRows);
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.begin < b.begin; });
    return blocks;
}

TEST(ParallelRowsShared, CoversEveryRowOnceOnATeamTheGrainAllows) {
    struct Case {
        int64_t rows, minRows;
    };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{7, 1}, Case{1000, 0}, Case{1001, 64},
                         Case{100003, 16}, Case{300, 100}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, grain " << c.minRows);
        const std::vector<Block> blocks = BlocksOf(c.rows, c.minRows);
        if (c.rows <= 0) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        int64_t next = 0;
        std::set<std::thread::id> threads;
        for (const Block& b : blocks) {
            EXPECT_EQ(b.begin, next);
            EXPECT_LT(b.begin, b.end);
            next = b.end;
            threads.insert(b.thread);
        }
        EXPECT_EQ(next, c.rows);
        const int64_t grain = std::max<int64_t>(1, c.minRows);
        EXPECT_LE(int64_t(threads.size()), std::max<int64_t>(1, std::min<int64_t>(ozo::ThreadLimit(), c.rows / grain)));
        if (c.rows / grain < 2) {
            EXPECT_EQ(blocks.size(), 1u);
        }
    }
}

TEST(ParallelRowsShared, CutsManyBlocksAThread) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the rows run serially";
    ozo::ScopedThreadLimit two(2);
    EXPECT_EQ(int64_t(BlocksOf(100000, 1).size()), 2 * ozo::kSharedBlocksPerThread);
    // No more blocks than rows, nor blocks below the least a block asks, but one a thread at least.
    EXPECT_EQ(BlocksOf(5, 1).size(), 5u);
    EXPECT_EQ(BlocksOf(1000, 1, 100).size(), 10u);
    EXPECT_EQ(BlocksOf(1000, 1, 1000).size(), 2u);
}

// The pooled thread stalls in the first block it takes; the caller runs every other block.
TEST(ParallelRowsShared, AStalledThreadsBlocksGoToTheThreadStillRunning) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the rows run serially";
    ozo::ScopedThreadLimit two(2);
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 5; ++round) {
        std::atomic<bool> stalled{false};
        std::atomic<int64_t> byCaller{0};
        ozo::ParallelRowsShared(1000, 1, [&](int64_t begin, int64_t end) {
            if (std::this_thread::get_id() == caller) {
                byCaller.fetch_add(end - begin);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return;
            }
            if (!stalled.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
        const int64_t block = 1000 / (2 * ozo::kSharedBlocksPerThread);
        if (stalled) {
            EXPECT_GE(byCaller.load(), 1000 - block - 1) << "round " << round;
        } else {
            EXPECT_EQ(byCaller.load(), 1000) << "round " << round;
        }
    }
}

TEST(ParallelRowsShared, RethrowsTheFailureOfTheLowestFailingBlock) {
    for (int threads : {1, 4}) {
        ozo::ScopedThreadLimit limit(threads);
        try {
            ozo::ParallelRowsShared(4096, 1, [&](int64_t begin, int64_t end) {
                // A block throws at its first failing row, as a serial loop over its rows would.
                if (begin <= 1000 && 1000 < end) throw Failed{1000};
                if (begin <= 3000 && 3000 < end) throw Failed{3000};
            });
            ADD_FAILURE() << "no exception";
        } catch (const Failed& failed) {
            EXPECT_EQ(failed.at, 1000);
        }
    }
}

}  // namespace
