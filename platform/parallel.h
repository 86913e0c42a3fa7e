#pragma once
#ifdef _OPENMP
#include <omp.h>
#endif

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ozo {

// Number of processors of the machine; parallel loops fork only when it is above one. Without
// OpenMP (a ThreadSanitizer build, which cannot see inside OpenMP's runtime) the loops below run on
// threads of their own, joined before they return, with the same split into blocks.
int ProcessorCount();

// The most threads a parallel loop may use now: OpenMP's limit, lowered by a ScopedThreadLimit.
int ThreadLimit();

// While it lives, ParallelFor and ParallelRows use at most n threads (n >= 1; smaller counts as 1),
// in every thread of the process. Limits nest: an inner one never raises an outer one, and each
// restores the limit it found. Tests use
// ScopedThreadLimit(1) to compare the serial and the parallel result of one call.
class ScopedThreadLimit {
public:
    explicit ScopedThreadLimit(int n);
    ~ScopedThreadLimit();
    ScopedThreadLimit(const ScopedThreadLimit&) = delete;
    ScopedThreadLimit& operator=(const ScopedThreadLimit&) = delete;

private:
    int previous_;
};

namespace detail {
// 0 when no ScopedThreadLimit is alive.
extern std::atomic<int> gThreadLimit;

// Keeps the exception of the lowest failing index (or block) of a parallel loop.
class LowestFailure {
public:
    explicit LowestFailure(int64_t none) : failedAt_(none) {}
    bool Skips(int64_t i) const { return i > failedAt_.load(std::memory_order_relaxed); }
    void Record(int64_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (i < failedAt_.load(std::memory_order_relaxed)) {
            failedAt_.store(i, std::memory_order_relaxed);
            failure_ = std::current_exception();
        }
    }
    void Rethrow() {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::atomic<int64_t> failedAt_;
    std::exception_ptr failure_;
    std::mutex mutex_;
};
// Runs block(k) for k in [0, blocks), block k on thread k of a team, and returns when all are
// done.
template <class Block>
void RunBlocks(int64_t blocks, Block&& block) {
#ifdef _OPENMP
#pragma omp parallel for schedule(static, 1) num_threads(int(blocks))
    for (int64_t k = 0; k < blocks; ++k) block(k);
#else
    std::vector<std::thread> team;
    team.reserve(size_t(blocks > 1 ? blocks - 1 : 0));
    for (int64_t k = 1; k < blocks; ++k) team.emplace_back([&block, k] { block(k); });
    block(0);
    for (std::thread& t : team) t.join();
#endif
}

// First index of block k when n indices are split into `blocks` contiguous blocks, the first
// n % blocks of them one longer (OpenMP's static schedule).
inline int64_t BlockStart(int64_t n, int64_t blocks, int64_t k) {
    return n / blocks * k + (k < n % blocks ? k : n % blocks);
}
}  // namespace detail

// Runs body(i) for every i in [begin, end) as an OpenMP loop with a static schedule, in parallel only
// on a machine with more than one processor. A body reports failure by throwing (an int status code
// in the engine); exceptions must not leave an OpenMP region, so they are caught inside and the one
// from the lowest failing index is rethrown after the loop, as a serial run would have thrown it.
// Iterations above a failed index are skipped; those below it still run.
template <class Body>
void ParallelFor(int64_t begin, int64_t end, Body&& body) {
    if (begin >= end) {
        return;
    }
    const int64_t n = end - begin;
    int64_t blocks = ProcessorCount() > 1 ? ThreadLimit() : 1;
    if (blocks > n) {
        blocks = n;
    }
    detail::LowestFailure failure(end);
    auto run = [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            if (failure.Skips(i)) {
                continue;
            }
            try {
                body(i);
            } catch (...) {
                failure.Record(i);
            }
        }
    };
    if (blocks <= 1) {
        run(begin, end);
    } else {
        detail::RunBlocks(blocks, [&](int64_t k) {
            run(begin + detail::BlockStart(n, blocks, k), begin + detail::BlockStart(n, blocks, k + 1));
        });
    }
    failure.Rethrow();
}

// Runs body(first, last) over contiguous blocks of rows that together cover [0, rows) once: one
// block per thread (OpenMP static schedule), block k below block k + 1. Runs serially, as the one
// call body(0, rows), on one processor, under a thread limit of 1, or when rows < 2 * minRows (a
// thread gets at least minRows rows, so that a thread team is worth its cost). Failures are handled
// as in ParallelFor: the exception of the lowest failing block is rethrown after the loop.
template <class Body>
void ParallelRows(int64_t rows, int64_t minRows, Body&& body) {
    if (rows <= 0) {
        return;
    }
    if (minRows < 1) {
        minRows = 1;
    }
    int64_t blocks = ThreadLimit();
    if (ProcessorCount() <= 1) {
        blocks = 1;
    }
    if (blocks > rows / minRows) {
        blocks = rows / minRows;
    }
    if (blocks <= 1) {
        body(int64_t(0), rows);
        return;
    }
    detail::LowestFailure failure(blocks);
    detail::RunBlocks(blocks, [&](int64_t k) {
        if (failure.Skips(k)) {
            return;
        }
        try {
            body(detail::BlockStart(rows, blocks, k), detail::BlockStart(rows, blocks, k + 1));
        } catch (...) {
            failure.Record(k);
        }
    });
    failure.Rethrow();
}

}  // namespace ozo
