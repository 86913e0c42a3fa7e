/*
 * Checks a named lock kept as a file in a folder: one holder at a time, freed by Unlock or by the
 * holder's death. Two kinds of refusal are told apart by Error, which stays empty when another
 * holder has the lock and is filled when the file itself is refused. The lock tests work in a
 * scratch folder of their own, and the last test changes the process environment and puts it back.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/temp_folder.h"
#include "tests/support/process.h"

namespace {

class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch_.Path().empty()); }
    ozotest::ScratchFolder scratch_;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    ozo::InstanceLock first("OZO_Application", scratch_.Path());
    ozo::InstanceLock second("OZO_Application", scratch_.Path());
    ozo::InstanceLock other("OtherName", scratch_.Path());
    ASSERT_TRUE(first.Lock(10)) << first.Error();
    EXPECT_TRUE(first.IsLocked());
    EXPECT_FALSE(second.Lock(10));
    EXPECT_TRUE(second.Error().empty()) << second.Error();
    EXPECT_FALSE(second.IsLocked());
    EXPECT_TRUE(other.Lock(10)) << "locks of other names are independent";
    first.Unlock();
    EXPECT_TRUE(second.Lock(10)) << second.Error();
}

TEST_F(InstanceLockTest, LockOfADeadProcessDoesNotBlock) {
    ozo::InstanceLock probe("OZO_Application", scratch_.Path());
    // Taken before the fork, so that the child needs no allocation to name the file.
    const std::string path = probe.Path();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls in the child of a possibly threaded process.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        while (true) pause();
    }
    // With this end closed, a child that exits early makes the read return 0 and fail the check
    // instead of blocking for good.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_FALSE(probe.Lock(10));
    kill(child, SIGKILL);
    // The kernel drops the child's flock as it closes its descriptors on exit; waiting makes sure
    // that has happened before the next attempt.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(probe.Lock(10)) << probe.Error();
}

TEST_F(InstanceLockTest, ProgramsStartedByTheHolderDoNotKeepIt) {
    ozo::InstanceLock first("OZO_Application", scratch_.Path());
    ASSERT_TRUE(first.Lock(10));
    // Started while the lock is held: a flock belongs to the open file, so a descriptor inherited
    // by this program could keep it alive.
    ozotest::Process sleeper("/bin/sleep", {"30"}, {}, "/dev/null", "/dev/null");
    ASSERT_TRUE(sleeper.Started());
    first.Unlock();
    ozo::InstanceLock second("OZO_Application", scratch_.Path());
    EXPECT_TRUE(second.Lock(10));
    // Shows that the lock came free while the sleeper lived, not through its exit.
    EXPECT_TRUE(sleeper.Running());
}

TEST_F(InstanceLockTest, RefusesALockFileItDoesNotOwn) {
    ozo::InstanceLock lock("OZO_Application", scratch_.Path());
    // A link planted where the lock file goes is not followed.
    const std::string target = scratch_ / "target";
    ozotest::WriteFile(target, "");
    ASSERT_EQ(symlink(target.c_str(), lock.Path().c_str()), 0);
    EXPECT_FALSE(lock.Lock(10));
    EXPECT_FALSE(lock.Error().empty());
    ASSERT_EQ(unlink(lock.Path().c_str()), 0);

    ozotest::WriteFile(lock.Path(), "");
    // The new owner is 65534, or 65533 when the test itself runs as 65534, so it differs from the
    // user in each case; gid_t(-1) leaves the group alone.
    if (chown(lock.Path().c_str(), geteuid() == 65534 ? 65533 : 65534, gid_t(-1)) != 0) {
        GTEST_SKIP() << "cannot give a file to another user here";
    }
    EXPECT_FALSE(lock.Lock(10));
    EXPECT_FALSE(lock.Error().empty());
}

TEST_F(InstanceLockTest, LockFolderIsTheUsersRuntimeFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards that pointer
    // only tells whether the variable was set.
    const std::string savedValue = saved ? saved : "";
    const std::string runtime = scratch_ / "run";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(ozo::LockFolder(), runtime);
    EXPECT_EQ(ozo::InstanceLock("OZO_Application").Path(),
              runtime + "/OZO_Application-" + std::to_string(geteuid()) + ".lock");
    setenv("XDG_RUNTIME_DIR", (scratch_ / "missing").c_str(), 1);
    EXPECT_EQ(ozo::LockFolder(), ozo::TempBaseFolder());
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ozo::LockFolder(), ozo::TempBaseFolder());
    if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

}  // namespace
