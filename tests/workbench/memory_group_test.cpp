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
#include "tests/support/memory_group.h"
#include "tests/support/process.h"
#include "tests/workbench/doubling_chain.h"

namespace {

using namespace ozotest;

constexpr const char* kGroupVariable = "OZO_TEST_MEMORY_GROUP";

// Run by the test below in a child process: joins the group, then replays the doublings of an 8-bit
// and of a 16-bit image.
TEST(MemoryGroupRun, DISABLED_DoublingsInTheGroup) {
    const char* group = std::getenv(kGroupVariable);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(JoinMemoryGroup(group));
    ozo::MemoryStatus status;
    ASSERT_TRUE(ozo::GetMemoryStatus(status));
    ASSERT_LE(status.totalPhysical, uint64_t(2) << 30) << "the group's limit is not read";
    OZOengine::OZO_EReport::PopulateMessages();
    for (int type : {OZOengine::IMG_GREY8, OZOengine::IMG_GREY16}) {
        SCOPED_TRACE(type);
        TempDir folder;
        Project p;
        p.Logs().TakeOperationLines(DoublingChain(folder.File("small"), type, 16));
        ASSERT_FALSE(p.Log().Lines().empty());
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
    const MemoryGroup group("ozo-test-", uint64_t(2) << 30);
    if (!group.skipReason.empty()) GTEST_SKIP() << group.skipReason;
    TempDir output;
    group.RunChildTest("MemoryGroupRun.DISABLED_DoublingsInTheGroup", {{kGroupVariable, group.Path()}}, output.File(""));
}

}  // namespace
