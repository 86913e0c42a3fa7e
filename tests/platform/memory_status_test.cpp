#include "platform/memory_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

TEST(MemoryStatus, StaysWithinTheKernelsPageCount) {
    ozo::MemoryStatus status;
    ASSERT_TRUE(ozo::GetMemoryStatus(status));
    const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    // A container's limit may make it less.
    EXPECT_LE(status.totalPhysical, physical);
    EXPECT_GT(status.availablePhysical, 0u);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
}

// The machine's figures bounded by the limits of the control groups, written as the kernel does.
TEST(MemoryStatus, ControlGroupLimitsBoundTheMachinesFigures) {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    struct Case {
        const char* name;
        std::vector<std::map<std::string, std::string>> groups;  // file name -> contents, one map a folder
        uint64_t total;
        uint64_t available;
    };
    const std::string unlimitedV1 = "9223372036854771712\n";
    const std::vector<Case> cases = {
        {"no group", {}, 8192 * kMiB, 6144 * kMiB},
        {"unified, no limit", {{{"memory.max", "max\n"}, {"memory.current", "1048576\n"}}}, 8192 * kMiB, 6144 * kMiB},
        {"unified limit", {{{"memory.max", "1073741824\n"}, {"memory.current", "268435456\n"}}}, 1024 * kMiB, 768 * kMiB},
        {"unified, use above the limit", {{{"memory.max", "1073741824\n"}, {"memory.current", "1107296256\n"}}},
         1024 * kMiB, 0},
        {"first version limit",
         {{{"memory.limit_in_bytes", "2147483648\n"}, {"memory.usage_in_bytes", "536870912\n"}}}, 2048 * kMiB,
         1536 * kMiB},
        {"first version, no limit", {{{"memory.limit_in_bytes", unlimitedV1}, {"memory.usage_in_bytes", "4096\n"}}},
         8192 * kMiB, 6144 * kMiB},
        {"the parent's limit is tighter",
         {{{"memory.max", "max\n"}, {"memory.current", "1048576\n"}},
          {{"memory.max", "536870912\n"}, {"memory.current", "134217728\n"}}},
         512 * kMiB, 384 * kMiB},
        {"the group's headroom is tighter than the parent's",
         {{{"memory.max", "4294967296\n"}, {"memory.current", "4227858432\n"}},
          {{"memory.max", "6442450944\n"}, {"memory.current", "4227858432\n"}}},
         4096 * kMiB, 64 * kMiB},
        {"limit without its use", {{{"memory.max", "1073741824\n"}}}, 8192 * kMiB, 6144 * kMiB},
        {"unreadable limit", {{{"memory.max", "lots\n"}, {"memory.current", "1\n"}}}, 8192 * kMiB, 6144 * kMiB},
    };
    for (const Case& c : cases) {
        ozotest::ScratchFolder scratch;
        ozotest::WriteFile(scratch / "meminfo",
                           "MemTotal:        8388608 kB\nMemFree:         1000 kB\nMemAvailable:    6291456 kB\n");
        std::vector<std::string> folders;
        for (size_t i = 0; i < c.groups.size(); ++i) {
            const std::string folder = scratch / ("group" + std::to_string(i));
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            for (const auto& [name, text] : c.groups[i]) ozotest::WriteFile(folder + "/" + name, text);
            folders.push_back(folder);
        }
        ozo::MemoryStatus status;
        ASSERT_TRUE(ozo::ReadMemoryStatus(scratch / "meminfo", folders, status)) << c.name;
        EXPECT_EQ(status.totalPhysical, c.total) << c.name;
        EXPECT_EQ(status.availablePhysical, c.available) << c.name;
    }
}

