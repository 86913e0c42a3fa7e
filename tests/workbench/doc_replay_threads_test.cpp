// A project opened and replayed by its document, with the operations on the worker: replayed saves
// that would overwrite files ask once per run, and saving after an undo asks about the undone block.
#include <QFileInfo>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"

#include "operations/operation_families.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "tests/platform/message_recorder.h"
#include "tests/workbench/doc_fixture.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/ozo_view.h"

namespace ozotest {
namespace {

// The file lines of a project with these operation and operand logs.
TextLines ProjectLines(const TextLines& opLog, const TextLines& opdLog) {
    TextLines lines = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    lines.insert(lines.end(), opLog.begin(), opLog.end());
    lines.push_back("</OpLog>");
    lines.push_back("<OpdLog>");
    lines.insert(lines.end(), opdLog.begin(), opdLog.end());
    lines.push_back("</OpdLog>");
    lines.push_back("</Proj>");
    return lines;
}

void AppendValueSave(TextLines& log, int source, const OZO_Rect& frame) {
    OZO_vfsaveOp op(source, "v", frame, 10);
    op.AppendRecordTo(log);
}

// A document with its view, opened from a file and replayed to the end of the run.
struct OpenedProject {
    explicit OpenedProject(const QString& path) : view(doc, frame) {
        doc.SetFrame(&frame);
        opened = doc.OnOpenDocument(path);
    }
    bool Replay() {
        doc.ReloadAndReplay();
        const bool ended = ProcessEventsUntil([&] {
            return !doc.replayFlag && !doc.IsWorkerRunning() && doc.opManager->Execution().Current() == nullptr;
        });
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return ended;
    }
    COzoDoc doc;
    FakeFrame frame;
    COzoView view;
    bool opened = false;
};

class DocReplayTest : public DocTest {
protected:
    // Value 7 saved, value 9 saved: both saves write the value operands' file "_.txt".
    QString WriteSavingProject() {
        TextLines log;
        AppendValueBlock(log, 1, Cell(0, 0), "7");
        AppendValueSave(log, 1, Cell(0, 0));
        AppendValueBlock(log, 2, Cell(0, 1), "9");
        AppendValueSave(log, 2, Cell(0, 1));
        WriteBytes(Path("saving.ozj"), JoinProjectLines(ProjectLines(log, {})));
        return Path("saving.ozj");
    }
    std::vector<const OZO_Question*> OverwriteQuestions() const {
        std::vector<const OZO_Question*> out;
        for (const OZO_Question& q : asked)
            if (q.text.find("Overwrite") != std::string::npos) out.push_back(&q);
        return out;
    }
};

TEST_F(DocReplayTest, ReplayWithoutExistingFilesAsksNothing) {
    OpenedProject p(WriteSavingProject());
    ASSERT_TRUE(p.opened);
    ASSERT_TRUE(p.Replay());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ReadBytes(Path("_.txt")).substr(0, 1), "9");
    EXPECT_NE(p.doc.opdManager->store.FindById(2), nullptr);
}

TEST_F(DocReplayTest, NoToOverwritingStopsTheRunAndLeavesTheFile) {
    const QString project = WriteSavingProject();
    WriteBytes(Path("_.txt"), "old\n");
    OpenedProject p(project);
    Answer(OZO_Answer::kIdNo);
    ASSERT_TRUE(p.Replay());
    ASSERT_EQ(OverwriteQuestions().size(), 1u);
    EXPECT_EQ(OverwriteQuestions()[0]->flags & 0xF, OZO_Question::kYesNo);
    EXPECT_NE(OverwriteQuestions()[0]->text.find("_.txt"), std::string::npos);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadBytes(Path("_.txt")), "old\n");
    // The step before the save stays; nothing after it ran.
    EXPECT_NE(p.doc.opdManager->store.FindById(1), nullptr);
    EXPECT_EQ(p.doc.opdManager->store.FindById(2), nullptr);
    EXPECT_FALSE(p.doc.opManager->Execution().Replaying());
    EXPECT_FALSE(p.doc.opManager->Execution().Interrupted());
    EXPECT_FALSE(p.doc.modifiedLock);
    EXPECT_GE(p.frame.Count(ozo::UM_RUN_END), 1u);
}

TEST_F(DocReplayTest, YesToOverwritingHoldsForTheRestOfTheRun) {
    const QString project = WriteSavingProject();
    WriteBytes(Path("_.txt"), "old\n");
    OpenedProject p(project);
    Answer(OZO_Answer::kIdYes);
    ASSERT_TRUE(p.Replay());
    EXPECT_EQ(OverwriteQuestions().size(), 1u);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadBytes(Path("_.txt")).substr(0, 1), "9");
    EXPECT_NE(p.doc.opdManager->store.FindById(2), nullptr);

    // The next run asks again.
    WriteBytes(Path("_.txt"), "old\n");
    OpenedProject again(project);
    Answer(OZO_Answer::kIdNo);
    ASSERT_TRUE(again.Replay());
    EXPECT_EQ(OverwriteQuestions().size(), 2u);
    EXPECT_EQ(ReadBytes(Path("_.txt")), "old\n");
}

