// A project opened and replayed by its document, with the operations on the worker: replayed saves
// that would overwrite files ask once per run, two results of one run saved to one file ask before
// the second, a failed save says why, and saving after an undo asks about the undone block.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <optional>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"

#include "io/image_file.h"
#include "io/image_formats.h"
#include "operations/operation_families.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "tests/platform/message_recorder.h"
#include "tests/support/file_size_limit.h"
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
void AppendImageSave(TextLines& log, int source, const OZO_Rect& frame, int fileType) {
    OZO_ifsaveOp op(source, "i", frame, fileType);
    op.AppendRecordTo(log);
}

// An 8-bit TIFF of width x height at base + ".tif" whose pixels no coder squeezes much.
bool WriteNoisyImage(const std::string& base, int width, int height) {
    OZO_ImgDoc image(Cell(0, 0), width, height, 2, false);
    uint8_t* pixels = image.Image()->store->Pin();
    uint32_t x = 2463534242u;
    for (int i = 0; i < width * height; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        pixels[i] = uint8_t(x);
    }
    image.Image()->store->Unpin();
    return image.SaveToFile(1, base) == 0;
}

// The width the header of an image file gives, -1 when it cannot be read.
int WidthOf(const std::string& path) {
    int error = 0;
    const auto file = OZOio::OpenImageFile(path, &error, 0);
    return file ? file->width : -1;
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
            return !doc.OpManager().Execution().ReplayingOpened() && !doc.OpManager().IsWorkerRunning() && doc.OpManager().Execution().Current() == nullptr;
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
    // Waits until the run has ended or a failed step's box was shown, and the worker is idle; false
    // when that has not come within the limit.
    bool WaitUntilIdle(OpenedProject& p, int milliseconds) const {
        QElapsedTimer timer;
        timer.start();
        const auto idle = [&] {
            return !p.doc.OpManager().IsWorkerRunning() && p.doc.OpManager().Execution().Current() == nullptr &&
                   (!BoxTexts().empty() || (!p.doc.IsRunGoing() && !p.doc.OpManager().Execution().Replaying()));
        };
        while (!idle() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return idle();
    }
    // Inputs A/cells.tif (8 wide) and B/bells.tif (5 wide); input 1 and a copy of input 2 saved as
    // TIFFs: a result not named when made takes the first input's path and name, so both saves
    // write A/cells_s.tif.
    QString WriteTwoInputsProject() {
        EXPECT_TRUE(QDir(folder.path()).mkpath("A") && QDir(folder.path()).mkpath("B"));
        EXPECT_TRUE(WriteNoisyImage(PathUtf8("A/cells"), 8, 6));
        EXPECT_TRUE(WriteNoisyImage(PathUtf8("B/bells"), 5, 4));
        TextLines log;
        OZO_ifopenOp(1, PathUtf8("A/cells.tif"), Cell(0, 0)).AppendRecordTo(log);
        OZO_ifopenOp(2, PathUtf8("B/bells.tif"), Cell(0, 1)).AppendRecordTo(log);
        std::unique_ptr<OZO_Oper> copy(CreateOperation(4));
        copy->SetOperandIds(2, Cell(0, 1), 3, Cell(1, 1));
        copy->AppendRecordTo(log);
        AppendImageSave(log, 1, Cell(0, 0), 1);
        AppendImageSave(log, 3, Cell(1, 1), 1);
        WriteBytes(Path("two.ozj"), JoinProjectLines(ProjectLines(log, {})));
        return Path("two.ozj");
    }
};

// Two results of one run saved to one file: the second save asks first, as a later pass of a batch
// asks before it writes over an earlier pass's file. No stops the run before the second save.
TEST_F(DocReplayTest, TwoResultsSavedToOneFileAskBeforeTheSecond) {
    const QString project = WriteSavingProject();
    for (int button : {OZO_Answer::kIdYes, OZO_Answer::kIdNo}) {
        SCOPED_TRACE(button);
        QFile::remove(Path("_.txt"));
        asked.clear();
        OpenedProject p(project);
        ASSERT_TRUE(p.opened);
        Answer(button);
        ASSERT_TRUE(p.Replay());
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text,
                  "The file _.txt was written in this run for operand 1, and operand 2 saves over it. Overwrite the "
                  "files of this run for the rest of the run?");
        EXPECT_EQ(asked[0].flags, OZO_Question::kYesNo | OZO_Question::kExclamation);
        EXPECT_NE(p.doc.OpdManager().Store().FindById(2), nullptr);
        EXPECT_FALSE(p.doc.OpManager().Execution().Replaying());
        const OZO_OperLog& log = p.doc.LogManager().OperationLog();
        if (button == OZO_Answer::kIdYes) {
            EXPECT_EQ(ReadBytes(Path("_.txt")).substr(0, 1), "9");
            EXPECT_EQ(log.CurrentLine(), int(log.Lines().size()) - 1);
        } else {
            EXPECT_EQ(ReadBytes(Path("_.txt")).substr(0, 1), "7");
            // The last block, the second save, did not run.
            EXPECT_LT(log.CurrentLine(), int(log.Lines().size()) - 1);
            EXPECT_EQ(log.GetOpCode(log.CurrentLine() + 1), 43);
        }
    }
}

