#include "platform/memory_status.h"
#include "platform/work_counters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace ozo {
// Named, not anonymous: MemoryStatusFiles holds them.
namespace memory_files {

// A small file (what /proc and the control groups hold) kept open and read from its start without
// stdio's buffers: the memory is read before every large allocation. Not thread-safe by itself.
class KeptFile {
public:
    explicit KeptFile(std::string path) : path_(std::move(path)) {}
    ~KeptFile() { Close(); }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // Empty when it cannot be read.
    std::string ReadStart(size_t most) {
        // A file removed or replaced since is the new one, or none, as a fresh open would find.
        if (fd_ >= 0 && Unlinked()) Close();
        std::string text;
        if (fd_ >= 0 && ReadFromStart(most, text)) return text;
        // A read that failed (a control group removed under us) gets one fresh open.
        Close();
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && ReadFromStart(most, text)) return text;
        return {};
    }

private:
    bool Unlinked() const {
        struct stat st {};
        return ::fstat(fd_, &st) != 0 || st.st_nlink == 0;
    }
    bool ReadFromStart(size_t most, std::string& text) const {
        text.assign(most, '\0');
        size_t got = 0;
        while (got < most) {
            const ssize_t n = ::pread(fd_, text.data() + got, most - got, off_t(got));
            if (n < 0 && got == 0) return false;
            if (n <= 0) break;
            got += size_t(n);
        }
        text.resize(got);
        return true;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
};

// A group folder's two files: its limit and its use.
struct GroupFiles {
    GroupFiles(const std::string& limitPath, const std::string& usedPath) : limit(limitPath), used(usedPath) {}
    KeptFile limit;
    KeptFile used;
};

}  // namespace memory_files

namespace {

using memory_files::GroupFiles;
using memory_files::KeptFile;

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

// MemTotal and MemAvailable are among the first lines.
constexpr size_t kMeminfoStart = 1024;

bool ReadMeminfo(const std::string& text, MemoryStatus& status) {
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
bool ReadGroupNumber(KeptFile& file, uint64_t& value) {
    const std::string text = file.ReadStart(64);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr != text.data();
}

// Bounds the status by a group's limit; its use is read only under a limit, as the reading comes
// after every step.
void BoundByLimit(uint64_t limit, KeptFile& usedFile, MemoryStatus& status) {
    // The first version's "no limit" is a huge page-rounded number.
    if (limit >= (uint64_t(1) << 62)) return;
    uint64_t used = 0;
    if (!ReadGroupNumber(usedFile, used)) return;
    status.totalPhysical = std::min(status.totalPhysical, limit);
    status.availablePhysical = std::min(status.availablePhysical, limit > used ? limit - used : 0);
}

void BoundByGroupFiles(GroupFiles& files, MemoryStatus& status) {
    uint64_t limit = 0;
    if (ReadGroupNumber(files.limit, limit)) BoundByLimit(limit, files.used, status);
}

// Which hierarchy a group belongs to is fixed by its mount: the unified one's groups have memory.max.
std::unique_ptr<GroupFiles> FilesOf(const std::string& folder) {
    if (::access((folder + "/memory.max").c_str(), R_OK) == 0)
        return std::make_unique<GroupFiles>(folder + "/memory.max", folder + "/memory.current");
    return std::make_unique<GroupFiles>(folder + "/memory.limit_in_bytes", folder + "/memory.usage_in_bytes");
}

// One line of /proc/self/mountinfo: where a hierarchy is mounted and which of its groups is the
// mount's root.
struct Mount {
    std::string root;
    std::string point;
};

// A mountinfo path with its octal escapes (\040 for a space) undone.
std::string Unescape(const std::string& field) {
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            path += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t end = text.find(by, from);
        parts.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) return parts;
        from = end + 1;
    }
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file) return lines;
    char buffer[4096];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, file)) {
        line += buffer;
        if (line.back() != '\n') continue;
        line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    std::fclose(file);
    return lines;
}

// The first mount of the unified hierarchy (`memoryController` false) or of the first version's
// hierarchy that carries the memory controller.
std::optional<Mount> FindMount(const std::vector<std::string>& mountinfo, bool memoryController) {
    for (const std::string& line : mountinfo) {
        const std::vector<std::string> fields = Split(line, ' ');
        // id, parent, device, root, mount point, options, optional fields..., "-", type, source, options
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 3 >= fields.size()) continue;
        const std::string& type = fields[dash + 1];
        bool wanted = false;
        if (!memoryController) {
            wanted = type == "cgroup2";
        } else if (type == "cgroup") {
            for (const std::string& option : Split(fields[dash + 3], ','))
                wanted = wanted || option == "memory";
        }
        if (wanted) return Mount{Unescape(fields[3]), Unescape(fields[4])};
    }
    return std::nullopt;
}

