#pragma once
#include <cstdint>

namespace ozo {

// Physical memory of the machine, in bytes.
struct MemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;  // what can be had without swapping, page cache included
};

// Reads the memory status from /proc/meminfo (MemTotal, MemAvailable), or from sysinfo when that
// file cannot be read. Returns false, with both values 0, when neither works.
bool GetMemoryStatus(MemoryStatus& status);

}  // namespace ozo