// Without a screen the question is printed and answered No: the second image's save does not run
// and the first input's result stays in the file.
TEST_F(DocReplayTest, HeadlessTheSecondImageSavedToTheFirstOnesFileStops) {
    OpenedProject p(WriteTwoInputsProject());
    ASSERT_TRUE(p.opened);
    SetQuestionHook(nullptr);
    testing::internal::CaptureStderr();
    const bool ended = p.Replay();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << printed;
    EXPECT_NE(printed.find("The file " + PathUtf8("A/cells_s.tif") +
                           " was written in this run for operand 1, and operand 3 saves over it. Overwrite the files "
                           "of this run for the rest of the run?"),
              std::string::npos)
        << printed;
    EXPECT_EQ(WidthOf(PathUtf8("A/cells_s.tif")), 8);
    EXPECT_EQ(p.doc.OpdManager().Store().Count(), 3u);
    const OZO_OperLog& log = p.doc.LogManager().OperationLog();
    EXPECT_EQ(log.GetOpCode(log.CurrentLine() + 1), 2);
    EXPECT_FALSE(p.doc.OpManager().Execution().Replaying());
    EXPECT_FALSE(p.doc.OpManager().Execution().ReplayingOpened());
}

// A save that writes its own file of the run again asks nothing; the next replay asks only whether
// to write over the files older than its run, not about files of another operand.
TEST_F(DocReplayTest, ASaveWritingItsOwnFileAgainAsksNothing) {
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0), "7");
    AppendValueSave(log, 1, Cell(0, 0));
    AppendValueSave(log, 1, Cell(0, 0));
    WriteBytes(Path("again.ozj"), JoinProjectLines(ProjectLines(log, {})));
    {
        OpenedProject p(Path("again.ozj"));
        ASSERT_TRUE(p.Replay());
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(ReadBytes(Path("_.txt")).substr(0, 1), "7");
        EXPECT_EQ(p.doc.LogManager().OperationLog().CurrentLine(), int(log.size()) - 1);
    }
    OpenedProject again(Path("again.ozj"));
    Answer(OZO_Answer::kIdYes);
    ASSERT_TRUE(again.Replay());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The project saves over existing files, such as _.txt. Overwrite them for the rest of this run?");
    EXPECT_EQ(again.doc.LogManager().OperationLog().CurrentLine(), int(log.size()) - 1);
}

