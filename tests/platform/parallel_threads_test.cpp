#include "platform/parallel.h"

#include <gtest/gtest.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <stdexcept>
#include <vector>

namespace {

// What a loop body throws in these tests: the parallel loops carry any exception, whatever its type.
struct Failed {
    int64_t at;
};

TEST(ParallelFor, VisitsEveryIndexOnce) {
    struct Range {
        int64_t begin, end;
    };
    for (const Range r : {Range{0, 0}, Range{5, 3}, Range{0, 1}, Range{-7, 9}, Range{0, 100003}}) {
        const int64_t count = r.end > r.begin ? r.end - r.begin : 0;
        std::vector<std::atomic<int>> visits(size_t(count) + 1);
        ozo::ParallelFor(r.begin, r.end, [&](int64_t i) {
            ASSERT_GE(i, r.begin);
            ASSERT_LT(i, r.end);
            visits[size_t(i - r.begin)]++;
        });
        for (int64_t i = 0; i < count; ++i) {
            ASSERT_EQ(visits[size_t(i)].load(), 1) << "range " << r.begin << ".." << r.end << " index " << i;
        }
    }
}

TEST(ParallelFor, SplitsIntoContiguousBlocksOnSeveralThreads) {
    if (ozo::ProcessorCount() < 2 || ozo::ThreadLimit() < 2) {
        GTEST_SKIP() << "one processor: the loop runs serially";
    }
    ozo::ScopedThreadLimit two(2);
    const int64_t n = 4096, block = n / (2 * ozo::kSharedBlocksPerThread);
    std::vector<std::thread::id> thread(n);
    // A trivial loop is over before a second thread comes: the one that took the first index waits
    // there (a while at most) until another has taken a block. That may be the caller or the pooled
    // thread: a caller kept off its processor right after starting the loop finds its blocks taken.
    std::mutex seenMutex;
    std::set<std::thread::id> seen;
    const auto threadsSeen = [&] {
        std::lock_guard<std::mutex> lock(seenMutex);
        return seen.size();
    };
    ozo::ParallelFor(0, n, [&](int64_t i) {
        thread[size_t(i)] = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.insert(thread[size_t(i)]);
        }
        if (i == 0)
            for (int wait = 0; wait < 5000 && threadsSeen() < 2; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Threads change only at block boundaries, and both ran some.
    std::set<std::thread::id> threads{thread[0]};
    for (int64_t i = 1; i < n; ++i) {
        threads.insert(thread[size_t(i)]);
        if (thread[size_t(i)] != thread[size_t(i - 1)]) {
            ASSERT_EQ(i % block, 0) << "a thread changed inside a block at " << i;
        }
    }
    EXPECT_EQ(threads.size(), 2u);
}

// The pooled thread stalls in the first index it takes; the caller runs the other blocks.
TEST(ParallelFor, AStalledThreadsIndicesGoToTheThreadStillRunning) {
    if (ozo::ProcessorCount() < 2 || ozo::ThreadLimit() < 2) {
        GTEST_SKIP() << "one processor: the loop runs serially";
    }
    ozo::ScopedThreadLimit two(2);
    const std::thread::id caller = std::this_thread::get_id();
    const int64_t n = 1024, block = n / (2 * ozo::kSharedBlocksPerThread);
    for (int round = 0; round < 5; ++round) {
        std::atomic<bool> stalled{false};
        std::atomic<int64_t> byCaller{0};
        ozo::ParallelFor(0, n, [&](int64_t i) {
            if (std::this_thread::get_id() == caller) {
                byCaller.fetch_add(1);
                if (i % block == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return;
            }
            if (!stalled.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
        if (stalled) {
            EXPECT_GE(byCaller.load(), n - block) << "round " << round;
        } else {
            EXPECT_EQ(byCaller.load(), n) << "round " << round;
        }
    }
}

TEST(ParallelFor, RethrowsTheStatusOfTheLowestFailingIndex) {
    // Whatever the order in which threads fail, the caller sees what a serial loop would throw.
    for (int repeat = 0; repeat < 20; ++repeat) {
        try {
            ozo::ParallelFor(0, 10000, [](int64_t i) {
                if (i == 9000 || i == 5001 || i == 7777) {
                    throw Failed{i};
                }
            });
            FAIL() << "no status thrown";
        } catch (const Failed& failed) {
            EXPECT_EQ(failed.at, 5001);
        }
    }
}

TEST(ParallelFor, PassesOtherExceptionsThrough) {
    EXPECT_THROW(ozo::ParallelFor(0, 1000, [](int64_t i) {
                     if (i == 999) throw std::runtime_error("out of memory");
                 }),
                 std::runtime_error);
}

TEST(ParallelFor, RunsEveryIndexBelowTheFailure) {
    const int64_t n = 20000;
    std::vector<std::atomic<int>> visits(n);
    EXPECT_THROW(ozo::ParallelFor(0, n, [&](int64_t i) {
                     visits[size_t(i)]++;
                     if (i == n / 2) throw Failed{i};
                 }),
                 Failed);
    for (int64_t i = 0; i <= n / 2; ++i) {
        ASSERT_EQ(visits[size_t(i)].load(), 1) << "index " << i;
    }
}

}  // namespace
