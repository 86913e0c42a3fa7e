// A replay in a real memory control group of 2 GB, below the memory controller's mount as a batch
// job's or a slice's group is: doubling a 64 x 48 image 16 times is refused with the low-memory status
// once a result would not fit, and the kernel never ends the process. The group is made for the test
// where the machine lets it (the first version's controller, or the unified hierarchy's), and the
// replay runs in a child process moved into it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "platform/memory_status.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/support/process.h"
#include "tests/workbench/doubling_chain.h"

namespace {

using namespace ozotest;

constexpr const char* kGroupVariable = "OZO_TEST_MEMORY_GROUP";

bool WriteText(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// The number after `key` in a file of "key value" lines, -1 when there is none.
int64_t KeyedNumber(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string name;
    int64_t value = 0;
    while (in >> name >> value)
        if (name == key) return value;
    return -1;
}

// Run by the test below in a child process: joins the group, then replays the doublings of an 8-bit
// and of a 16-bit image.
TEST(MemoryGroupRun, DISABLED_DoublingsInTheGroup) {
    const char* group = std::getenv(kGroupVariable);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(WriteText(std::string(group) + "/cgroup.procs", std::to_string(getpid())));
    ozo::MemoryStatus status;
    ASSERT_TRUE(ozo::GetMemoryStatus(status));
    ASSERT_LE(status.totalPhysical, uint64_t(2) << 30) << "the group's limit is not read";
    OZOengine::OZO_EReport::PopulateMessages();
    for (int type : {OZOengine::IMG_GREY8, OZOengine::IMG_GREY16}) {
        SCOPED_TRACE(type);
        TempDir folder;
        Project p;
        p.Log().lines = DoublingChain(folder.File("small"), type, 16);
        ASSERT_FALSE(p.Log().lines.empty());
        p.StartReplay();
        ASSERT_TRUE(p.RunToEnd());
        ASSERT_EQ(p.boxes.size(), 1u);
        EXPECT_NE(p.boxes[0].text.find(OZOengine::OZO_EReport::GetMessageText(OZOengine::status_codes::ST_NO_MEMORY)),
                  std::string::npos)
            << p.boxes[0].text;
        // The doublings up to 16384 x 12288 (400 MB at 16 bits) fit in 2 GB and stay.
        EXPECT_TRUE(p.HasOperand(9));
        EXPECT_FALSE(p.HasOperand(17));
    }
}

TEST(MemoryGroupRun, DoublingsUnderATwoGigabyteGroupAreRefusedAndNothingIsKilled) {
    // The process's own memory group: the first folder that holds a limit's file.
    std::string own, limitFile, killsFile;
    for (const std::string& folder : ozo::FindMemoryGroupFolders()) {
        if (::access((folder + "/memory.limit_in_bytes").c_str(), W_OK) == 0) {
            own = folder, limitFile = "memory.limit_in_bytes", killsFile = "memory.oom_control";
            break;
        }
        if (::access((folder + "/memory.max").c_str(), F_OK) == 0) {
            own = folder, limitFile = "memory.max", killsFile = "memory.events";
            break;
        }
    }
    if (own.empty()) GTEST_SKIP() << "no memory control group that this process may change";
    const std::string group = own + "/ozo-test-" + std::to_string(getpid());
    if (::mkdir(group.c_str(), 0755) != 0)
        GTEST_SKIP() << "cannot make a memory group under " << own << ": " << std::strerror(errno);
    struct Removal {
        std::string path;
        ~Removal() { ::rmdir(path.c_str()); }
    } removal{group};
    if (!WriteText(group + "/" + limitFile, std::to_string(uint64_t(2) << 30)))
        GTEST_SKIP() << "cannot set the memory limit of " << group << ": " << std::strerror(errno);

    TempDir output;
    const auto start = std::chrono::steady_clock::now();
    Process child("/proc/self/exe",
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=MemoryGroupRun.DISABLED_DoublingsInTheGroup"},
                  {{kGroupVariable, group}, {"GTEST_TOTAL_SHARDS", ""}, {"GTEST_SHARD_INDEX", ""}},
                  output.File("out"), output.File("err"));
    ASSERT_TRUE(child.Started());
    const std::optional<int> status = child.WaitForExit(std::chrono::minutes(2));
    ASSERT_TRUE(status.has_value()) << "the replay did not end";
    std::printf("the replays in the group took %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(KeyedNumber(group + "/" + killsFile, "oom_kill"), 0);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    const std::string out = ReadFile(output.File("out"));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << out << ReadFile(output.File("err"));
    // The shards of the run are not the child's: it ran the replays.
    EXPECT_NE(out.find("[       OK ] MemoryGroupRun.DISABLED_DoublingsInTheGroup"), std::string::npos) << out;
}

}  // namespace