// The files kept open from reading to reading see what a fresh open would: a file rewritten in
// place (shorter than before), one replaced under its name, one removed, and one that appears.
TEST(MemoryStatus, KeptFilesReadWhatAFreshOpenWouldFind) {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    ozotest::ScratchFolder scratch;
    const std::string meminfo = scratch / "meminfo";
    const std::string machine = "MemTotal:        8388608 kB\nMemFree:         1000 kB\nMemAvailable:    6291456 kB\n";
    ozotest::WriteFile(meminfo, machine);
    const std::string group = scratch / "group";
    ASSERT_TRUE(std::filesystem::create_directory(group));
    ozotest::WriteFile(group + "/memory.max", "1073741824\n");
    ozotest::WriteFile(group + "/memory.current", "268435456\n");
    ozo::MemoryStatusFiles files(meminfo, {group});
    const auto read = [&files](uint64_t total, uint64_t available, const char* after) {
        ozo::MemoryStatus status;
        ASSERT_TRUE(files.Read(status)) << after;
        EXPECT_EQ(status.totalPhysical, total) << after;
        EXPECT_EQ(status.availablePhysical, available) << after;
    };
    read(1024 * kMiB, 768 * kMiB, "the first reading");
    read(1024 * kMiB, 768 * kMiB, "the same files read again");
    ozotest::WriteFile(group + "/memory.current", "1048576\n");
    read(1024 * kMiB, 1023 * kMiB, "the use rewritten in place, shorter");
    ozotest::WriteFile(scratch / "limit", "2147483648\n");
    std::filesystem::rename(scratch / "limit", group + "/memory.max");
    read(2048 * kMiB, 2047 * kMiB, "the limit replaced under its name");
    std::filesystem::remove(group + "/memory.current");
    read(8192 * kMiB, 6144 * kMiB, "the use removed: the limit bounds nothing");
    ozotest::WriteFile(group + "/memory.current", "536870912\n");
    read(2048 * kMiB, 1536 * kMiB, "the use back");
    // Without the machine's file, the system's own figures, as a fresh reading takes them.
    std::filesystem::remove(meminfo);
    ozo::MemoryStatus status;
    ASSERT_TRUE(files.Read(status));
    ozo::MemoryStatus fresh;
    ASSERT_TRUE(ozo::ReadMemoryStatus(meminfo, {}, fresh));
    EXPECT_EQ(status.totalPhysical, std::min(fresh.totalPhysical, 2048 * kMiB));
    EXPECT_NE(fresh.totalPhysical, 8192 * kMiB);
    ozotest::WriteFile(meminfo, machine);
    read(2048 * kMiB, 1536 * kMiB, "the machine's file back");
}

