#include "platform/memory_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
