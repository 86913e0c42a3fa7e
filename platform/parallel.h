#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <type_traits>

namespace ozo {

// Number of processors of the machine; parallel loops fork only when it is above one. The loops run
// on a pool of the process's own threads (OpenMP only sets the thread count, OMP_NUM_THREADS), so a
// ThreadSanitizer build without OpenMP runs them the same way.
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

// Keeps the exception, or the status code, of the lowest failing index (or block) of a parallel loop.
class LowestFailure {
public:
    explicit LowestFailure(int64_t none) : failedAt_(none) {}
    bool Skips(int64_t i) const { return i > failedAt_.load(std::memory_order_relaxed); }
    // Inside a handler the exception in flight is kept; outside one, the status.
    void Record(int64_t i, int status = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (i < failedAt_.load(std::memory_order_relaxed)) {
            failedAt_.store(i, std::memory_order_relaxed);
            failure_ = std::current_exception();
            status_ = status;
        }
    }
    // Runs step() for index i unless a lower index failed, keeping its exception.
    template <class Step>
    void Run(int64_t i, Step&& step) {
        if (Skips(i)) {
            return;
        }
        try {
            step();
        } catch (...) {
            Record(i);
        }
    }
    void Rethrow() {
        if (failure_) std::rethrow_exception(failure_);
    }
    // Read after the loop has ended.
    int Status() const { return status_; }

private:
    std::atomic<int64_t> failedAt_;
    std::exception_ptr failure_;
    int status_ = 0;
    std::mutex mutex_;
};
// Runs block(ctx, k) for every k in [0, blocks) on at most `threads` threads, the caller among them,
// and returns when all are done. Block k is run by the caller or by one of the process's pooled
// threads, whichever claims it first: the caller starts at block 0 and each pooled thread at a block
// of its own, and a thread that finishes a block goes on with the next one unless another thread has
// it, so each thread runs contiguous blocks and no block waits for a thread that the system has not
// scheduled. With fewer threads than blocks, a thread whose run has ended takes any block still
// free. The caller waits (asleep, not spinning) only for blocks already running. A pooled thread
// looks for the next loop for a moment, pausing between looks, before it sleeps:
// loops run back to back skip the wake-up. Nested loops, and loops started while another thread's
// loop holds the pool, run their blocks in order on the calling thread.
void RunOnPool(int64_t blocks, int64_t threads, void (*block)(void*, int64_t), void* context);

template <class Block>
void RunBlocks(int64_t blocks, Block&& block, int64_t threads = 0) {
    using B = std::remove_reference_t<Block>;
    RunOnPool(blocks, threads > 0 ? threads : blocks, [](void* b, int64_t k) { (*static_cast<B*>(b))(k); }, &block);
}

// First index of block k when n indices are split into `blocks` contiguous blocks, the first
// n % blocks of them one longer (OpenMP's static schedule).
inline int64_t BlockStart(int64_t n, int64_t blocks, int64_t k) {
    return n / blocks * k + (k < n % blocks ? k : n % blocks);
}
}  // namespace detail

// Blocks a thread in loops whose threads share their blocks: with this many, a thread that other work
// keeps off its processor for a while delays the loop by about one block of its own, not by its share.
constexpr int64_t kSharedBlocksPerThread = 16;

// Runs body(i) for every i in [begin, end), in parallel only on a machine with more than one
// processor. The indices are independent: they are cut into contiguous blocks, up to
// kSharedBlocksPerThread a thread, and each thread takes the next free block, so that a thread whose
// processor is shared with other work takes fewer. A body reports failure by throwing (the engine's
// RaisedStatus); exceptions must not leave a pooled thread, so they are caught inside and the one
// from the lowest failing index is rethrown after the loop, as a serial run would have thrown it.
// Iterations above a failed index are skipped; those below it still run.
template <class Body>
void ParallelFor(int64_t begin, int64_t end, Body&& body) {
    if (begin >= end) {
        return;
    }
    const int64_t n = end - begin;
    const int64_t team = ProcessorCount() > 1 ? std::min<int64_t>(ThreadLimit(), n) : 1;
    detail::LowestFailure failure(end);
    auto run = [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) failure.Run(i, [&] { body(i); });
    };
    if (team <= 1) {
        run(begin, end);
    } else {
        const int64_t blocks = std::min(n, team * kSharedBlocksPerThread);
        detail::RunBlocks(blocks, [&](int64_t k) {
            run(begin + detail::BlockStart(n, blocks, k), begin + detail::BlockStart(n, blocks, k + 1));
        }, team);
    }
    failure.Rethrow();
}

// Runs body(first, last) over contiguous blocks of rows that together cover [0, rows) once: at most
// one block per thread (OpenMP's static split), block k below block k + 1; a thread whose pooled
// partner is not at hand runs the next block too, as a separate call. Runs serially, as the one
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
        failure.Run(k, [&] { body(detail::BlockStart(rows, blocks, k), detail::BlockStart(rows, blocks, k + 1)); });
    });
    failure.Rethrow();
}

