/*
 * Checks how ParallelRows cuts a range into blocks, which threads run them, and which exception
 * comes back when several blocks fail. Most checks record the blocks of a call under a mutex, sort
 * them by first row once the loop has returned, and walk the sorted list. The thread limit is
 * process state that ScopedThreadLimit narrows for a scope, so the tests nest these objects and
 * read the limit again after each scope ends. Tests that need a real split skip themselves where
 * only one thread can run.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/parallel.h"

namespace {

// What a loop body throws in these tests: the parallel loops carry any exception, whatever its type.
struct Failed {
    // The first row of the block that threw, or -1 when a single block covered all the rows.
    int64_t at;
};

// Half-open: end is the first row after the block, so neighbours meet where one's end equals the
// next one's begin.
struct Block {
    int64_t begin, end;
};

// The blocks one call hands out, in the order of their first row.
std::vector<Block> BlocksOf(int64_t rows, int64_t minRows) {
    std::mutex m;
    std::vector<Block> blocks;
    ozo::ParallelRows(rows, minRows, [&](int64_t begin, int64_t end) {
        std::lock_guard<std::mutex> lock(m);
        blocks.push_back({begin, end});
    });
    // Blocks are recorded in the order they got the lock, which varies from run to run; sorting
    // makes the list comparable.
    std::sort(blocks.begin(), blocks.end(), [](Block a, Block b) { return a.begin < b.begin; });
    return blocks;
}

bool Parallel() { return ozo::ProcessorCount() > 1 && ozo::ThreadLimit() > 1; }

TEST(ParallelRows, CoversEveryRowOnceInContiguousBlocks) {
    struct Case { int64_t rows, minRows; };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{7, 1}, Case{1000, 1}, Case{1000, 0},
                         Case{1001, 64}, Case{100003, 16}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, grain " << c.minRows);
        const std::vector<Block> blocks = BlocksOf(c.rows, c.minRows);
        if (c.rows <= 0) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_FALSE(blocks.empty());
        int64_t next = 0;
        for (const Block& b : blocks) {
            // Starting exactly where the previous block ended rules out both a gap and an overlap.
            // The check of next against the row count after the loop catches a missing tail.
            EXPECT_EQ(b.begin, next);
            EXPECT_LT(b.begin, b.end);
            // Each thread's share is worth a thread.
            if (blocks.size() > 1) {
                EXPECT_GE(b.end - b.begin, c.minRows);
            }
            next = b.end;
        }
        EXPECT_EQ(next, c.rows);
        EXPECT_LE(int(blocks.size()), ozo::ThreadLimit());
    }
}

TEST(ParallelRows, SplitsLargeRangesAcrossThreads) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the rows run serially";
    std::atomic<int> calls{0};
    std::mutex m;
    std::vector<std::pair<int64_t, std::thread::id>> starts;
    ozo::ParallelRows(4096, 16, [&](int64_t begin, int64_t) {
        ++calls;
        std::lock_guard<std::mutex> lock(m);
        starts.emplace_back(begin, std::this_thread::get_id());
    });
    EXPECT_GT(calls.load(), 1);
    // A thread runs one run of neighbouring blocks: it never comes back after another thread's block.
    std::sort(starts.begin(), starts.end());
    // Threads whose run of blocks has ended, in row order. Starts run by A, A, B pass, while A, B,
    // A fails at the third, because A was put here when B took over.
    std::vector<std::thread::id> left;
    for (size_t i = 1; i < starts.size(); ++i) {
        if (starts[i].second == starts[i - 1].second) continue;
        left.push_back(starts[i - 1].second);
        EXPECT_EQ(std::count(left.begin(), left.end(), starts[i].second), 0) << "a thread came back at row " << starts[i].first;
    }
}

TEST(ParallelRows, RunsSeriallyUnderTheGrainAndUnderALimitOfOne) {
    // True only if the body ran exactly once, on the calling thread, over the whole range; a split
    // into several calls fails even if all of them stay on the caller.
    const auto serial = [](int64_t rows, int64_t minRows) {
        const std::thread::id caller = std::this_thread::get_id();
        int calls = 0;
        bool onCaller = true;
        ozo::ParallelRows(rows, minRows, [&](int64_t begin, int64_t end) {
            ++calls;  // a second call would race here, and is a failure anyway
            onCaller = onCaller && std::this_thread::get_id() == caller && begin == 0 && end == rows;
        });
        return calls == 1 && onCaller;
    };
    EXPECT_TRUE(serial(1, 1));
    EXPECT_TRUE(serial(100, 51));  // fewer than two grains
    EXPECT_TRUE(serial(100, 1000));
    {
        ozo::ScopedThreadLimit one(1);
        EXPECT_EQ(ozo::ThreadLimit(), 1);
        EXPECT_TRUE(serial(100000, 1));
        std::vector<int64_t> order;
        // The push_back has no lock and the order is checked index by index, so this relies on the
        // limit of one keeping the loop serial and ascending.
        ozo::ParallelFor(0, 1000, [&](int64_t i) { order.push_back(i); });
        ASSERT_EQ(order.size(), 1000u);
        for (int64_t i = 0; i < 1000; ++i) ASSERT_EQ(order[size_t(i)], i);
    }
}

TEST(ParallelRows, RethrowsTheFailureOfTheLowestFailingBlock) {
    for (int repeat = 0; repeat < 20; ++repeat) {
        try {
            ozo::ParallelRows(10000, 1, [](int64_t begin, int64_t end) {
                // Every block but the first fails, with its first row.
                if (begin > 0) throw Failed{begin};
                if (end == 10000) throw Failed{-1};  // the one block of a serial run
            });
            FAIL() << "no status thrown";
        } catch (const Failed& failed) {
            // The same call is cut again to learn where its second block starts, which relies on
            // equal rows, grain and limit giving equal blocks. Were the second block to start at
            // row 5000, the rethrown failure would have to be 5000, however early a later block
            // failed.
            const std::vector<Block> blocks = BlocksOf(10000, 1);
            EXPECT_EQ(failed.at, blocks.size() > 1 ? blocks[1].begin : -1);
        }
    }
    // Only the block that ends the range throws here, and the exception must arrive with its own
    // type.
    EXPECT_THROW(ozo::ParallelRows(100, 1, [](int64_t, int64_t end) {
                     if (end == 100) throw std::runtime_error("last block");
                 }),
                 std::runtime_error);
}

TEST(ScopedThreadLimit, NestedLimitsRestoreWhatTheyFound) {
    // Read before any limit is set, since the expected values depend on the machine: where it is
    // 1, a limit of 2 leaves it at 1.
    const int unlimited = ozo::ThreadLimit();
    {
        ozo::ScopedThreadLimit outer(2);
        EXPECT_EQ(ozo::ThreadLimit(), std::min(2, unlimited));
        {
            ozo::ScopedThreadLimit inner(1);
            EXPECT_EQ(ozo::ThreadLimit(), 1);
            {
                // An inner limit never raises an outer one.
                ozo::ScopedThreadLimit wider(8);
                EXPECT_EQ(ozo::ThreadLimit(), 1);
            }
            EXPECT_EQ(ozo::ThreadLimit(), 1);
        }
        EXPECT_EQ(ozo::ThreadLimit(), std::min(2, unlimited));
        // Shares the scope of outer and is destroyed before it, so the limit goes back to what
        // outer set and then to the unlimited value.
        ozo::ScopedThreadLimit zero(0);  // counts as 1
        EXPECT_EQ(ozo::ThreadLimit(), 1);
    }
    EXPECT_EQ(ozo::ThreadLimit(), unlimited);
}

TEST(ScopedThreadLimit, BoundsTheBlocksOfParallelRows) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the rows run serially";
    ozo::ScopedThreadLimit two(2);
    // With a grain of 1 the rows would allow far more blocks, so the limit alone decides the
    // count.
    EXPECT_EQ(BlocksOf(100000, 1).size(), 2u);
}

}  // namespace