// A save that fails says why on a second line: a pipe, a socket or a device is refused at once, for
// every image format and for a value; a full disk gives the system's words.
TEST_F(DocReplayTest, AFailedSaveSaysWhyOnASecondLine) {
    OZOengine::OZO_EReport::PopulateMessages();
    ASSERT_TRUE(WriteNoisyImage(PathUtf8("cells"), 300, 300));
    // A writer left waiting on a full pipe fails once the reader is gone, instead of ending the test.
    const auto savedPipeSignal = signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* name;
        int fileType;  // 0: the value's save
        std::string target;
        int status;
        bool pipe;  // else the disk fills
    };
    const Case cases[] = {
        {"TIFF into a pipe", 1, "cells_s.tif", OZOengine::ST_TIFF_WRITE_ERROR, true},
        {"BMP into a pipe", 2, "cells_s.bmp", OZOengine::ST_BMP_WRITE_FAILED, true},
        {"JPEG into a pipe", 3, "cells_s.jpg", OZOengine::ST_JPEG_CANNOT_CREATE, true},
        {"text into a pipe", 4, "cells_s.txt", OZOengine::ST_TEXT_WRITE_FAILED, true},
        {"value into a pipe", 0, "_.txt", OZOengine::ST_TEXT_WRITE_FAILED, true},
        {"TIFF on a full disk", 1, "cells_s.tif", OZOengine::ST_TIFF_WRITE_ERROR, false},
        {"BMP on a full disk", 2, "cells_s.bmp", OZOengine::ST_BMP_WRITE_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLines log;
        if (c.fileType == 0) {
            AppendValueBlock(log, 1, Cell(0, 0), "7");
            AppendValueSave(log, 1, Cell(0, 0));
        } else {
            OZO_ifopenOp(1, PathUtf8("cells.tif"), Cell(0, 0)).AppendRecordTo(log);
            AppendImageSave(log, 1, Cell(0, 0), c.fileType);
        }
        WriteBytes(Path("fails.ozj"), JoinProjectLines(ProjectLines(log, {})));
        const std::string target = PathUtf8(QString::fromStdString(c.target));
        QFile::remove(QString::fromStdString(target));
        int reader = -1;
        if (c.pipe) {
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
            reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
        }
        asked.clear();
        // The pipe is a file that exists: the replay asks first.
        if (c.pipe) Answer(OZO_Answer::kIdYes);
        OpenedProject p(Path("fails.ozj"));
        ASSERT_TRUE(p.opened);
        std::optional<ozotest::FileSizeLimit> full;
        if (!c.pipe) full.emplace(4096);
        p.doc.ReloadAndReplay();
        const bool ended = WaitUntilIdle(p, 5000);
        full.reset();
        if (reader >= 0) close(reader);
        if (!ended) {
            WaitUntilIdle(p, 10000);
            FAIL() << "the save blocked";
        }
        const std::string why = c.pipe ? "Is a named pipe, not a regular file" : "File too large";
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), c.pipe ? 2u : 1u);
        const std::string& text = boxes.back();
        // The box names the failed step's operation, by the save's own name: no menu text arms it.
        const std::string head = std::string(" Operation \"") +
                                 (c.fileType == 0 ? "save value in text file" : "save file") +
                                 "\" on operand 1 failed. The step is at line 13 of the project file. ";
        EXPECT_EQ(text, head + OZOengine::OZO_EReport::GetMessageText(c.status) + "\n" +
                            (c.fileType == 0 ? c.target : target) + ": " + why);
        struct stat st {};
        ASSERT_EQ(lstat(target.c_str(), &st), c.pipe ? 0 : -1);
        if (c.pipe) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
        QFile::remove(QString::fromStdString(target));
    }
    signal(SIGPIPE, savedPipeSignal);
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
    EXPECT_NE(p.doc.OpdManager().Store().FindById(1), nullptr);
    EXPECT_EQ(p.doc.OpdManager().Store().FindById(2), nullptr);
    EXPECT_FALSE(p.doc.OpManager().Execution().Replaying());
    EXPECT_FALSE(p.doc.OpManager().Execution().Interrupted());
    EXPECT_FALSE(p.doc.OpManager().Execution().ReplayingOpened());
    EXPECT_GE(p.frame.Count(ozo::UM_RUN_END), 1u);
}

