// A run counts as going from the moment it is asked for: a command handled after a re-run's first step
// (run outside the run loop) has ended, but before the loop has taken the run's next step, finds the
// run going, so it neither saves the half-run project nor closes a window under it.
#include <QMetaObject>
#include <functional>
#include <string>

#include "platform/events/message_receiver.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/run_loop.h"
#include "tests/platform/message_recorder.h"
#include "tests/workbench/doc_fixture.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/command_table.h"
#include "workbench/ozo_view.h"

namespace ozotest {
namespace {

// Runs `command` as a queued event once a UM_OPERATION_DONE that completes the first step reaches the
// run loop: it is handled after the step's completion and before the run step that completion queues.
// The worker posts its done message before it stores its result, and the loop posts a message that
// came too early again: `stepPending` tells, once the message was handled, that the step has not
// ended, and the command then waits for the next one.
class AfterFirstStep : public QObject {
public:
    AfterFirstStep(std::function<bool()> stepPending, std::function<void()> command)
        : stepPending_(std::move(stepPending)), command_(std::move(command)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        const ozo::MessageEvent* message = done_ ? nullptr : ozo::AsMessageEvent(event);
        if (!message || message->message != ozo::UM_OPERATION_DONE) return false;
        done_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (stepPending_()) done_ = false;
                else command_();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<bool()> stepPending_;
    std::function<void()> command_;
    bool done_ = false;
};

class RunRequest : public DocTest {};

TEST_F(RunRequest, CommandsBetweenAReRunsFirstStepAndTheLoopsFindTheRunGoing) {
    TextLines log;
    for (int id = 1; id <= 3; ++id) AppendValueBlock(log, id, Cell(0, id - 1), std::to_string(10 * id));
    TextLines project = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    project.insert(project.end(), log.begin(), log.end());
    project.insert(project.end(), {"</OpLog>", "<OpdLog>", "</OpdLog>", "</Proj>"});
    WriteBytes(Path("p.ozj"), JoinProjectLines(project));

    COzoDoc doc;
    FakeFrame frame;
    COzoView view(doc, frame);
    doc.SetFrame(&frame);
    const auto idle = [&] {
        return !doc.IsRunGoing() && !doc.OpManager().IsWorkerRunning() && doc.OpManager().Execution().Current() == nullptr &&
               !view.RunLoop().RunGoing() && !doc.OpManager().Execution().ReplayingOpened();
    };
    ASSERT_TRUE(doc.OnOpenDocument(Path("p.ozj")));
    doc.ReloadAndReplay();
    ASSERT_TRUE(ProcessEventsUntil(idle));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(doc.OpdManager().Store().Count(), 3u);
    const std::string saved = ReadBytes(Path("p.ozj"));

    // What each command found, taken in the gap.
    bool inGap = false, going = false, saveRan = false, closable = true;
    // Still the first step's operation, and no loop step taken: its done message came early.
    const auto stepPending = [&] {
        return doc.OpManager().Execution().Current() != nullptr && !view.RunLoop().RunGoing();
    };
    AfterFirstStep commands(stepPending, [&] {
        inGap = doc.OpManager().Execution().Current() == nullptr && !view.RunLoop().RunGoing();
        going = doc.IsRunGoing();
        saveRan = doc.OnCommand(view_command::kFileSave) && ReadBytes(Path("p.ozj")) != saved;
        closable = doc.CanCloseView();
    });
    view.MessageTarget()->installEventFilter(&commands);
    // The revert re-runs the whole log from its first block, that step outside the run loop.
    doc.LogManager().KeepRevertCopy();
    ASSERT_TRUE(doc.OpManager().RevertExtendedEdit());
    ASSERT_TRUE(ProcessEventsUntil(idle));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    view.MessageTarget()->removeEventFilter(&commands);

    ASSERT_TRUE(inGap) << "the commands did not run between the first step and the loop's";
    EXPECT_TRUE(going);
    EXPECT_FALSE(saveRan);
    EXPECT_EQ(ReadBytes(Path("p.ozj")), saved);
    EXPECT_FALSE(closable);
    ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(BoxTexts()[0],
              "One of the ptoject operations is still running please wait for completion before closing this project");
    // The re-run went on to the end of the log.
    EXPECT_EQ(doc.OpdManager().Store().Count(), 3u);
    EXPECT_EQ(doc.LogManager().OperationLog().CurrentLine(), int(doc.LogManager().OperationLog().Lines().size()) - 1);
    EXPECT_FALSE(doc.IsRunGoing());
}

}  // namespace
}  // namespace ozotest
