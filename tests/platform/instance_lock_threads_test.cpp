/*
 * Checks that a waiting Lock succeeds after another thread unlocks the first holder.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/process.h"

namespace {

class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch_.Path().empty()); }
    ozotest::ScratchFolder scratch_;
};

TEST_F(InstanceLockTest, WaitsForAHolderThatLetsGoInTime) {
    ozo::InstanceLock first("OZO_Application", scratch_.Path());
    // Taken before the thread starts, so the release cannot come first.
    ASSERT_TRUE(first.Lock(0));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first.Unlock();
    });
    ozo::InstanceLock second("OZO_Application", scratch_.Path());
    // Not an ASSERT: returning before the join would destroy a joinable thread and terminate the
    // program.
    EXPECT_TRUE(second.Lock(20000));
    releaser.join();
}

}  // namespace
