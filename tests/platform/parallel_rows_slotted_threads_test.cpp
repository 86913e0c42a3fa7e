// Rows whose blocks the threads share, each thread with a slot of its own for scratch: every row once,
// slots below the team the loop was prepared for, one thread a slot, and the failure of the lowest
// failing block rethrown.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace {

// Carries the row a block failed at out of the loop, so the catch can tell which of two failing
// blocks was rethrown.
struct Failed {
    int64_t at;
};

bool Parallel() { return ozo::ProcessorCount() > 1 && ozo::ThreadLimit() > 1; }

// What one slotted loop showed about itself. The blocks fill it from several threads, so the map
// and the flags are written only under the mutex in Slotted, and the tests read it once the loop
// has returned.
struct SlottedRun {
    int64_t team = -1;
    int prepared = 0;
    std::vector<int> covered;
    std::map<int64_t, std::thread::id> slotThread;
    bool slotSharedByThreads = false;
    bool slotOutOfTeam = false;
    bool slotBusyTwice = false;
};

// Runs one slotted loop whose body checks its own slot: inside the team, held by one thread
// throughout, and never used by two blocks at the same moment. It records breaches in flags
// instead of asserting on pooled threads, and leaves the judging to the caller.
SlottedRun Slotted(int64_t rows, int64_t minRows, int64_t minBlockRows = 1) {
    SlottedRun run;
    // A negative count is clamped to 0 first, as the cast to size_t would turn it into an enormous
    // size.
    run.covered.assign(size_t(std::max<int64_t>(0, rows)), 0);
    std::mutex m;
    std::unique_ptr<std::atomic<bool>[]> busy;
    // The team is known only here, so whatever is sized by it is made in this callback. It takes
    // no lock, because it has to finish before the first block looks at run.team or busy.
    ozo::ParallelRowsSlotted(rows, minRows, [&](int64_t team) {
        ++run.prepared;
        run.team = team;
        busy = std::make_unique<std::atomic<bool>[]>(size_t(team));
        for (int64_t s = 0; s < team; ++s) busy[size_t(s)] = false;
    }, [&](int64_t first, int64_t last, int64_t slot) {
        {
            std::lock_guard<std::mutex> lock(m);
            // Checked before busy is indexed: a slot outside the team would reach past the array.
            // Such a block returns without counting its rows, so covered shows it too.
            if (slot < 0 || slot >= run.team) {
                run.slotOutOfTeam = true;
                return;
            }
            // emplace keeps the first thread seen in a slot, so a later block in that slot is
            // compared with that first owner.
            const auto [at, added] = run.slotThread.emplace(slot, std::this_thread::get_id());
            if (!added && at->second != std::this_thread::get_id()) run.slotSharedByThreads = true;
        }
        // exchange returns the old value, so true means another block is inside this slot right
        // now. This runs outside the lock above, since blocks made to take turns could never be
        // caught overlapping.
        if (busy[size_t(slot)].exchange(true)) {
            std::lock_guard<std::mutex> lock(m);
            run.slotBusyTwice = true;
        }
        for (int64_t r = first; r < last; ++r) ++run.covered[size_t(r)];  // each row in one block only
        // Gives other threads a chance to run while the slot is still marked busy, which makes an
        // overlap likelier to show.
        std::this_thread::yield();
        busy[size_t(slot)] = false;
    }, minBlockRows);
    return run;
}

TEST(ParallelRowsSlotted, EveryRowOnceEachThreadInASlotOfItsOwnBelowTheTeam) {
    struct Case {
        int64_t rows, minRows, minBlockRows;
    };
    // The grain of 0 must behave as 1, and the last two cases set a least block size, once well
    // below the row count and once equal to it.
    for (const Case c : {Case{1, 1, 1}, Case{7, 1, 1}, Case{1000, 0, 1}, Case{1001, 64, 1}, Case{100003, 16, 1},
                         Case{300, 100, 1}, Case{4096, 1, 200}, Case{4096, 8, 4096}}) {
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << c.rows << " rows, grain " << c.minRows << ", " << threads << " threads");
            ozo::ScopedThreadLimit limit(threads);
            for (int round = 0; round < 10; ++round) {
                const SlottedRun run = Slotted(c.rows, c.minRows, c.minBlockRows);
                ASSERT_EQ(run.prepared, 1);
                EXPECT_GE(run.team, 1);
                // With 300 rows, a grain of 100 and a limit of 8, the team may be at most min(8,
                // 300 / 100) = 3. The outer max keeps the bound at 1 when the rows do not fill one
                // grain.
                EXPECT_LE(run.team, std::max<int64_t>(1, std::min<int64_t>(ozo::ThreadLimit(), c.rows / std::max<int64_t>(1, c.minRows))));
                for (int64_t r = 0; r < c.rows; ++r) ASSERT_EQ(run.covered[size_t(r)], 1) << "row " << r;
                EXPECT_FALSE(run.slotOutOfTeam);
                EXPECT_FALSE(run.slotSharedByThreads);
                EXPECT_FALSE(run.slotBusyTwice);
            }
        }
    }
}

