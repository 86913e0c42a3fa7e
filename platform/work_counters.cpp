/*
 * Dumps the process-wide counters as text through a table that pairs each printed name with its
 * counter and the divisor for its unit.
 */
#include "platform/work_counters.h"

#include <cstdio>
#include <cstdlib>

namespace ozo {

void ReportWork() {
    const char* path = std::getenv("OZO_WORK_REPORT");
    if (!path || !*path) return;
    std::FILE* out = std::fopen(path, "w");
    if (!out) return;
    const WorkCounters& n = Work();
    const struct {
        const char* name;
        // A reference, since an atomic cannot be copied; its value is read only in the loop below.
        const std::atomic<uint64_t>& counter;
        uint64_t unit;  // counted per reported
    } rows[] = {{"lines_read", n.linesRead, 1},         {"operations_built", n.operationsBuilt, 1},
                {"memory_reads", n.memoryReads, 1},     {"blocks_read", n.blocksRead, 1},
                {"records_written", n.recordsWritten, 1}, {"messages_posted", n.messagesPosted, 1},
                {"step_us", n.stepNanoseconds, 1000}, {"make_us", n.makeNanoseconds, 1000}, {"files_read", n.filesRead, 1},
                {"read_us", n.fileReadNanoseconds, 1000}, {"input_opens", n.inputOpens, 1},
                {"folder_entries_listed", n.folderEntriesListed, 1}, {"display_updates", n.displayUpdates, 1},
                {"save_wait_us", n.saveWaitNanoseconds, 1000}, {"flush_us", n.flushNanoseconds, 1000}};
    // Adding half a unit rounds to the nearest: 1500 ns at unit 1000 gives 2000 / 1000 = 2, 1499
    // gives 1. At unit 1 the half is 0 and the count stays exact.
    for (const auto& row : rows)
        std::fprintf(out, "%s=%llu\n", row.name,
                     (unsigned long long)((row.counter.load(std::memory_order_relaxed) + row.unit / 2) / row.unit));
    std::fclose(out);
}

}  // namespace ozo
