// The operation a step runs is read from its block once: a look at the step before it runs (is it a
// copy, where does a save write) keeps the operation for the run, unless the block changed since.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "operations/operation_families.h"
#include "platform/work_counters.h"
#include "tests/project/input_commands_fixture.h"

namespace {

TextLines OpenRecord(int id, const std::string& path) {
    return {"<OpCode>1</OpCode>",          "<OpdIdDest1>" + std::to_string(id) + "</OpdIdDest1>",
            "<OpdPathDest1>" + path + "</OpdPathDest1>", "<OpdTopDest1>10</OpdTopDest1>",
            "<OpdLeftDest1>10</OpdLeftDest1>",         "<OpdBotDest1>100</OpdBotDest1>",
            "<OpdRghtDest1>130</OpdRghtDest1>"};
}

class LoggedStep : public ozotest::InputCommandsFixture {};

TEST_F(LoggedStep, ALookBeforeTheRunKeepsTheOperationWhileTheBlockStaysTheSame) {
    // Blocks: open a -> 1 (lines 0-8), open c -> 2 (lines 9-17).
    constexpr int kSecond = 9;
    struct Case {
        const char* what;
        std::function<void(OZO_OperLog&)> change;
        int takeLine;
        bool kept;             // the run gets the operation looked at
        const char* path;      // the path the run's operation opens; none when no block is left
    };
    const Case cases[] = {
        {"unchanged", nullptr, 0, true, "/img/a.tif"},
        {"its path rewritten", [](OZO_OperLog& log) { log.SetInputFilePath(1, "/img/b.tif"); }, 0, false, "/img/b.tif"},
        {"a line of it edited by hand",
         [](OZO_OperLog& log) {
             TextLines text = log.Lines();
             text[3] = "<OpdPathDest1>/img/d.tif</OpdPathDest1>";
             log.SetLines(text);
         }, 0, false, "/img/d.tif"},
        {"two of its lines joined, an empty line after them",
         [](OZO_OperLog& log) {
             TextLines text = log.Lines();
             text[4] += text[5];
             text[5].clear();
             log.SetLines(text);
         }, 0, false, "/img/a.tif"},
        {"another block run", nullptr, kSecond, false, "/img/c.tif"},
        {"the block deleted, the next found from the line", [](OZO_OperLog& log) { log.DeleteBlock(0); }, 0, false,
         "/img/c.tif"},
        {"the log cut before it", [](OZO_OperLog& log) { log.TruncateAfter(-1); }, 0, false, nullptr},
        {"the log restored from a copy", [](OZO_OperLog& log) { log.SetLines(TextLines(log.Lines())); }, 0, true,
         "/img/a.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project.TakeOperationLines({});
        project.AppendBlock(OpenRecord(1, "/img/a.tif"));
        project.AppendBlock(OpenRecord(2, "/img/c.tif"));
        ASSERT_EQ(project.OperationLog().Lines()[size_t(kSecond)], "<Op>");

        const uint64_t before = ozo::Work().Now().operationsBuilt;
        const OZO_Oper* looked = nullptr;
        ASSERT_EQ(manager.PeekLoggedOperation(0, looked), 0);
        ASSERT_NE(looked, nullptr);
        EXPECT_EQ(looked->destinationNames.at(0), "/img/a.tif");
        // A second look reads nothing again.
        const OZO_Oper* again = nullptr;
        ASSERT_EQ(manager.PeekLoggedOperation(0, again), 0);
        EXPECT_EQ(again, looked);
        EXPECT_EQ(ozo::Work().Now().operationsBuilt - before, 1u);

        if (c.change) {
            // Edited as the log's own edits edit it, the project taking the lines.
            OZO_OperLog log = project.OperationLog();
            c.change(log);
            project.TakeOperationLines(log.Lines());
        }
        const uint64_t changed = ozo::Work().Now().operationsBuilt;
        OZO_Oper* run = nullptr;
        ASSERT_EQ(manager.CreateLoggedOperation(c.takeLine, run), 0);
        std::unique_ptr<OZO_Oper> owned(run);
        EXPECT_EQ(run == looked, c.kept);
        EXPECT_EQ(ozo::Work().Now().operationsBuilt - changed, c.kept || !c.path ? 0u : 1u);
        if (!c.path) {
            EXPECT_EQ(run, nullptr);
            continue;
        }
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->destinationNames.at(0), c.path);
        // Taken once: the next run of the line reads its block again.
        OZO_Oper* next = nullptr;
        ASSERT_EQ(manager.CreateLoggedOperation(c.takeLine, next), 0);
        std::unique_ptr<OZO_Oper> nextOwned(next);
        EXPECT_NE(next, run);
    }
}

TEST_F(LoggedStep, ABlockThatDoesNotReadIsReportedAtEveryLook) {
    project.AppendBlock({"<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>"});
    const OZO_Oper* looked = nullptr;
    const int status = manager.PeekLoggedOperation(0, looked);
    EXPECT_NE(status, 0);
    EXPECT_EQ(looked, nullptr);
    OZO_Oper* run = nullptr;
    EXPECT_EQ(manager.CreateLoggedOperation(0, run), status);
    EXPECT_EQ(run, nullptr);
}

}  // namespace
