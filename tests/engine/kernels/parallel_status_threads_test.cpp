// Parallel loops whose blocks answer a status: the caller gets what a serial run would answer.
#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/kernels/parallel_status.h"
#include "platform/parallel.h"

using namespace OZOengine;

namespace {

// The status of rows 5001, 7777 and 9000, whichever block holds them; 0 for every other block.
int FailingRows(int64_t first, int64_t last) {
    for (int64_t failing : {5001, 7777, 9000})
        if (failing >= first && failing < last) return int(failing);
    return 0;
}

}  // namespace

TEST(ParallelStatus, TheLowestFailingBlockAnswersOnAnyNumberOfThreads) {
    // Blocks end wherever the split puts them, but the lowest failing row always lies in the lowest
    // failing block, so its status is the answer, as in one serial call over all rows.
    for (const int threads : {1, 2, 0}) {
        ozo::ScopedThreadLimit limit(threads > 0 ? threads : ozo::ThreadLimit());
        for (int repeat = 0; repeat < 20; ++repeat) {
            EXPECT_EQ(ParallelRowsSharedStatus(10000, 8, FailingRows), 5001) << threads;
            EXPECT_EQ(ParallelRowsStatus(10000, 8, FailingRows), 5001) << threads;
        }
    }
}

TEST(ParallelStatus, EveryRowOnceWhenNothingFails) {
    for (const bool shared : {true, false}) {
        std::atomic<int64_t> rows{0};
        auto body = [&](int64_t first, int64_t last) {
            rows += last - first;
            return 0;
        };
        const int status = shared ? ParallelRowsSharedStatus(4097, 8, body) : ParallelRowsStatus(4097, 8, body);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(rows.load(), 4097) << shared;
    }
}
