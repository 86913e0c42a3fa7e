/*
 * Checks how reports leave the program: to stderr as "caption: text" by default, or to a hook that
 * receives both strings. The hook and the application title are process-wide, so each test sets
 * its own and the fixture resets both afterwards.
 */
#include "platform/report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class ReportTest : public testing::Test {
protected:
    // Runs after the test body has returned. The hooks below capture its locals by reference, so
    // one left installed would refer to dead variables in the next test.
    void TearDown() override {
        ozo::SetReportHook({});
        ozo::SetApplicationTitle("");
    }
};

TEST_F(ReportTest, WithoutHookWritesToStderr) {
    ozo::SetApplicationTitle("Vantrel");
    testing::internal::CaptureStderr();
    ozo::Report("Cannot populate error message array!");
    // A second argument takes the place of the title and keeps its own spaces.
    ozo::Report("Cannot access directory /tmp/ozo/", " Error opening temporary directory ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Vantrel: Cannot populate error message array!\n"
              " Error opening temporary directory : Cannot access directory /tmp/ozo/\n");
}

TEST_F(ReportTest, HookGetsTextAndCaption) {
    std::vector<std::pair<std::string, std::string>> shown;
    ozo::SetReportHook([&](const std::string& text, const std::string& title) { shown.emplace_back(text, title); });
    ozo::SetApplicationTitle("Vantrel");
    ozo::Report("Application is already running");
    ozo::Report("Cannot create ozoImage process", " Error creating full size view ");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(std::string("Application is already running"), std::string("Vantrel")));
    EXPECT_EQ(shown[1], std::make_pair(std::string("Cannot create ozoImage process"),
                                       std::string(" Error creating full size view ")));

    // Removing the hook brings back the default.
    ozo::SetReportHook({});
    testing::internal::CaptureStderr();
    ozo::Report("x", "t");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "t: x\n");
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(ReportTest, HookMayReportItself) {
    // A hook that reports again (as a box that fails could) must not deadlock.
    int depth = 0;
    ozo::SetReportHook([&](const std::string& text, const std::string&) {
        // The depth check ends the recursion: "outer" reports "inner outer", which only counts.
        if (++depth == 1) ozo::Report("inner " + text);
    });
    ozo::Report("outer");
    EXPECT_EQ(depth, 2);
}

}  // namespace
