// The viewer started as a program without a workbench window to report to.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>

#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;

TEST(ViewerStartup, WithoutAWindowToReportToSaysHowItIsStartedAndFails) {
    const std::string program = ozotest::ProgramPath("bin/ozoImage");
    ASSERT_FALSE(program.empty()) << "OZO_BINARY_DIR is not set";
    ozotest::ScratchFolder scratch;
    const std::string file = scratch / "opd1.TMP";
    ozotest::WriteFile(file, "transfer file");
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {file},
        {file, "-o", "4", "-p", "2", "-g", "1.000000", "-m", "0", "-t", "cells"},
        {file, "-w", "0", "-o", "4"},
        {file, "-W", "590"},
        {file, "-o", "4", "-w"},
        {file, "-w", "-o", "5"},
    };
    for (const auto& args : commandLines) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        // No display at all: a viewer that went on to start its windows would fail.
        ozotest::Process viewer(program, args, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                                scratch / "out", scratch / "err");
        ASSERT_TRUE(viewer.Started());
        const auto status = viewer.WaitForExit(30s);
        ASSERT_TRUE(status.has_value()) << "the viewer did not end";
        ASSERT_TRUE(WIFEXITED(*status));
        // Says how it is started, in one line, and fails.
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        const std::string err = ozotest::ReadFile(scratch / "err");
        EXPECT_EQ(err.rfind("ozoImage: started without a workbench", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("double-click an image operand"), std::string::npos) << err;
        // The transfer file is neither read nor deleted.
        EXPECT_EQ(ozotest::ReadFile(file), "transfer file");
    }
}

}  // namespace
