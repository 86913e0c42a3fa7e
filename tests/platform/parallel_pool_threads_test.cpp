#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace {

bool Parallel() { return ozo::ProcessorCount() > 1 && ozo::ThreadLimit() > 1; }

// Rows of one loop, each visited once, whatever threads come: many short loops back to back, so that
// pooled threads arrive late, early and in the middle of a loop.
TEST(ParallelPool, BackToBackLoopsCoverEveryRowOnce) {
    for (int loop = 0; loop < 400; ++loop) {
        const int64_t rows = 1 + loop % 37;
        std::vector<std::atomic<int>> visits(static_cast<size_t>(rows));
        ozo::ParallelRows(rows, 1, [&](int64_t first, int64_t last) {
            for (int64_t r = first; r < last; ++r) visits[size_t(r)]++;
        });
        for (int64_t r = 0; r < rows; ++r) ASSERT_EQ(visits[size_t(r)].load(), 1) << "loop " << loop << " row " << r;
    }
}

// A loop started while another thread's loop holds the pool does not wait for it: it runs on its
// caller, in order, and finishes while the other loop is still held up.
TEST(ParallelPool, ALoopBesideABusyPoolRunsOnItsCaller) {
    if (!Parallel()) GTEST_SKIP() << "one processor or one thread: the rows run serially";
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> holding{false};
    std::thread other([&] {
        // Every block waits for the release, so the other loop's caller, which runs a block when no
        // spare pooled thread is left to take it, holds the pool until then.
        const std::thread::id otherCaller = std::this_thread::get_id();
        ozo::ParallelRows(1000, 1, [&](int64_t, int64_t) {
            if (std::this_thread::get_id() == otherCaller) holding = true;
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return release; });
        });
    });
    while (!holding) std::this_thread::yield();
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int64_t> firsts;
    bool onCaller = true;
    ozo::ParallelRows(1000, 1, [&](int64_t first, int64_t) {
        onCaller = onCaller && std::this_thread::get_id() == caller;
        firsts.push_back(first);  // serial, so no race
    });
    EXPECT_TRUE(onCaller);
    EXPECT_TRUE(std::is_sorted(firsts.begin(), firsts.end()));
    EXPECT_EQ(firsts.size(), size_t(std::min(ozo::ThreadLimit(), 1000)));
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    other.join();
}

// A loop inside a loop's body runs that body's share serially, on the body's thread.
TEST(ParallelPool, NestedLoopsRunOnTheirBodysThread) {
    const int64_t outer = 64, inner = 1000;
    std::vector<std::atomic<int>> visits(size_t(outer * inner));
    std::atomic<bool> sameThread{true};
    ozo::ParallelFor(0, outer, [&](int64_t i) {
        const std::thread::id id = std::this_thread::get_id();
        ozo::ParallelFor(0, inner, [&](int64_t j) {
            if (std::this_thread::get_id() != id) sameThread = false;
            visits[size_t(i * inner + j)]++;
        });
    });
    EXPECT_TRUE(sameThread.load());
    for (size_t k = 0; k < visits.size(); ++k) ASSERT_EQ(visits[k].load(), 1) << "index " << k;
}

// Loops started on several threads at once each finish with every index once.
TEST(ParallelPool, LoopsFromSeveralThreadsAtOnce) {
    constexpr int kCallers = 4;
    std::vector<std::vector<int>> hits(kCallers, std::vector<int>(5000, 0));
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&hits, c] {
            for (int repeat = 0; repeat < 50; ++repeat)
                ozo::ParallelFor(0, 5000, [&](int64_t i) { hits[size_t(c)][size_t(i)]++; });
        });
    for (std::thread& t : callers) t.join();
    for (int c = 0; c < kCallers; ++c)
        for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(hits[size_t(c)][i], 50) << "caller " << c << " index " << i;
}

}  // namespace
