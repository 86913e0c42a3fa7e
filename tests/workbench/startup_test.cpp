// The workbench started as a program: single instance, start-up cleaning of the temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
using ozotest::Process;
using ozotest::ReadFile;
using ozotest::WriteFile;

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Each test gets its own temporary and runtime folders, so its workbenches meet only each other.
class WorkbenchStartup : public testing::Test {
protected:
    void SetUp() override {
        program_ = ozotest::ProgramPath("bin/OZO");
        ASSERT_FALSE(program_.empty()) << "OZO_BINARY_DIR is not set";
        ASSERT_FALSE(scratch_.Path().empty());
        ASSERT_EQ(mkdir(Tmp().c_str(), 0700), 0);
        ASSERT_EQ(mkdir((scratch_ / "run").c_str(), 0700), 0);
        WriteFile(scratch_ / "outside.txt", "outside");
    }

    std::string Tmp() const { return scratch_ / "tmp"; }
    std::string OzoFolder() const { return Tmp() + "/ozo"; }

    // Leaves something in the private folder; it disappears once a workbench holds the lock and has
    // cleaned up at start-up.
    void LeaveMarker() {
        mkdir(OzoFolder().c_str(), 0700);
        WriteFile(OzoFolder() + "/marker", "left by an earlier run");
    }

    std::unique_ptr<Process> Start(const std::string& name, const std::vector<std::string>& args = {}) {
        auto process = std::make_unique<Process>(
            program_, args,
            std::map<std::string, std::string>{{"TMPDIR", Tmp()},
                                               {"XDG_RUNTIME_DIR", scratch_ / "run"},
                                               {"XDG_CONFIG_HOME", scratch_ / "config"},
                                               {"QT_QPA_PLATFORM", "offscreen"}},
            scratch_ / (name + ".out"), scratch_ / (name + ".err"));
        EXPECT_TRUE(process->Started());
        return process;
    }

    // Starts a workbench and waits until it runs: it holds the lock and has emptied the folder.
    std::unique_ptr<Process> StartRunning(const std::string& name) {
        LeaveMarker();
        auto process = Start(name);
        EXPECT_TRUE(ozotest::WaitUntil([&] { return !Exists(OzoFolder()) || !process->Running(); }, 60s));
        EXPECT_TRUE(process->Running()) << ReadFile(scratch_ / (name + ".err"));
        return process;
    }

    std::string program_;
    ozotest::ScratchFolder scratch_;
};

TEST_F(WorkbenchStartup, StartsAndEmptiesItsTemporaryFolder) {
    mkdir(OzoFolder().c_str(), 0700);
    mkdir((OzoFolder() + "/sub").c_str(), 0700);
    WriteFile(OzoFolder() + "/sub/p1_3.tmp", "swap");
    WriteFile(OzoFolder() + "/readonly.tmp", "x");
    chmod((OzoFolder() + "/readonly.tmp").c_str(), 0400);
    symlink((scratch_ / "outside.txt").c_str(), (OzoFolder() + "/link").c_str());
    auto first = StartRunning("first");
    EXPECT_FALSE(Exists(OzoFolder()));
    EXPECT_EQ(ReadFile(scratch_ / "outside.txt"), "outside");
    // Still running after a while: the main window's event loop.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(first->Running());
    first->Kill(SIGTERM);
}

TEST_F(WorkbenchStartup, SecondInstanceIsRefusedAndTouchesNothing) {
    auto first = StartRunning("first");
    ASSERT_TRUE(first->Running());
    // The first workbench's files, e.g. its swap files, must survive the second start.
    mkdir(OzoFolder().c_str(), 0700);
    WriteFile(OzoFolder() + "/p1_4.tmp", "swapped image");

    auto second = Start("second");
    const auto status = second->WaitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "the second workbench did not end";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(ReadFile(scratch_ / "second.err").find("Application is already running"), std::string::npos)
        << ReadFile(scratch_ / "second.err");
    EXPECT_EQ(ReadFile(OzoFolder() + "/p1_4.tmp"), "swapped image");
    EXPECT_TRUE(first->Running());
    first->Kill(SIGTERM);
}

TEST_F(WorkbenchStartup, LockOfAKilledWorkbenchIsRecovered) {
    auto first = StartRunning("first");
    ASSERT_TRUE(first->Running());
    first->Kill(SIGKILL);
    auto next = StartRunning("next");
    EXPECT_TRUE(next->Running());
    next->Kill(SIGTERM);
}

TEST_F(WorkbenchStartup, StartsAgainAfterTheFirstHasEnded) {
    auto first = StartRunning("first");
    first->Kill(SIGTERM);
    auto next = StartRunning("next");
    EXPECT_TRUE(next->Running());
    next->Kill(SIGTERM);
}

TEST_F(WorkbenchStartup, ANonProjectArgumentEndsTheProcessWithItsMessage) {
    WriteFile(scratch_ / "picture.tif", "not a project");
    auto process = Start("image", {scratch_ / "picture.tif"});
    const auto status = process->WaitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "the workbench did not end";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(ReadFile(scratch_ / "image.err").find(" Unsupported project file extention "), std::string::npos)
        << ReadFile(scratch_ / "image.err");
    // The lock is free again: a workbench starts.
    auto next = StartRunning("next");
    EXPECT_TRUE(next->Running());
    next->Kill(SIGTERM);
}

// Nobody can answer a file dialog in a run without a screen: the replay of a project whose input file
// has gone is answered Cancel at once and ends with the open's failure, instead of waiting for ever.
TEST_F(WorkbenchStartup, HeadlessReplayOfAMissingInputEndsWithItsMessage) {
    const std::string project = scratch_ / "gone.ozj";
    WriteFile(project,
              "<?xml version=\"1.0\" ?>\n<Proj>\n<OpLog>\n<Op>\n<OpCode>1</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n"
              "<OpdPathDest1>" + (scratch_ / "gone.tif") + "</OpdPathDest1>\n<OpdTopDest1>10</OpdTopDest1>\n"
              "<OpdLeftDest1>10</OpdLeftDest1>\n<OpdBotDest1>100</OpdBotDest1>\n<OpdRghtDest1>130</OpdRghtDest1>\n"
              "</Op>\n</OpLog>\n</Proj>\n");
    const auto start = std::chrono::steady_clock::now();
    auto process = Start("replay", {project});
    const std::string expected = "failed. Cannot open image file";
    EXPECT_TRUE(ozotest::WaitUntil(
        [&] { return ReadFile(scratch_ / "replay.err").find(expected) != std::string::npos || !process->Running(); },
        60s))
        << ReadFile(scratch_ / "replay.err");
    EXPECT_NE(ReadFile(scratch_ / "replay.err").find(expected), std::string::npos) << ReadFile(scratch_ / "replay.err");
    std::printf("replay ended after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start).count()));
    // The workbench stays, idle, with the project open.
    EXPECT_TRUE(process->Running());
    process->Kill(SIGTERM);
}

}  // namespace