// Two saves over two older files: one question, whose Yes holds for the second file too.
TEST_F(DocReplayTest, YesToOverwritingHoldsForTheRestOfTheRun) {
    ASSERT_TRUE(WriteNoisyImage(PathUtf8("cells"), 8, 6));
    TextLines log;
    OZO_ifopenOp(1, PathUtf8("cells.tif"), Cell(0, 0)).AppendRecordTo(log);
    AppendImageSave(log, 1, Cell(0, 0), 1);
    std::unique_ptr<OZO_Oper> invert(CreateOperation(5));
    invert->SetOperandIds(1, Cell(0, 0), 2, Cell(1, 0));
    invert->AppendRecordTo(log);
    AppendImageSave(log, 2, Cell(1, 0), 1);
    WriteBytes(Path("two.ozj"), JoinProjectLines(ProjectLines(log, {})));
    std::vector<QString> outputs;
    {
        OpenedProject first(Path("two.ozj"));
        ASSERT_TRUE(first.Replay());
        ASSERT_TRUE(asked.empty());
        for (int id : {1, 2})
            outputs.push_back(QString::fromStdString(first.doc.OpdManager().Store().FindById(id)->OutputBaseName() + ".tif"));
    }
    ASSERT_NE(outputs[0], outputs[1]);
    for (const QString& o : outputs) WriteBytes(o, "old\n");
    OpenedProject p(Path("two.ozj"));
    Answer(OZO_Answer::kIdYes);
    ASSERT_TRUE(p.Replay());
    EXPECT_EQ(OverwriteQuestions().size(), 1u);
    EXPECT_EQ(asked.size(), 1u);
    for (const QString& o : outputs) EXPECT_NE(ReadBytes(o), "old\n") << o.toStdString();

    // The next run asks again.
    for (const QString& o : outputs) WriteBytes(o, "old\n");
    OpenedProject again(Path("two.ozj"));
    Answer(OZO_Answer::kIdNo);
    ASSERT_TRUE(again.Replay());
    EXPECT_EQ(OverwriteQuestions().size(), 2u);
    for (const QString& o : outputs) EXPECT_EQ(ReadBytes(o), "old\n");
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
        ASSERT_EQ(p.doc.OpdManager().Store().FindById(1)->Comment(), "one");
        p.doc.OnEditUndo();
        ASSERT_EQ(p.doc.OpdManager().Store().FindById(2), nullptr);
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
            EXPECT_EQ(p.doc.LogManager().OperationLog().CurrentLine(), int(block1.size()) - 1);
            EXPECT_EQ(p.doc.LogManager().OperationLog().Lines().size(), block1.size() + block2.size());
            p.doc.OnEditRedo();
            EXPECT_TRUE(ProcessEventsUntil([&] {
                return p.doc.OpdManager().Store().FindById(2) != nullptr && !p.doc.OpManager().IsWorkerRunning() &&
                       p.doc.OpManager().Execution().Current() == nullptr;
            }));
            EXPECT_EQ(p.doc.LogManager().OperationLog().CurrentLine(), int(block1.size() + block2.size()) - 1);
            // The kept record of the redone operand reaches it at the end of the run.
            EXPECT_TRUE(ProcessEventsUntil([&] { return p.doc.OpdManager().Store().FindById(2)->Comment() == "two"; }));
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
            [&] { return !p.doc.OpManager().IsWorkerRunning() && p.doc.OpManager().Execution().Current() == nullptr; });
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(OverwriteQuestions().size(), 1u) << button;
        if (button == OZO_Answer::kIdNo) {
            EXPECT_EQ(ReadBytes(Path("_.txt")), "old\n");
            EXPECT_FALSE(p.doc.OpManager().Execution().Replaying());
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
        {10000, false, OZOengine::ST_PATH_NOT_FOUND, " Operation \"open file\" making operand 1 failed. "},
        {5000, false, OZOengine::ST_PATH_NOT_FOUND, " Operation \"open file\" making operand 1 failed. "},
        {1000000, false, OZOengine::ST_PATH_NOT_FOUND, " Operation \"open file\" making operand 1 failed. "},
        // Lines 4 to 12 hold the value block; the open block starts on line 13.
        {10000, true, OZOengine::ST_PATH_NOT_FOUND,
         " Operation \"open file\" making operand 2 failed. The step is at line 13 of the project file. "},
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
            return !BoxTexts().empty() && !p.doc.OpManager().IsWorkerRunning() &&
                   p.doc.OpManager().Execution().Current() == nullptr;
        }));
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], c.head + OZOengine::OZO_EReport::GetMessageText(c.status));
        EXPECT_EQ(BoxTexts()[0].substr(c.head.size()), pathStatus);
        const int kept = c.afterValue ? 1 : 0;
        EXPECT_EQ(p.doc.OpdManager().Store().Count(), size_t(kept));
        EXPECT_EQ(p.doc.OpManager().Store().Count(), size_t(kept));
    }
}

