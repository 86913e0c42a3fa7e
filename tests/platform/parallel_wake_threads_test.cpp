#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace {

bool Parallel() { return ozo::ProcessorCount() > 1 && ozo::ThreadLimit() > 1; }

// When every block waits until all have started, the loop only finishes if a thread came for each
// block: a wake-up that reaches too few pooled threads would leave the started blocks waiting (here
// until the deadline). Loops follow each other at once (pooled threads still looking for the next
// loop), after a short pause, and after one long enough for them to sleep.
TEST(ParallelWake, EveryBlockGetsAThreadWhenTheBlocksWaitForEachOther) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the rows run serially";
    for (int loop = 0; loop < 30; ++loop) {
        if (loop % 3 != 0) std::this_thread::sleep_for(std::chrono::microseconds(loop % 3 == 1 ? 20 : 2000));
        const int64_t blocks = ozo::ThreadLimit();
        std::mutex m;
        std::condition_variable cv;
        int64_t started = 0;
        std::vector<int> metAll(size_t(blocks), 0);
        ozo::ParallelRows(blocks, 1, [&](int64_t first, int64_t last) {
            std::unique_lock<std::mutex> lock(m);
            started += last - first;
            cv.notify_all();
            const bool all = cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == blocks; });
            for (int64_t k = first; k < last; ++k) metAll[size_t(k)] = all ? 1 : 0;
        });
        for (int64_t k = 0; k < blocks; ++k) ASSERT_EQ(metAll[size_t(k)], 1) << "loop " << loop << " block " << k;
    }
}

// The caller, done with its own block, sleeps until a pooled thread's block ends, and then sees what
// that block wrote (plain writes: ThreadSanitizer checks the ordering). The pooled block ends at
// varied moments around the caller's going to sleep. A pooled thread that is awake may take block 0
// before the caller does, so two pooled threads can share the loop: each block writes its own slot.
TEST(ParallelWake, TheCallerWaitsForABlockStillRunningAndSeesItsWrites) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the rows run serially";
    ozo::ScopedThreadLimit two(2);
    const std::thread::id caller = std::this_thread::get_id();
    for (int loop = 0; loop < 200; ++loop) {
        std::atomic<bool> pooledStarted{false};
        int written[2] = {0, 0};
        bool pooledRan[2] = {false, false};
        ozo::ParallelRows(2, 1, [&](int64_t first, int64_t) {
            if (std::this_thread::get_id() == caller) {
                // Give a pooled thread the chance to take block 1, then leave the caller free to sleep.
                if (first == 0) {
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                    while (!pooledStarted && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
                }
                return;
            }
            pooledStarted = true;
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (loop % 5)));
            written[first] = loop + 1;
            pooledRan[first] = true;
        });
        for (int k = 0; k < 2; ++k) {
            if (pooledRan[k]) {
                ASSERT_EQ(written[k], loop + 1) << "loop " << loop << " block " << k;
            }
        }
    }
}

}  // namespace