TEST_F(DocReplayTest, ReplayWithExecutionTimesLogsEveryStepAndTheTotal) {
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0), "7");
    AppendValueBlock(log, 2, Cell(0, 1), "9");
    WriteBytes(Path("timed.ozj"), JoinProjectLines(ProjectLines(log, {})));
    OpenedProject p(Path("timed.ozj"));
    p.frame.logTimes = true;
    ASSERT_TRUE(p.Replay());
    const std::string times = ReadBytes(Path("timed.ozj") + ".ExecTime.log");
    size_t entries = 0;
    for (size_t at = times.find("Elapsed time ="); at != std::string::npos; at = times.find("Elapsed time =", at + 1))
        ++entries;
    EXPECT_EQ(entries, 2u) << times;
    EXPECT_NE(times.find("\nTotal elapsed time ="), std::string::npos) << times;
}

TEST_F(DocReplayTest, InteractiveUndoThenSaveAsksAboutTheUndoneBlock) {
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0), "7");
    AppendValueBlock(log, 2, Cell(0, 1), "9");
    const TextLines opd = {"<Opd>", "<OpdId>1</OpdId>", "<OpdCommt>one</OpdCommt>", "</Opd>",
                           "<Opd>", "<OpdId>2</OpdId>", "<OpdCommt>two</OpdCommt>", "</Opd>"};
    WriteBytes(Path("two.ozj"), JoinProjectLines(ProjectLines(log, opd)));
    const TextLines block1 = HandBlock1();
    const TextLines block2 = HandBlock2();
    const TextLines opd1 = {"<Opd>", "<OpdId>1</OpdId>", "<OpdCommt>one</OpdCommt>", "</Opd>"};
    const TextLines opd2 = {"<Opd>", "<OpdId>2</OpdId>", "<OpdCommt>two</OpdCommt>", "</Opd>"};
    const std::string keptBytes = JoinProjectLines(ProjectLines(Joined({block1, block2}), Joined({opd1, opd2})));
    const std::string droppedBytes = JoinProjectLines(ProjectLines(block1, opd1));
    ASSERT_EQ(ReadBytes(Path("two.ozj")), keptBytes);

    for (int button : {OZO_Answer::kIdYes, OZO_Answer::kIdNo}) {
        asked.clear();
        OpenedProject p(Path("two.ozj"));
        ASSERT_TRUE(p.Replay());
        ASSERT_TRUE(asked.empty());
        ASSERT_EQ(p.doc.opdManager->store.FindById(1)->comment, "one");
        p.doc.OnEditUndo();
        ASSERT_EQ(p.doc.opdManager->store.FindById(2), nullptr);
        EXPECT_TRUE(p.doc.IsModified());
        Answer(button);
        ASSERT_TRUE(p.doc.SaveDocument(Path("undone.ozj")));
        ASSERT_EQ(asked.size(), 1u);
        // The undone block opens on the file's line 13, after the header's three and block 1's nine.
        EXPECT_EQ(asked[0].text,
                  "1 operation has not run: \"set value\" at project line 13.\n"
                  "Keep the operations that have not run in the saved project?");
        EXPECT_EQ(ReadBytes(Path("undone.ozj")), button == OZO_Answer::kIdYes ? keptBytes : droppedBytes);
        EXPECT_FALSE(p.doc.IsModified());
        if (button == OZO_Answer::kIdYes) {
            // The kept block can still be redone.
            EXPECT_EQ(p.doc.logManager->operationLog.currentLine, int(block1.size()) - 1);
            EXPECT_EQ(p.doc.logManager->operationLog.lines.size(), block1.size() + block2.size());
            p.doc.OnEditRedo();
            EXPECT_TRUE(ProcessEventsUntil([&] {
                return p.doc.opdManager->store.FindById(2) != nullptr && !p.doc.IsWorkerRunning() &&
                       p.doc.opManager->Execution().Current() == nullptr;
            }));
            EXPECT_EQ(p.doc.logManager->operationLog.currentLine, int(block1.size() + block2.size()) - 1);
            // The kept record of the redone operand reaches it at the end of the run.
            EXPECT_TRUE(ProcessEventsUntil([&] { return p.doc.opdManager->store.FindById(2)->comment == "two"; }));
        }
    }
}

