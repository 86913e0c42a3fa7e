#include "platform/memory_status.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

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

// The start of a small file (what /proc and the control groups hold), read without stdio's buffers:
// the memory is read before every large allocation. Empty when it cannot be read.
std::string ReadStart(const std::string& path, size_t most) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text(most, '\0');
    size_t got = 0;
    while (got < most) {
        const ssize_t n = ::read(fd, text.data() + got, most - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

bool ReadMeminfo(const std::string& path, MemoryStatus& status) {
    // MemTotal and MemAvailable are among the first lines.
    const std::string text = ReadStart(path, 1024);
    bool haveTotal = false;
    bool haveAvailable = false;
    size_t from = 0;
    while (from < text.size() && (!haveTotal || !haveAvailable)) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        haveTotal = ReadMeminfoLine(line.c_str(), "MemTotal", status.totalPhysical) || haveTotal;
        haveAvailable = ReadMeminfoLine(line.c_str(), "MemAvailable", status.availablePhysical) || haveAvailable;
        from = end + 1;
    }
    return haveTotal && haveAvailable;
}

bool ReadSysinfo(MemoryStatus& status) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return false;
    }
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    status.totalPhysical = uint64_t(info.totalram) * unit;
    status.availablePhysical = (uint64_t(info.freeram) + uint64_t(info.bufferram)) * unit;
    return true;
}

// The number a control-group file holds; false for "max", a missing file or anything else.
bool ReadGroupNumber(const std::string& path, uint64_t& value) {
    const std::string text = ReadStart(path, 64);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr != text.data();
}

// Bounds the status by one group's limit, when it has one.
void BoundByGroup(const std::string& folder, MemoryStatus& status) {
    uint64_t limit = 0;
    uint64_t used = 0;
    const bool unified = ReadGroupNumber(folder + "/memory.max", limit);
    if (unified) {
        if (!ReadGroupNumber(folder + "/memory.current", used)) return;
    } else if (!ReadGroupNumber(folder + "/memory.limit_in_bytes", limit) ||
               !ReadGroupNumber(folder + "/memory.usage_in_bytes", used)) {
        return;
    }
    // The first version's "no limit" is a huge page-rounded number.
    if (limit >= (uint64_t(1) << 62)) return;
    status.totalPhysical = std::min(status.totalPhysical, limit);
    status.availablePhysical = std::min(status.availablePhysical, limit > used ? limit - used : 0);
}

// The folders of the groups the process belongs to, its own first and then its parents: the unified
// hierarchy's as /proc/self/cgroup names it, and the memory controller's mount of the first version
// (which shows a container its own group).
std::vector<std::string> FindGroupFolders() {
    std::vector<std::string> folders;
    const std::string root = "/sys/fs/cgroup";
    FILE* file = std::fopen("/proc/self/cgroup", "re");
    if (file) {
        char line[4096];
        while (std::fgets(line, sizeof line, file)) {
            if (std::strncmp(line, "0::", 3) != 0) continue;
            std::string path(line + 3);
            while (!path.empty() && (path.back() == '\n' || path.back() == '/')) path.pop_back();
            for (;;) {
                folders.push_back(root + path);
                if (path.empty()) break;
                path.erase(path.rfind('/'));
            }
        }
        std::fclose(file);
    }
    folders.push_back(root + "/memory");
    // Only the folders that hold the files are read at each reading.
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
        if (::access((folder + "/memory.max").c_str(), R_OK) == 0 ||
            ::access((folder + "/memory.limit_in_bytes").c_str(), R_OK) == 0)
            kept.push_back(folder);
    }
    return kept;
}

std::mutex overrideMutex;
std::function<bool(MemoryStatus&)> overrideReader;

// The last reading of MemoryAvailableFor and what has been granted from it since.
std::mutex grantMutex;
bool readingValid = false;
std::chrono::steady_clock::time_point readingTime;
uint64_t readingAvailable = 0;
uint64_t grantedSince = 0;

}  // namespace

bool ReadMemoryStatus(const std::string& meminfo, const std::vector<std::string>& groupFolders,
                      MemoryStatus& status) {
    status = {};
    if (!ReadMeminfo(meminfo, status) && !ReadSysinfo(status)) {
        status = {};
        return false;
    }
    for (const std::string& folder : groupFolders) BoundByGroup(folder, status);
    return true;
}

bool GetMemoryStatus(MemoryStatus& status) {
    std::function<bool(MemoryStatus&)> reader;
    {
        std::lock_guard lock(overrideMutex);
        reader = overrideReader;
    }
    if (reader) {
        status = {};
        return reader(status);
    }
    static const std::vector<std::string> groups = FindGroupFolders();
    return ReadMemoryStatus("/proc/meminfo", groups, status);
}

bool MemoryAvailableFor(uint64_t bytes, bool fresh) {
    constexpr auto kReadingLife = std::chrono::milliseconds(50);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(grantMutex);
        if (!fresh && readingValid && now - readingTime < kReadingLife && bytes <= readingAvailable / 2 &&
            grantedSince <= readingAvailable / 2 - bytes) {
            grantedSince += bytes;
            return true;
        }
    }
    MemoryStatus status;
    if (!GetMemoryStatus(status)) return true;
    std::lock_guard lock(grantMutex);
    readingValid = true;
    readingTime = now;
    readingAvailable = status.availablePhysical;
    const bool fits = bytes <= status.availablePhysical;
    grantedSince = fits ? bytes : 0;
    return fits;
}

void OverrideMemoryStatus(std::function<bool(MemoryStatus&)> reader) {
    {
        std::lock_guard lock(overrideMutex);
        overrideReader = std::move(reader);
    }
    std::lock_guard lock(grantMutex);
    readingValid = false;
}

}  // namespace ozo
