#include "platform/memory_status.h"

#include <sys/sysinfo.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace ozo {
namespace {

// Value of a "Name:   1234 kB" line of /proc/meminfo in bytes, or false when the line is not that key.
bool ReadMeminfoLine(const char* line, const char* key, uint64_t& bytes) {
    const size_t keyLength = std::strlen(key);
    if (std::strncmp(line, key, keyLength) != 0 || line[keyLength] != ':') {
        return false;
    }
    const char* p = line + keyLength + 1;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    uint64_t kib = 0;
    const char* end = p + std::strlen(p);
    const auto result = std::from_chars(p, end, kib);
    if (result.ec != std::errc()) {
        return false;
    }
    bytes = kib * 1024;
    return true;
}

bool ReadProcMeminfo(MemoryStatus& status) {
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file) {
        return false;
    }
    bool haveTotal = false;
    bool haveAvailable = false;
    char line[256];
    while ((!haveTotal || !haveAvailable) && std::fgets(line, sizeof line, file)) {
        haveTotal = ReadMeminfoLine(line, "MemTotal", status.totalPhysical) || haveTotal;
        haveAvailable = ReadMeminfoLine(line, "MemAvailable", status.availablePhysical) || haveAvailable;
    }
    std::fclose(file);
    return haveTotal && haveAvailable;
}

}  // namespace

bool GetMemoryStatus(MemoryStatus& status) {
    status = {};
    if (ReadProcMeminfo(status)) {
        return true;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        status = {};
        return false;
    }
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    status.totalPhysical = uint64_t(info.totalram) * unit;
    status.availablePhysical = (uint64_t(info.freeram) + uint64_t(info.bufferram)) * unit;
    return true;
}

}  // namespace ozo