// The group's folder and each parent's up to the mount's, under `root`. A group outside the mount,
// or whose folder is missing (a container shown its own group as the root), is the mount's root.
void AddGroupAndParents(const std::string& root, const Mount& mount, std::string group,
                        std::vector<std::string>& folders) {
    while (!group.empty() && group.back() == '/') group.pop_back();
    std::string mountRoot = mount.root;
    while (!mountRoot.empty() && mountRoot.back() == '/') mountRoot.pop_back();
    std::string relative;
    if (group.compare(0, mountRoot.size(), mountRoot) == 0 &&
        (group.size() == mountRoot.size() || group[mountRoot.size()] == '/'))
        relative = group.substr(mountRoot.size());
    std::string point = root + mount.point;
    while (!point.empty() && point.back() == '/') point.pop_back();
    if (::access((point + relative).c_str(), F_OK) != 0) relative.clear();
    for (;;) {
        folders.push_back(point + relative);
        if (relative.empty()) return;
        relative.erase(relative.rfind('/'));
    }
}

std::mutex overrideMutex;
std::function<bool(MemoryStatus&)> overrideReader;

// The last reading and what has been granted from it since.
std::mutex grantMutex;
bool readingValid = false;
bool inStep = false;
std::chrono::steady_clock::time_point readingTime;
MemoryStatus reading;
uint64_t grantedSince = 0;
// Steps before this one that the reading served: 0 for a reading of this step.
int readingSteps = 0;

// The reading a step ended with (or a check between steps made), kept for a run's next step, with
// what has been granted since.
struct Parked {
    bool valid = false;
    MemoryStatus status;
    uint64_t granted = 0;
    int steps = 0;
    std::chrono::steady_clock::time_point time;
};
Parked parked;

// A run's step takes over the parked reading only while it is this close to the system's figures:
// what the process took since is counted against it (what it freed is not), and at most an eighth
// of what the reading found free; it is under a second old, so that other processes' use goes
// unseen no longer than that, and has served at most 1,000 steps. A check that would swap on it
// reads afresh first (the memory manager), so a carried reading can only put a swap off by those
// bounds, never start one. A batch's passes reuse their blocks, so a reading lasts about a second
// of passes, or 1,000 steps, rather than one pass.
constexpr int kMostCarriedSteps = 1000;
constexpr auto kCarriedLife = std::chrono::seconds(1);

// Under grantMutex.
void Park(const MemoryStatus& status, uint64_t granted, int steps, std::chrono::steady_clock::time_point time) {
    parked = {true, status, granted, steps, time};
}

// Under grantMutex: memory handed out outside the held reading counts against the parked one too.
void CountAgainstParked(uint64_t bytes) {
    if (parked.valid) parked.granted += bytes;
}

// Under grantMutex. A step keeps its reading to its end; outside steps it lasts 50 ms.
bool ReadingHeld(std::chrono::steady_clock::time_point now) {
    constexpr auto kReadingLife = std::chrono::milliseconds(50);
    return readingValid && (inStep || now - readingTime < kReadingLife);
}

void HoldReading(const MemoryStatus& status, std::chrono::steady_clock::time_point now) {
    readingValid = true;
    readingTime = now;
    reading = status;
    grantedSince = 0;
    readingSteps = 0;
}

}  // namespace

struct MemoryStatusFiles::Files {
    std::mutex mutex;
    KeptFile meminfo;
    std::vector<std::unique_ptr<GroupFiles>> groups;
    explicit Files(const std::string& meminfoPath) : meminfo(meminfoPath) {}
};

MemoryStatusFiles::MemoryStatusFiles(const std::string& meminfo, const std::vector<std::string>& groupFolders)
    : files_(std::make_unique<Files>(meminfo)) {
    for (const std::string& folder : groupFolders) files_->groups.push_back(FilesOf(folder));
}

MemoryStatusFiles::~MemoryStatusFiles() = default;

bool MemoryStatusFiles::Read(MemoryStatus& status) {
    std::lock_guard lock(files_->mutex);
    status = {};
    if (!ReadMeminfo(files_->meminfo.ReadStart(kMeminfoStart), status) && !ReadSysinfo(status)) {
        status = {};
        return false;
    }
    for (const auto& group : files_->groups) BoundByGroupFiles(*group, status);
    return true;
}

bool ReadMemoryStatus(const std::string& meminfo, const std::vector<std::string>& groupFolders,
                      MemoryStatus& status) {
    return MemoryStatusFiles(meminfo, groupFolders).Read(status);
}