// The groups found from a fake tree of /proc/self/cgroup, /proc/self/mountinfo and the mounts'
// folders, for each layout the kernel shows a process.
TEST(MemoryStatus, EveryMemoryGroupOfTheProcessBoundsIt) {
    constexpr uint64_t kMiB = uint64_t(1) << 20;
    const std::string unlimitedV1 = "9223372036854771712\n";
    const std::string v1Mounts =
        "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
        "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
        "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    // A group's folder under the fake root with its limit and use, in the unified hierarchy's files
    // when `unified`, else in the first version's.
    struct Limit {
        std::string folder;
        std::string limit;
        std::string use;
        bool unified = false;
    };
    struct Case {
        const char* name;
        std::string cgroup;
        std::string mountinfo;
        std::vector<Limit> limits;
        uint64_t total;
        uint64_t available;
    };
    const std::vector<Case> cases = {
        {"unified, the parent's limit tighter",
         "0::/user.slice/job.scope\n",
         "25 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n",
         {{"sys/fs/cgroup/user.slice/job.scope", "4294967296\n", "1073741824\n", true},
          {"sys/fs/cgroup/user.slice", "3221225472\n", "2147483648\n", true},
          {"sys/fs/cgroup/user", "1048576\n", "0\n", true}},  // not a parent
         3072 * kMiB, 1024 * kMiB},
        {"first version nested, beside an unlimited unified group",
         "9:name=systemd:/\n4:memory:/process_api/job\n1:cpu:/\n0::/\n",
         v1Mounts,
         {{"sys/fs/cgroup/memory/process_api/job", "2147483648\n", "536870912\n"},
          {"sys/fs/cgroup/memory/process_api", unlimitedV1, "4294967296\n"},
          {"sys/fs/cgroup/memory", unlimitedV1, "5368709120\n"},
          {"sys/fs/cgroup/unified", "max\n", "1\n", true}},
         2048 * kMiB, 1536 * kMiB},
        {"first version, a parent's use leaves less than the group's limit",
         "4:memory:/process_api/job\n",
         v1Mounts,
         {{"sys/fs/cgroup/memory/process_api/job", "2147483648\n", "536870912\n"},
          {"sys/fs/cgroup/memory/process_api", "4294967296\n", "4194304000\n"}},
         2048 * kMiB, 96 * kMiB},
        {"first version at the root",
         "4:memory:/\n",
         v1Mounts,
         {{"sys/fs/cgroup/memory", "1073741824\n", "268435456\n"}},
         1024 * kMiB, 768 * kMiB},
        {"first version, controllers sharing a hierarchy and a mount point with a space",
         "3:cpu,memory:/batch/7\n",
         "35 31 0:32 / /sys/fs/cgroup/cpu\\040memory rw - cgroup cgroup rw,cpu,memory\n",
         {{"sys/fs/cgroup/cpu memory/batch/7", "1610612736\n", "0\n"}},
         1536 * kMiB, 1536 * kMiB},
        {"a container's path that does not exist under the mount",
         "4:memory:/docker/0123abcd\n0::/\n",
         v1Mounts,
         {{"sys/fs/cgroup/memory", "536870912\n", "134217728\n"}},
         512 * kMiB, 384 * kMiB},
        {"a container's group mounted as the root",
         "4:memory:/docker/0123abcd\n",
         "35 31 0:32 /docker/0123abcd /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         {{"sys/fs/cgroup/memory", "805306368\n", "268435456\n"}},
         768 * kMiB, 512 * kMiB},
        {"unified inside a namespace, its group missing",
         "0::/../outside\n",
         "25 1 0:22 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {{"sys/fs/cgroup", "1073741824\n", "1073741824\n", true}},
         1024 * kMiB, 0},
        {"no memory line: the memory mount's root",
         "1:cpu:/x\n",
         v1Mounts,
         {{"sys/fs/cgroup/memory", "1073741824\n", "0\n"}},
         1024 * kMiB, 1024 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ozotest::ScratchFolder scratch;
        const std::string root = scratch.Path();
        std::filesystem::create_directories(root + "/proc/self");
        ozotest::WriteFile(root + "/proc/meminfo",
                           "MemTotal:        8388608 kB\nMemFree:         1000 kB\nMemAvailable:    6291456 kB\n");
        ozotest::WriteFile(root + "/proc/self/cgroup", c.cgroup);
        ozotest::WriteFile(root + "/proc/self/mountinfo", c.mountinfo);
        for (const Limit& limit : c.limits) {
            const std::string folder = root + "/" + limit.folder;
            std::filesystem::create_directories(folder);
            ozotest::WriteFile(folder + (limit.unified ? "/memory.max" : "/memory.limit_in_bytes"), limit.limit);
            ozotest::WriteFile(folder + (limit.unified ? "/memory.current" : "/memory.usage_in_bytes"), limit.use);
        }
        ozo::MemoryStatus status;
        ASSERT_TRUE(ozo::ReadMemoryStatus(root + "/proc/meminfo", ozo::FindMemoryGroupFolders(root), status));
        EXPECT_EQ(status.totalPhysical, c.total);
        EXPECT_EQ(status.availablePhysical, c.available);
    }
}

TEST(MemoryStatus, AnOverrideAnswersInPlaceOfTheSystem) {
    ozo::OverrideMemoryStatus([](ozo::MemoryStatus& s) {
        s.totalPhysical = 100;
        s.availablePhysical = 40;
        return true;
    });
    ozo::MemoryStatus status;
    EXPECT_TRUE(ozo::GetMemoryStatus(status));
    EXPECT_EQ(status.availablePhysical, 40u);
    ozo::OverrideMemoryStatus({});
    ASSERT_TRUE(ozo::GetMemoryStatus(status));
    EXPECT_GT(status.totalPhysical, 100u);
}

// Requests are weighed against the available memory; readings are reused only for requests that
// together stay within half of what the last one found.
TEST(MemoryStatus, RequestsAreWeighedAgainstTheAvailableMemory) {
    int readings = 0;
    ozo::OverrideMemoryStatus([&readings](ozo::MemoryStatus& s) {
        ++readings;
        s.totalPhysical = 2000;
        s.availablePhysical = 1000;
        return true;
    });
    EXPECT_TRUE(ozo::MemoryAvailableFor(300));
    EXPECT_EQ(readings, 1);
    // A thousand small requests: each reading grants 500 bytes, and lives 50 ms.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(ozo::MemoryAvailableFor(1));
    EXPECT_GE(readings, 2);
    EXPECT_LT(readings, 100);
    const int before = readings;
    EXPECT_TRUE(ozo::MemoryAvailableFor(1, true));
    EXPECT_EQ(readings, before + 1);
    // Beyond half of a reading is always read afresh.
    EXPECT_TRUE(ozo::MemoryAvailableFor(1000));
    EXPECT_FALSE(ozo::MemoryAvailableFor(1001));
    EXPECT_EQ(readings, before + 3);
    ozo::OverrideMemoryStatus([](ozo::MemoryStatus&) { return false; });
    EXPECT_TRUE(ozo::MemoryAvailableFor(uint64_t(1) << 60));  // nothing to weigh against
    ozo::OverrideMemoryStatus({});
}

// A step reads once, however many requests and checks it makes; what it was granted since counts
// against that reading, and what would change the figures (a swap, the next step, an override)
// reads again.
TEST(MemoryStatus, AStepReadsTheStatusOnceAndCountsWhatItTook) {
    int readings = 0;
    ozo::OverrideMemoryStatus([&readings](ozo::MemoryStatus& s) {
        ++readings;
        s.totalPhysical = 4000;
        s.availablePhysical = 1000;
        return true;
    });
    ozo::MemoryStatus status;
    ozo::BeginMemoryStep();
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(ozo::MemoryAvailableFor(3));
    ozo::NoteMemoryTaken(100);
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(status.totalPhysical, 4000u);
    EXPECT_EQ(status.availablePhysical, 600u);  // 1000 less 100 x 3 less 100
    // 400 taken and 200 more asked: past half of the reading, so it reads afresh and the new
    // reading, less those 200, is the step's.
    EXPECT_TRUE(ozo::MemoryAvailableFor(200));
    EXPECT_EQ(readings, 2);
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    EXPECT_EQ(status.availablePhysical, 800u);
    EXPECT_EQ(readings, 2);
    // Images swapped out: the next need reads, the one after answers from it.
    ozo::ForgetMemoryReading();
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    EXPECT_EQ(readings, 3);
    EXPECT_EQ(status.availablePhysical, 1000u);
    // The next step does not inherit the reading.
    ozo::BeginMemoryStep();
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    EXPECT_EQ(readings, 4);
    // A request the reading cannot cover is refused, and only a fresh reading answers it.
    EXPECT_FALSE(ozo::MemoryAvailableFor(1001));
    EXPECT_EQ(readings, 5);
    ozo::EndMemoryStep();
    // Outside a step every check reads.
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    EXPECT_EQ(readings, 7);
    // An override changes the figures: a step's reading does not outlive it.
    ozo::BeginMemoryStep();
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    ozo::OverrideMemoryStatus([](ozo::MemoryStatus& s) {
        s.totalPhysical = 4000;
        s.availablePhysical = 10;
        return true;
    });
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    EXPECT_EQ(status.availablePhysical, 10u);
    ozo::EndMemoryStep();
    ozo::OverrideMemoryStatus({});
}

// A run's next step takes over the reading the step before ended with, or the one a check between
// the two made, with what was taken since counted against it; it reads afresh once more than an
// eighth of that reading was taken, after a swap or an override, and after a reading has served
// 1,001 steps.
TEST(MemoryStatus, ARunsStepsShareAReadingWithinItsBound) {
    int readings = 0;
    const auto reader = [&readings](ozo::MemoryStatus& s) {
        ++readings;
        s.totalPhysical = 8000;
        s.availablePhysical = 4000;
        return true;
    };
    ozo::OverrideMemoryStatus(reader);
    struct Case {
        const char* name;
        std::function<void()> between;
        int readings;          // by both steps and what came between
        uint64_t available;    // as the second step sees it
        bool carried;          // the second step answers from an earlier reading
    };
    const Case cases[] = {
        {"nothing between", [] {}, 1, 4000, true},
        {"an eighth taken", [] { ozo::NoteMemoryTaken(500); }, 1, 3500, true},
        {"more than an eighth taken", [] { ozo::NoteMemoryTaken(501); }, 2, 4000, false},
        {"more than an eighth granted between the steps", [] { EXPECT_TRUE(ozo::MemoryAvailableFor(600)); }, 3, 4000, false},
        {"images swapped out", [] { ozo::ForgetMemoryReading(); }, 2, 4000, false},
        {"an override", [&reader] { ozo::OverrideMemoryStatus(reader); }, 2, 4000, false},
        {"a check between the steps", [] {
             ozo::MemoryStatus between;
             EXPECT_TRUE(ozo::StepMemoryStatus(between));
             ozo::NoteMemoryTaken(100);
         }, 2, 3900, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ozo::ForgetMemoryReading();
        readings = 0;
        ozo::MemoryStatus status;
        ozo::BeginRunMemoryStep();
        ASSERT_TRUE(ozo::StepMemoryStatus(status));
        EXPECT_FALSE(ozo::StepReadingCarried());
        ozo::EndMemoryStep();
        c.between();
        ozo::BeginRunMemoryStep();
        ASSERT_TRUE(ozo::StepMemoryStatus(status));
        EXPECT_EQ(ozo::StepReadingCarried(), c.carried);
        ozo::EndMemoryStep();
        EXPECT_EQ(readings, c.readings);
        EXPECT_EQ(status.availablePhysical, c.available);
    }
    // 1,010 steps with nothing taken: the first reading serves 1,001.
    ozo::ForgetMemoryReading();
    readings = 0;
    for (int step = 0; step < 1010; ++step) {
        ozo::MemoryStatus status;
        ozo::BeginRunMemoryStep();
        ASSERT_TRUE(ozo::StepMemoryStatus(status));
        ozo::EndMemoryStep();
    }
    EXPECT_EQ(readings, 2);
    // A plain step never takes a reading over.
    ozo::BeginMemoryStep();
    ozo::MemoryStatus status;
    ASSERT_TRUE(ozo::StepMemoryStatus(status));
    EXPECT_FALSE(ozo::StepReadingCarried());
    ozo::EndMemoryStep();
    EXPECT_EQ(readings, 3);
    ozo::OverrideMemoryStatus({});
}
