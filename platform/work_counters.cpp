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
        const std::atomic<uint64_t>& counter;
    } rows[] = {{"lines_read", n.linesRead},         {"operations_built", n.operationsBuilt},
                {"memory_reads", n.memoryReads},     {"blocks_read", n.blocksRead},
                {"records_written", n.recordsWritten}, {"messages_posted", n.messagesPosted},
                {"step_us", n.stepMicroseconds}, {"make_us", n.makeMicroseconds}, {"files_read", n.filesRead},
                {"read_us", n.fileReadMicroseconds}, {"input_opens", n.inputOpens},
                {"folder_entries_listed", n.folderEntriesListed}, {"display_updates", n.displayUpdates},
                {"save_wait_us", n.saveWaitMicroseconds}, {"flush_us", n.flushMicroseconds}};
    for (const auto& row : rows)
        std::fprintf(out, "%s=%llu\n", row.name, (unsigned long long)row.counter.load(std::memory_order_relaxed));
    std::fclose(out);
}

}  // namespace ozo