// An opened project's replay lasts until its run has ended, a step after the manager's replay,
// which ends at the log's last line. Meanwhile the project stays unmodified and Esc interrupts the
// run; once it has ended Esc interrupts nothing and an undo is the user's change.
TEST_F(DocReplayTest, EscDuringAndAfterAnOpenedReplay) {
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0), "7");
    AppendValueBlock(log, 2, Cell(0, 1), "9");
    WriteBytes(Path("two.ozj"), JoinProjectLines(ProjectLines(log, {})));
    {
        SCOPED_TRACE("during");
        asked.clear();
        OpenedProject p(Path("two.ozj"));
        ASSERT_TRUE(p.opened);
        p.doc.ReloadAndReplay();
        ASSERT_TRUE(p.doc.OpManager().Execution().ReplayingOpened());
        EXPECT_TRUE(p.doc.IsRunGoing());
        p.doc.SetModifiedFlag(true);
        EXPECT_FALSE(p.doc.IsModified());
        p.view.OnKeyUp(Qt::Key_Escape, Qt::NoModifier);
        EXPECT_TRUE(p.doc.OpManager().Execution().Interrupted());
        EXPECT_TRUE(ProcessEventsUntil([&] { return !p.doc.IsRunGoing(); }));
        EXPECT_FALSE(p.doc.OpManager().Execution().ReplayingOpened());
        EXPECT_FALSE(p.doc.OpManager().Execution().Replaying());
        // Stopped before its first step: nothing was rebuilt, nothing changed.
        EXPECT_EQ(p.doc.OpdManager().Store().Count(), 0u);
        EXPECT_FALSE(p.doc.IsModified());
    }
    {
        SCOPED_TRACE("after");
        asked.clear();
        OpenedProject p(Path("two.ozj"));
        ASSERT_TRUE(p.Replay());
        EXPECT_FALSE(p.doc.OpManager().Execution().ReplayingOpened());
        EXPECT_FALSE(p.doc.IsRunGoing());
        EXPECT_EQ(p.doc.OpdManager().Store().Count(), 2u);
        EXPECT_FALSE(p.doc.IsModified());
        p.view.OnKeyUp(Qt::Key_Escape, Qt::NoModifier);
        EXPECT_FALSE(p.doc.OpManager().Execution().Interrupted());
        EXPECT_TRUE(asked.empty());
        p.doc.OnEditUndo();
        EXPECT_EQ(p.doc.OpdManager().Store().FindById(2), nullptr);
        EXPECT_TRUE(p.doc.IsModified());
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
    p.doc.OpManager().BeginOpenedReplay();
    asked.clear();
    EXPECT_FALSE(p.doc.OnFileSaveAs());
    p.doc.OnFileSave();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ReadBytes(Path("one.ozj")), before);
    EXPECT_FALSE(p.doc.CanCloseView());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "One of the ptoject operations is still running please wait for completion before closing this project");
    p.doc.OpManager().EndOpenedReplay();
    asked.clear();
    EXPECT_TRUE(p.doc.CanCloseView());
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace ozotest