// A redone save is a replayed one: its first step, run by the redo itself, asks before it overwrites.
TEST_F(DocReplayTest, RedoneSaveAsksBeforeOverwriting) {
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0), "7");
    AppendValueSave(log, 1, Cell(0, 0));
    WriteBytes(Path("one.ozj"), JoinProjectLines(ProjectLines(log, {})));
    for (int button : {OZO_Answer::kIdNo, OZO_Answer::kIdYes}) {
        QFile::remove(Path("_.txt"));
        asked.clear();
        OpenedProject p(Path("one.ozj"));
        ASSERT_TRUE(p.Replay());
        ASSERT_TRUE(asked.empty());
        ASSERT_EQ(ReadBytes(Path("_.txt")).substr(0, 1), "7");
        p.doc.OnEditUndo();
        WriteBytes(Path("_.txt"), "old\n");
        Answer(button);
        p.doc.OnEditRedo();
        ProcessEventsUntil(
            [&] { return !p.doc.IsWorkerRunning() && p.doc.opManager->Execution().Current() == nullptr; });
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(OverwriteQuestions().size(), 1u) << button;
        if (button == OZO_Answer::kIdNo) {
            EXPECT_EQ(ReadBytes(Path("_.txt")), "old\n");
            EXPECT_FALSE(p.doc.opManager->Execution().Replaying());
        } else {
            EXPECT_EQ(ReadBytes(Path("_.txt")).substr(0, 1), "7");
        }
    }
}

// An open block whose path no system takes, in the project file the issue showed, replayed under
// the sanitizers: refused with the path status and its line, and nothing is left of the step.
TEST_F(DocReplayTest, OverlongPathsAreRefusedWithThePathStatus) {
    OZOengine::OZO_EReport::PopulateMessages();
    const std::string pathStatus = OZOengine::OZO_EReport::GetMessageText(OZOengine::ST_PATH_NOT_FOUND);
    struct Case {
        size_t length;
        bool afterValue;  // the open block follows a value block
        int status;
        std::string head;  // how the box names the block
    };
    const Case cases[] = {
        {10000, false, OZOengine::ST_PATH_NOT_FOUND, " Operation \"open file\" failed. "},
        {5000, false, OZOengine::ST_PATH_NOT_FOUND, " Operation \"open file\" failed. "},
        {1000000, false, OZOengine::ST_PATH_NOT_FOUND, " Operation \"open file\" failed. "},
        // Lines 4 to 12 hold the value block; the open block starts on line 13.
        {10000, true, OZOengine::ST_PATH_NOT_FOUND, "Operation \"open file\" at project line 13 failed. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.afterValue ? " after a value" : ""));
        TextLines log;
        if (c.afterValue) AppendValueBlock(log, 1, Cell(0, 0), "7");
        const std::string id = c.afterValue ? "2" : "1";
        const TextLines open = {"<Op>", "<OpCode>1</OpCode>", "<OpdIdDest1>" + id + "</OpdIdDest1>",
                                "<OpdPathDest1>" + std::string(c.length, 'a') + "</OpdPathDest1>",
                                "<OpdTopDest1>45</OpdTopDest1>", "<OpdLeftDest1>60</OpdLeftDest1>",
                                "<OpdBotDest1>135</OpdBotDest1>", "<OpdRghtDest1>180</OpdRghtDest1>", "</Op>"};
        log.insert(log.end(), open.begin(), open.end());
        TextLines lines = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
        lines.insert(lines.end(), log.begin(), log.end());
        lines.insert(lines.end(), {"</OpLog>", "</Proj>"});
        WriteBytes(Path("long.ozj"), JoinProjectLines(lines));
        asked.clear();
        OpenedProject p(Path("long.ozj"));
        ASSERT_TRUE(p.opened);
        // A failed step ends the run through the error box, which leaves the replay's flag to the
        // next run: wait for the box and an idle worker instead.
        p.doc.ReloadAndReplay();
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return !BoxTexts().empty() && !p.doc.IsWorkerRunning() &&
                   p.doc.opManager->Execution().Current() == nullptr;
        }));
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], c.head + OZOengine::OZO_EReport::GetMessageText(c.status));
        EXPECT_EQ(BoxTexts()[0].substr(c.head.size()), pathStatus);
        const int kept = c.afterValue ? 1 : 0;
        EXPECT_EQ(p.doc.opdManager->store.Count(), size_t(kept));
        EXPECT_EQ(p.doc.opManager->Store().Count(), size_t(kept));
    }
}

// While a run goes on the logs are the run's: saving does nothing and a further window stays.
TEST_F(DocReplayTest, NoSaveAndNoClosingWhileARunGoesOn) {
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0), "7");
    WriteBytes(Path("one.ozj"), JoinProjectLines(ProjectLines(log, {})));
    OpenedProject p(Path("one.ozj"));
    ASSERT_TRUE(p.Replay());
    const std::string before = ReadBytes(Path("one.ozj"));
    p.doc.replayFlag = true;
    asked.clear();
    EXPECT_FALSE(p.doc.OnFileSaveAs());
    p.doc.OnFileSave();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ReadBytes(Path("one.ozj")), before);
    EXPECT_FALSE(p.doc.CanCloseView());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "One of the ptoject operations is still running please wait for completion before closing this project");
    p.doc.replayFlag = false;
    asked.clear();
    EXPECT_TRUE(p.doc.CanCloseView());
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace ozotest
