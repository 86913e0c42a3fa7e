#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ozo {

// Physical memory the process can have, in bytes.
struct MemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;  // what can be had without swapping, page cache included
};

// Reads the memory status from /proc/meminfo (MemTotal, MemAvailable), or from sysinfo when that
// file cannot be read, and bounds both by the memory limits of the process's control groups (a
// container's limit): the total by each limit, the available memory by each limit less what its
// group uses. Returns false, with both values 0, when neither source of the machine's figures works.
bool GetMemoryStatus(MemoryStatus& status);

// The same from the given files: a meminfo file and control-group folders, each holding memory.max
// and memory.current, or memory.limit_in_bytes and memory.usage_in_bytes; folders without them, or
// without a limit ("max"), bound nothing.
bool ReadMemoryStatus(const std::string& meminfo, const std::vector<std::string>& groupFolders,
                      MemoryStatus& status);

// Whether the system can still give the process `bytes` more: GetMemoryStatus's available memory.
// A reading costs tens of microseconds, so within 50 ms of one, requests that together stay within
// half of what it found are answered from it; `fresh` always reads. True when nothing can be read.
// Thread-safe.
bool MemoryAvailableFor(uint64_t bytes, bool fresh = false);

// Replaces what GetMemoryStatus reports by the reader's answer (an empty reader restores the
// system's): tests set a memory limit with it. Thread-safe.
void OverrideMemoryStatus(std::function<bool(MemoryStatus&)> reader);

}  // namespace ozo
