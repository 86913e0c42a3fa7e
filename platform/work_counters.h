#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace ozo {

// Counts of the bookkeeping a run does, for tests and benchmarks to show that a batch's pass costs
// the same whatever the batch's length, in counted work rather than time. Relaxed and cheap: they
// stay in the program.
struct WorkCounts {
    uint64_t linesRead = 0;        // lines of project text copied out as a block's content
    uint64_t operationsBuilt = 0;  // operations made from their code
    uint64_t memoryReads = 0;      // readings of the memory status from the system
    uint64_t blocksRead = 0;       // blocks of the operation log taken out to be read
    uint64_t recordsWritten = 0;   // records written into the operation log, new or over a block
    uint64_t linesIndexed = 0;     // lines of the operation log its block index is built from
    uint64_t linesNumbered = 0;    // lines of the operation log looked at to number a line as the file does
};

struct WorkCounters {
    std::atomic<uint64_t> linesRead{0};
    std::atomic<uint64_t> operationsBuilt{0};
    std::atomic<uint64_t> memoryReads{0};
    std::atomic<uint64_t> blocksRead{0};
    std::atomic<uint64_t> recordsWritten{0};
    std::atomic<uint64_t> linesIndexed{0};
    std::atomic<uint64_t> linesNumbered{0};
    WorkCounts Now() const {
        return {linesRead.load(std::memory_order_relaxed), operationsBuilt.load(std::memory_order_relaxed),
                memoryReads.load(std::memory_order_relaxed), blocksRead.load(std::memory_order_relaxed),
                recordsWritten.load(std::memory_order_relaxed), linesIndexed.load(std::memory_order_relaxed),
                linesNumbered.load(std::memory_order_relaxed)};
    }
    // Window messages posted: each wakes its receiver's event loop.
    std::atomic<uint64_t> messagesPosted{0};
    // Time the worker spent in steps' operations (engine work, file reads and writes), nanoseconds.
    // The spans are added as measured and reported in microseconds: a pass adds some twenty of them,
    // and each one's truncation would lose half a microsecond on average to the bookkeeping.
    std::atomic<uint64_t> stepNanoseconds{0};
    // Time the run thread spent making steps' destinations (the operation's own work before its
    // Execute: allocations, a count's labelling, an input's read), nanoseconds.
    std::atomic<uint64_t> makeNanoseconds{0};
    // Image files read, and the time their reading took, nanoseconds: a pass's input is read on the
    // run thread as its step's operand is made, outside the worker's time above and inside the
    // making's.
    std::atomic<uint64_t> filesRead{0};
    std::atomic<uint64_t> fileReadNanoseconds{0};
    // Readings of an image file from its start by a format's reader, each through a descriptor of
    // its own (a TIFF's opening parses its header and first directory).
    std::atomic<uint64_t> inputOpens{0};
    // Entries read by listings of a save's folder for the hidden files of killed writers.
    std::atomic<uint64_t> folderEntriesListed{0};
    // Display images filled and thumbnails drawn: a run without views does neither.
    std::atomic<uint64_t> displayUpdates{0};
    // Time a pass waited for its saves' flushes: for a place among the pending saves, or for a pending
    // file to land before reading or saving it again, nanoseconds.
    std::atomic<uint64_t> saveWaitNanoseconds{0};
    // Time the pending saves' threads took to flush and rename files, nanoseconds.
    std::atomic<uint64_t> flushNanoseconds{0};
};

inline WorkCounters& Work() {
    static WorkCounters counters;
    return counters;
}

// Writes the counts, one "name=value" a line, to the file OZO_WORK_REPORT names (benchmarks read
// them), the times in microseconds ("_us"); nothing when it is not set.
void ReportWork();

inline void CountWork(std::atomic<uint64_t>& counter, uint64_t n = 1) { counter.fetch_add(n, std::memory_order_relaxed); }
// Adds a span to one of the time counters, in nanoseconds.
inline void CountSpan(std::atomic<uint64_t>& counter, std::chrono::steady_clock::duration spent) {
    CountWork(counter, uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()));
}
inline void CountSpanSince(std::atomic<uint64_t>& counter, std::chrono::steady_clock::time_point start) {
    CountSpan(counter, std::chrono::steady_clock::now() - start);
}

}  // namespace ozo
