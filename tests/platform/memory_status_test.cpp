#include "platform/memory_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(MemoryStatus, MatchesTheKernelsPageCount) {
    ozo::MemoryStatus status;
    ASSERT_TRUE(ozo::GetMemoryStatus(status));
    const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(status.totalPhysical, physical);
    EXPECT_GT(status.availablePhysical, 0u);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
}
