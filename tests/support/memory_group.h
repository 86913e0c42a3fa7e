#pragma once
// A real memory control group for tests that must see the kernel's limit, not an override: made
// below the test process's own group where the machine lets it (the first version's controller, or
// the unified hierarchy's), with the work run in a child process that joins it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/memory_status.h"
#include "tests/support/process.h"

namespace ozotest {

inline bool WriteGroupFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// The number after `key` in a file of "key value" lines, -1 when there is none.
inline int64_t GroupCount(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string name;
    int64_t value = 0;
    while (in >> name >> value)
        if (name == key) return value;
    return -1;
}

// A group of its own with a memory limit, removed when it goes; `skipReason` says why there is none.
class MemoryGroup {
public:
    MemoryGroup(const std::string& prefix, uint64_t limit) {
        std::string own;
        for (const std::string& folder : ozo::FindMemoryGroupFolders()) {
            if (::access((folder + "/memory.limit_in_bytes").c_str(), W_OK) == 0) {
                own = folder, limitFile_ = "memory.limit_in_bytes", killsFile_ = "memory.oom_control";
                break;
            }
            if (::access((folder + "/memory.max").c_str(), F_OK) == 0) {
                own = folder, limitFile_ = "memory.max", killsFile_ = "memory.events";
                break;
            }
        }
        if (own.empty()) {
            skipReason = "no memory control group that this process may change";
            return;
        }
        const std::string path = own + "/" + prefix + std::to_string(getpid());
        if (::mkdir(path.c_str(), 0755) != 0) {
            skipReason = "cannot make a memory group under " + own + ": " + std::strerror(errno);
            return;
        }
        path_ = path;
        if (!WriteGroupFile(path_ + "/" + limitFile_, std::to_string(limit)))
            skipReason = "cannot set the memory limit of " + path_ + ": " + std::strerror(errno);
    }
    ~MemoryGroup() {
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    const std::string& Path() const { return path_; }
    // How often the kernel ended a process of the group for want of memory.
    int64_t Kills() const { return GroupCount(path_ + "/" + killsFile_, "oom_kill"); }

    // Runs the disabled test `name` of this program in a child process, with `variables` in its
    // environment, which joins the group itself (JoinMemoryGroup); expects it to pass and nothing to
    // be killed. `folder` takes the child's output. Returns what the child printed.
    std::string RunChildTest(const std::string& name, std::map<std::string, std::string> variables,
                             const std::string& folder) const {
        variables["GTEST_TOTAL_SHARDS"] = "";
        variables["GTEST_SHARD_INDEX"] = "";
        const auto start = std::chrono::steady_clock::now();
        Process child("/proc/self/exe", {"--gtest_also_run_disabled_tests", "--gtest_filter=" + name}, variables,
                      folder + "/out", folder + "/err");
        EXPECT_TRUE(child.Started());
        if (!child.Started()) return {};
        const std::optional<int> status = child.WaitForExit(std::chrono::minutes(2));
        EXPECT_TRUE(status.has_value()) << "the child did not end";
        if (!status) return {};
        std::printf("the child in the group took %.1f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const std::string out = ReadFile(folder + "/out");
        EXPECT_EQ(Kills(), 0);
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        if (WIFEXITED(*status)) {
            EXPECT_EQ(WEXITSTATUS(*status), 0) << out << ReadFile(folder + "/err");
        }
        // The shards of the run are not the child's: it ran the one test.
        EXPECT_NE(out.find("[       OK ] " + name), std::string::npos) << out;
        return out;
    }

    std::string skipReason;

private:
    std::string path_;
    std::string limitFile_;
    std::string killsFile_;
};

// In the child: moves this process into the group.
inline bool JoinMemoryGroup(const std::string& group) {
    return WriteGroupFile(group + "/cgroup.procs", std::to_string(getpid()));
}

}  // namespace ozotest