namespace detail {
// Threads of a loop over rows > 0 whose threads share their blocks: as many as the thread limit
// allows, each with at least minRows rows; 1 means serial.
inline int64_t SharedTeam(int64_t rows, int64_t minRows) {
    if (minRows < 1) {
        minRows = 1;
    }
    int64_t team = ThreadLimit();
    if (ProcessorCount() <= 1) {
        team = 1;
    }
    if (team > rows / minRows) {
        team = rows / minRows;
    }
    return std::max<int64_t>(1, team);
}

// Blocks of such a loop on a team of more than one thread.
inline int64_t SharedBlocks(int64_t rows, int64_t team, int64_t minBlockRows) {
    return std::max(team, std::min(team * kSharedBlocksPerThread, rows / std::max<int64_t>(1, minBlockRows)));
}
}  // namespace detail

// As ParallelRows, for bodies whose blocks cost no more together than one block of all their rows
// (no rows read beside the block, no buffer or table made per call): the rows are cut into up to
// kSharedBlocksPerThread blocks a thread, and each thread takes the next free block, so that a thread
// whose processor is shared with other work takes fewer. The team is as in ParallelRows (a thread
// gets at least minRows rows); a block gets at least minBlockRows rows where the team allows (bodies
// that read rows beside their block keep that cost small). Results must not depend on the split.
template <class Body>
void ParallelRowsShared(int64_t rows, int64_t minRows, Body&& body, int64_t minBlockRows = 1) {
    if (rows <= 0) {
        return;
    }
    const int64_t team = detail::SharedTeam(rows, minRows);
    if (team <= 1) {
        body(int64_t(0), rows);
        return;
    }
    const int64_t blocks = detail::SharedBlocks(rows, team, minBlockRows);
    detail::LowestFailure failure(blocks);
    detail::RunBlocks(blocks, [&](int64_t k) {
        failure.Run(k, [&] { body(detail::BlockStart(rows, blocks, k), detail::BlockStart(rows, blocks, k + 1)); });
    }, team);
    failure.Rethrow();
}

namespace detail {
// The slotted loop whose blocks the thread runs, and its slot there; loops are numbered from 1.
struct TeamSlot {
    uint64_t loop = 0;
    int64_t slot = 0;
};
inline thread_local TeamSlot tTeamSlot;
inline std::atomic<uint64_t> gSlottedLoops{0};
}  // namespace detail

// As ParallelRowsShared, for bodies that need scratch of their own (a buffer of halo rows, a table,
// partial counts) which would cost too much made per block: prepare(team) runs once on the caller
// before any block, then body(first, last, slot) for each block, where slot in [0, team) is the
// thread's place in the team. All blocks one thread runs get the same slot, and no two threads share
// one, so scratch indexed by slot is the thread's own for the loop. The blocks a slot gets depend on
// scheduling: scratch must carry nothing from one block to the next that the result depends on, and
// partial results kept per slot must merge in any order to the same value (integer counts do;
// floating-point sums do not: keep them per block, or split them in a way fixed by the data). Runs
// serially as prepare(1), body(0, rows, 0) where ParallelRowsShared would run serially. Loops
// started inside a block (they run on that thread) number their own slots. Failures as in ParallelFor.
template <class Prepare, class Body>
void ParallelRowsSlotted(int64_t rows, int64_t minRows, Prepare&& prepare, Body&& body, int64_t minBlockRows = 1) {
    if (rows <= 0) {
        return;
    }
    const int64_t team = detail::SharedTeam(rows, minRows);
    prepare(team);
    if (team <= 1) {
        body(int64_t(0), rows, int64_t(0));
        return;
    }
    const int64_t blocks = detail::SharedBlocks(rows, team, minBlockRows);
    const uint64_t loop = detail::gSlottedLoops.fetch_add(1, std::memory_order_relaxed) + 1;
    std::atomic<int64_t> nextSlot{0};
    detail::LowestFailure failure(blocks);
    // A loop started inside another's block on this thread leaves the outer loop's slot as it was.
    struct Restore {
        detail::TeamSlot outer = detail::tTeamSlot;
        ~Restore() { detail::tTeamSlot = outer; }
    } restore;
    detail::RunBlocks(blocks, [&](int64_t k) {
        detail::TeamSlot& mine = detail::tTeamSlot;
        if (mine.loop != loop) {
            mine = {loop, nextSlot.fetch_add(1, std::memory_order_relaxed)};
        }
        const int64_t slot = mine.slot;
        failure.Run(k, [&] { body(detail::BlockStart(rows, blocks, k), detail::BlockStart(rows, blocks, k + 1), slot); });
    }, team);
    failure.Rethrow();
}

// Runs body(k) for every k in [0, blocks) on at most `threads` threads (and the thread limit). Each
// thread takes the next free block, so one whose processor is shared with other work takes fewer:
// cut work into a few blocks a thread where a thread that is late or slow must not hold up the rest.
// Failures as in ParallelFor: the exception of the lowest failing block is rethrown after the loop.
template <class Body>
void ParallelBlocks(int64_t blocks, int threads, Body&& body) {
    if (blocks <= 0) {
        return;
    }
    const int64_t team = ProcessorCount() > 1 ? std::min(ThreadLimit(), threads) : 1;
    if (team <= 1) {
        for (int64_t k = 0; k < blocks; ++k) body(k);
        return;
    }
    detail::LowestFailure failure(blocks);
    detail::RunBlocks(blocks, [&](int64_t k) { failure.Run(k, [&] { body(k); }); }, team);
    failure.Rethrow();
}

}  // namespace ozo