std::vector<std::string> FindMemoryGroupFolders(const std::string& root) {
    std::vector<std::string> mountinfo = ReadLines(root + "/proc/self/mountinfo");
    if (mountinfo.empty()) {
        // Where the mounts cannot be read, the usual places.
        mountinfo = {"0 0 0:0 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw",
                     "0 0 0:0 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory"};
    }
    const std::optional<Mount> unified = FindMount(mountinfo, false);
    const std::optional<Mount> memory = FindMount(mountinfo, true);
    std::vector<std::string> folders;
    bool memoryLine = false;
    for (const std::string& line : ReadLines(root + "/proc/self/cgroup")) {
        // "hierarchy id:controllers:path"
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            if (unified) AddGroupAndParents(root, *unified, group, folders);
        } else if (memory) {
            bool named = false;
            for (const std::string& controller : Split(controllers, ',')) named = named || controller == "memory";
            if (named && !memoryLine) AddGroupAndParents(root, *memory, group, folders);
            memoryLine = memoryLine || named;
        }
    }
    if (memory && !memoryLine) AddGroupAndParents(root, *memory, "/", folders);
    // Only the folders that hold the files are read at each reading.
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
        if (std::find(kept.begin(), kept.end(), folder) == kept.end() &&
            (::access((folder + "/memory.max").c_str(), R_OK) == 0 ||
             ::access((folder + "/memory.limit_in_bytes").c_str(), R_OK) == 0))
            kept.push_back(folder);
    }
    return kept;
}

bool GetMemoryStatus(MemoryStatus& status) {
    CountWork(Work().memoryReads);
    std::function<bool(MemoryStatus&)> reader;
    {
        std::lock_guard lock(overrideMutex);
        reader = overrideReader;
    }
    if (reader) {
        status = {};
        return reader(status);
    }
    // The process's own groups are told apart once; their files stay open from reading to reading.
    static MemoryStatusFiles files("/proc/meminfo", FindMemoryGroupFolders());
    return files.Read(status);
}

bool MemoryAvailableFor(uint64_t bytes, bool fresh) {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(grantMutex);
        const uint64_t half = reading.availablePhysical / 2;
        if (!fresh && ReadingHeld(now) && bytes <= half && grantedSince <= half - bytes) {
            grantedSince += bytes;
            if (!inStep) CountAgainstParked(bytes);
            return true;
        }
    }
    MemoryStatus status;
    if (!GetMemoryStatus(status)) return true;
    std::lock_guard lock(grantMutex);
    HoldReading(status, now);
    const bool fits = bytes <= status.availablePhysical;
    if (fits) grantedSince = bytes;
    if (fits && !inStep) CountAgainstParked(bytes);
    return fits;
}

void BeginMemoryStep() {
    std::lock_guard lock(grantMutex);
    inStep = true;
    readingValid = false;
}

void BeginRunMemoryStep() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(grantMutex);
    if (inStep && readingValid) return;
    inStep = true;
    readingValid = false;
    if (parked.valid && parked.steps < kMostCarriedSteps && now - parked.time < kCarriedLife &&
        parked.granted <= parked.status.availablePhysical / 8) {
        readingValid = true;
        reading = parked.status;
        grantedSince = parked.granted;
        readingSteps = parked.steps + 1;
        readingTime = parked.time;
    }
    parked.valid = false;
}

void EndMemoryStep() {
    std::lock_guard lock(grantMutex);
    if (inStep && readingValid) Park(reading, grantedSince, readingSteps, readingTime);
    inStep = false;
    readingValid = false;
}

void ForgetMemoryReading() {
    std::lock_guard lock(grantMutex);
    readingValid = false;
    parked.valid = false;
}

bool StepReadingCarried() {
    std::lock_guard lock(grantMutex);
    return inStep && readingValid && readingSteps > 0;
}

bool StepMemoryStatus(MemoryStatus& status) {
    {
        std::lock_guard lock(grantMutex);
        if (inStep && readingValid) {
            status = reading;
            status.availablePhysical -= std::min(grantedSince, status.availablePhysical);
            return true;
        }
    }
    if (!GetMemoryStatus(status)) return false;
    std::lock_guard lock(grantMutex);
    const auto now = std::chrono::steady_clock::now();
    if (inStep) HoldReading(status, now);
    // A check between steps (a rewind's) leaves its reading to a run's next step.
    else Park(status, 0, 0, now);
    return true;
}

void NoteMemoryTaken(uint64_t bytes) {
    std::lock_guard lock(grantMutex);
    if (readingValid) grantedSince += bytes;
    if (!inStep || !readingValid) CountAgainstParked(bytes);
}

void OverrideMemoryStatus(std::function<bool(MemoryStatus&)> reader) {
    {
        std::lock_guard lock(overrideMutex);
        overrideReader = std::move(reader);
    }
    std::lock_guard lock(grantMutex);
    readingValid = false;
    parked.valid = false;
}

}  // namespace ozo
