/*
 * Checks that input and save commands are refused while a worker thread is inside an operation. A
 * held step keeps the worker busy for as long as the test needs, so the refusals do not depend on
 * timing. The test then releases the worker, completes its step in the order the run loop would,
 * and shows that a refused command now works.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "operations/operation_families.h"
#include "tests/project/input_commands_fixture.h"
#include "tests/project/log_blocks.h"
#include "tests/support/held_step.h"

namespace {

using InputCommands = ozotest::InputCommandsFixture;

// Every input and save command does nothing while the worker runs an operation, and works again
// once it has ended.
TEST_F(InputCommands, CommandsDoNothingWhileTheWorkerRuns) {
    // The value is left unnamed on purpose: SaveValue names such an operand before saving, so a
    // refusal that came too late would show in its name.
    AddOperands(7, OPERAND_VALUE);
    OZO_Operand* seven = operands.Store().FindById(7);
    operands.SetCurrentOperand(seven);
    const std::string path = dir.File("cell.tif");
    WritePages(path, 1);
    answer.button = OZO_Answer::kIdOk;
    answer.path = path;
    answer.value = OZOengine::PixelValue::Real(1);

    // A worker held inside its operation.
    ozotest::HeldStep running(manager);
    ASSERT_EQ(running.Started(), 0);

    const OZO_Rect anchor = operands.Store().PlaceNext();
    struct Case {
        const char* what;
        std::function<void()> command;
    } cases[] = {
        {"Add image", [&] { manager.AddImageOperand(anchor); }},
        {"Add scalar", [&] { manager.AddValueOperand(anchor, QPoint(0, 0)); }},
        {"value to the log", [&] { manager.AddValueOperandToLog("3", anchor); }},
        {"dropped files", [&] { manager.OpenDroppedFiles(anchor, {path}); }},
        {"Save TIF", [&] { manager.SaveImageAs(1); }},
        {"&Save", [&] { manager.SaveValue(); }},
        {"Save Histogram", [&] { manager.SaveHistogram(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.command();
        EXPECT_TRUE(project.OperationLog().Lines().empty());
        EXPECT_TRUE(manager.Editing().Transactions().empty());
        // The refusal has to come before the dialog, or the user would answer a question whose
        // result is dropped.
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(RunSteps(), 0);
        EXPECT_TRUE(seven->Name().empty()) << "the value was named";
    }

    running.Release();
    while (!manager.Execution().WorkerEnded()) std::this_thread::yield();
    // The run loop takes the step's completion from the done message; then the next command runs.
    manager.AwaitPosting();
    // Finishing comes after the worker has ended and its message is posted; until then the manager
    // still holds the operation and the worker.
    manager.FinishWorkerStep(running.Operation());
    manager.QueueNextStep();
    // The same command that did nothing in the loop now names operand 7 and appends its save.
    manager.SaveValue();
    EXPECT_EQ(manager.Execution().Current(), nullptr);
    EXPECT_FALSE(manager.Execution().HasWorker());
    EXPECT_EQ(ozotest::Blocks(project.OperationLog().Lines()), (std::vector<std::string>{"43:7>"}));
    EXPECT_EQ(seven->Name(), "Val7");
    EXPECT_EQ(RunSteps(), 1);
}

}  // namespace