TEST(ParallelRowsSlotted, NoRowsNeitherPreparesNorRuns) {
    for (int64_t rows : {0, -5}) {
        bool called = false;
        ozo::ParallelRowsSlotted(rows, 1, [&](int64_t) { called = true; }, [&](int64_t, int64_t, int64_t) { called = true; });
        EXPECT_FALSE(called);
    }
}

TEST(ParallelRowsSlotted, SerialIsOneCallInSlotZero) {
    ozo::ScopedThreadLimit one(1);
    // Filled without a lock, which holds only because a limit of one keeps the body on a single
    // thread.
    std::vector<std::array<int64_t, 3>> calls;
    int64_t team = 0;
    ozo::ParallelRowsSlotted(1000, 1, [&](int64_t t) { team = t; },
                             [&](int64_t first, int64_t last, int64_t slot) { calls.push_back({first, last, slot}); });
    EXPECT_EQ(team, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::array<int64_t, 3>{0, 1000, 0}));
}

// Per-slot integer partials merged after the loop give the serial total whatever the split.
TEST(ParallelRowsSlotted, PartialCountsPerSlotMergeToTheSerialCount) {
    // The largest square, 49999 * 49999, is about 2.5 billion: it fits the 64-bit row index but
    // would overflow a 32-bit int.
    const int64_t rows = 50000;
    for (int threads : {1, 3, 8}) {
        ozo::ScopedThreadLimit limit(threads);
        std::vector<std::vector<int64_t>> partial;
        // One row of seven counters for each slot, made before any block runs. Blocks then count
        // without a lock, because no two threads share a slot.
        ozo::ParallelRowsSlotted(rows, 16, [&](int64_t team) { partial.assign(size_t(team), std::vector<int64_t>(7, 0)); },
                                 [&](int64_t first, int64_t last, int64_t slot) {
                                     for (int64_t r = first; r < last; ++r) ++partial[size_t(slot)][size_t(r * r % 7)];
                                 });
        std::vector<int64_t> total(7, 0), expected(7, 0);
        for (const auto& p : partial)
            for (size_t i = 0; i < 7; ++i) total[i] += p[i];
        for (int64_t r = 0; r < rows; ++r) ++expected[size_t(r * r % 7)];
        EXPECT_EQ(total, expected) << threads << " threads";
    }
}

// A slotted loop inside a block runs on that block's thread and numbers its own slots; the outer
// loop's later blocks on that thread keep the outer slot.
TEST(ParallelRowsSlotted, ALoopInsideABlockLeavesTheOuterSlotAsItWas) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the rows run serially";
    ozo::ScopedThreadLimit four(4);
    for (int round = 0; round < 10; ++round) {
        std::mutex m;
        std::map<std::thread::id, int64_t> slotOf;
        bool changed = false;
        std::atomic<bool> innerOutOfTeam{false};
        int64_t outerTeam = 0;
        ozo::ParallelRowsSlotted(4000, 1, [&](int64_t team) { outerTeam = team; }, [&](int64_t, int64_t, int64_t slot) {
            // Local to the outer block, so inner loops running at once on different threads do not
            // overwrite each other's team.
            int64_t innerTeam = 0;
            ozo::ParallelRowsSlotted(100, 1, [&](int64_t team) { innerTeam = team; }, [&](int64_t, int64_t, int64_t inner) {
                if (inner < 0 || inner >= innerTeam) innerOutOfTeam = true;
            });
            std::lock_guard<std::mutex> lock(m);
            // Recorded after the inner loop has ended, so a slot number that the inner loop
            // disturbed would show up in a later block on this thread.
            const auto [at, added] = slotOf.emplace(std::this_thread::get_id(), slot);
            if (!added && at->second != slot) changed = true;
        });
        EXPECT_FALSE(changed) << "round " << round;
        EXPECT_FALSE(innerOutOfTeam) << "round " << round;
        EXPECT_LE(int64_t(slotOf.size()), outerTeam);
    }
}

TEST(ParallelRowsSlotted, RethrowsTheFailureOfTheLowestFailingBlock) {
    for (int threads : {1, 4}) {
        ozo::ScopedThreadLimit limit(threads);
        try {
            ozo::ParallelRowsSlotted(4096, 1, [](int64_t) {}, [&](int64_t begin, int64_t end, int64_t) {
                // In a serial run one block holds both rows, and testing 1000 first makes it throw
                // what a row by row loop would. With more threads the two rows may fall in
                // different blocks, and 1000 still has to win.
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
