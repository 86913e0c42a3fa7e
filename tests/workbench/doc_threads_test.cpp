// The project document without a worker: paths and default names, the modified state, the guards of
// undo, redo and close, calibration, saving and loading through the question hook.
#include <QFileInfo>
#include <cmath>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <memory>
#include <optional>

#include "io/image_formats.h"
#include "operands/memory_manager.h"
#include "operations/operation_families.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/held_step.h"
#include "tests/workbench/doc_fixture.h"
#include "tests/workbench/run_fakes.h"
#include "project/run/save_target.h"
#include "workbench/doc_paths.h"
#include "workbench/ozo_view.h"

namespace ozotest {
namespace {

// The comparison is case sensitive and needs the dot: "cells.Ozj" becomes "cells.Ozj.ozj", and a
// bare "ozj" has no extension at all, so it becomes "ozj.ozj". The empty path is not a special
// case and yields just ".ozj".
TEST(DocPaths, ProjectExtensionIsAppendedUnlessTheNameEndsInExactlyDotOzj) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"cells.OZJ", "cells.OZJ.ozj"}, {"cells.ozj", "cells.ozj"},   {"cells.Ozj", "cells.Ozj.ozj"},
        {"ozj", "ozj.ozj"},             {"a.ozjx", "a.ozjx.ozj"},    {"dir/x.ozj", "dir/x.ozj"},
        {"", ".ozj"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithProjectExtension(c.path), QString(c.expected)) << c.path;
}

// The extension depends on the operation code first. For code 2 the file type picks it, and a type
// outside the table, such as 9, gives an empty path. Codes 21 and 1 give an empty path as well, so
// an empty result means the step has no save target.
TEST(DocPaths, ReplayedSaveTargetsCarryTheWritersExtensions) {
    const struct {
        int code, fileType;
        const char* expected;
    } cases[] = {
        {2, 1, "b.tif"}, {2, 2, "b.bmp"}, {2, 3, "b.jpg"}, {2, 4, "b.txt"}, {2, 9, ""},
        {43, 10, "b.txt"}, {188, 0, "b.histo.csv"}, {21, 0, ""}, {1, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SaveTargetPath(c.code, c.fileType, "b"), c.expected) << c.code;
}

// Compares the path table with the function that names the files, so an extension changed on one
// side alone fails here.
TEST(DocPaths, ImageSaveTargetsAreTheNamesTheWritersGive) {
    for (int fileType = 1; fileType <= 4; ++fileType) {
        std::string name = "b";
        // The name is passed by reference and comes back with the extension added; "b" goes in
        // and, for type 1, "b.tif" comes out.
        ASSERT_NE(OZOio::CreateImageFileForWrite(fileType, 4, 4, OZOengine::IMG_GREY8, name), nullptr);
        EXPECT_EQ(SaveTargetPath(2, fileType, "b"), name) << fileType;
    }
}

TEST_F(DocTest, NewProjectIsOzoproj1WithAnAbsoluteExecutionTimeLog) {
    // The default name depends on how many projects are open, so OZOproj1 can be expected only if
    // no earlier document is still registered.
    ASSERT_TRUE(OpenProjects().empty());
    COzoDoc doc;
    int titleChanges = 0;
    QObject::connect(&doc, &COzoDoc::TitleChanged, [&] { ++titleChanges; });
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetTitle(), "OZOproj1.ozj");
    EXPECT_EQ(doc.GetPathName(), Path("OZOproj1.ozj"));
    EXPECT_TRUE(QFileInfo(doc.GetPathName()).isAbsolute());
    EXPECT_EQ(doc.TimeLog()->path, PathUtf8("OZOproj1.ozj") + ".ExecTime.log");
    // The operand memory prefix carries the document counter, which is why the expected text is
    // built from the counter and not written as a constant.
    EXPECT_EQ(doc.MemManager().Prefix(), "p" + std::to_string(DocumentCounter()));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_GE(titleChanges, 1);
}

// The search for a free number starts at the count of open projects, the new one included, and
// goes up past names that are open or exist on disk. The third document starts at 3, finds the
// file and takes 4.
TEST_F(DocTest, DefaultNamesSkipOpenProjectsAndExistingFiles) {
    // Held by pointer so that this project can be closed in the middle of the test while the
    // others stay open.
    auto first = std::make_unique<COzoDoc>();
    first->OnNewDocument();
    COzoDoc second;
    second.OnNewDocument();
    EXPECT_EQ(second.GetTitle(), "OZOproj2.ozj");
    WriteBytes(Path("OZOproj3.ozj"), "x\n");
    COzoDoc third;
    third.OnNewDocument();
    EXPECT_EQ(third.GetTitle(), "OZOproj4.ozj");
    // With the first closed three projects are open: "OZOproj3" is a file and "OZOproj4" is taken.
    first.reset();
    COzoDoc fourth;
    fourth.OnNewDocument();
    // The search starts at 3, skips the file and the third project's name, and lands on 5.
    // OZOproj1 is free again by now but is not reused, because the numbers below the open count
    // are not tried.
    EXPECT_EQ(fourth.GetTitle(), "OZOproj5.ozj");
    EXPECT_EQ(ReadBytes(Path("OZOproj3.ozj")), "x\n");
}

// Beginning the replay of an opened project locks the modified flag, so that replaying the file's
// own steps does not count as an edit. MarkModifiedDespiteReplay gets through that lock for a
// single mark.
TEST_F(DocTest, ModifiedFlagFollowsTheLockUnlessMarkedDespiteIt) {
    const struct {
        bool lock, despite, expected;
    } cases[] = {
        {false, false, true}, {true, false, false}, {true, true, true}, {false, true, true},
    };
    for (const auto& c : cases) {
        COzoDoc doc;
        // An opened project's replay locks the flag.
        if (c.lock) doc.OpManager().BeginOpenedReplay();
        if (c.despite) doc.MarkModifiedDespiteReplay();
        else doc.SetModifiedFlag(true);
        EXPECT_EQ(doc.IsModified(), c.expected) << c.lock << c.despite;
        // Marked despite the lock once, it is locked again for the next mark.
        doc.SetModifiedFlag(false);
        // The attempt to clear shows whether the lock holds. In the row with lock and despite both
        // true the flag was set and the clear is ignored, so it stays true; in the unlocked rows
        // the clear works and gives false.
        EXPECT_EQ(doc.IsModified(), c.expected && c.lock) << c.lock << c.despite;
    }
    // A locked project keeps a set flag too, and the run loop's interface marks through the same guard.
    COzoDoc doc;
    doc.SetModifiedFlag(true);
    doc.OpManager().BeginOpenedReplay();
    doc.SetModifiedFlag(false);
    EXPECT_TRUE(doc.IsModified());
    // ClearModified is held back by the lock just like SetModifiedFlag(false), so the flag set
    // before the replay survives both calls.
    doc.ClearModified();
    EXPECT_TRUE(doc.IsModified());
}

// One undo record over a log whose current line is 5.
void SeedUndoRecord(COzoDoc& doc) {
    doc.LogManager().TakeOperationLines(TextLines(8, "x"));
    doc.LogManager().MoveCurrentLine(-1);
    doc.OpManager().PushTransaction();
    doc.LogManager().MoveCurrentLine(5);
}

// Undo and redo share one condition: the run mode must be Idle, and a current operation blocks
// them unless it has been interrupted or is being aborted. Each row checks both commands against
// the same expected value.
TEST_F(DocTest, UndoAndRedoAreRefusedWhileAnOperationRunsOrARunModeIsSet) {
    const struct {
        OZO_RunMode runMode;
        bool current, interrupted, aborting, undone;
    } cases[] = {
        {OZO_RunMode::Idle, false, false, false, true},     {OZO_RunMode::EveryPass, false, false, false, false},
        {OZO_RunMode::OnePass, false, false, false, false}, {OZO_RunMode::Idle, true, false, false, false},
        {OZO_RunMode::Idle, true, true, false, true},       {OZO_RunMode::Idle, true, false, true, true},
    };
    for (const auto& c : cases) {
        // The worker runs the step only for a view to report to; without one it ends at once.
        QObject target;
        FakeView view;
        view.target = &target;
        COzoDoc doc;
        if (c.aborting) doc.OpManager().SetView(&view);
        // An Esc before the step started leaves the interruption to it.
        if (c.interrupted) doc.OpManager().InterruptRun();
        // The manager asks for the abort and waits for it within one command, so no command of the
        // document comes in between: the worker asks, while the manager waits.
        std::optional<bool> allowedDuringAbort;
        // Declared after the document and the optional, so it is destroyed first; its callback
        // refers to both and must not outlive them.
        std::unique_ptr<ozotest::HeldStep> running;
        if (c.current) {
            // The callback asks the document for its answer while the abort is in progress. The
            // optional stays empty if the callback is never reached, which the later check for a
            // value would catch.
            running = std::make_unique<ozotest::HeldStep>(
                doc.OpManager(), nullptr, [&] { allowedDuringAbort = doc.UndoRedoAllowed(); });
            ASSERT_EQ(running->Started(), 0);
        }
        SeedUndoRecord(doc);
        if (c.runMode == OZO_RunMode::EveryPass) doc.OpManager().RunEveryPass();
        if (c.runMode == OZO_RunMode::OnePass) doc.OpManager().RunOnePass();
        if (c.aborting) {
            // The abort has to meet a step that is really executing; otherwise the callback would
            // have no chance to ask during it.
            ASSERT_TRUE(running->WaitUntilExecuting());
            doc.OpManager().AbortOperation();
            ASSERT_TRUE(allowedDuringAbort.has_value());
            EXPECT_EQ(*allowedDuringAbort, c.undone);
        }
        doc.OnEditUndo();
        // An accepted undo consumes the single seeded record, so an empty list means it went
        // through. A refused undo must change nothing: the record stays, the current line stays at
        // 5 and the project is not marked modified.
        EXPECT_EQ(doc.OpManager().Editing().Transactions().empty(), c.undone) << int(c.runMode) << c.current;
        EXPECT_EQ(doc.LogManager().OperationLog().CurrentLine(), c.undone ? -1 : 5);
        EXPECT_EQ(doc.IsModified(), c.undone);

        // An accepted undo has moved the line to -1. Putting it back to 5 gives the redo the same
        // starting point in every row.
        doc.LogManager().MoveCurrentLine(5);
        // The replay flag has to be off before the redo, because it is what tells an accepted redo
        // from a refused one. The rows with a run mode still expect a refusal after this call.
        doc.OpManager().StopReplay();
        // Requested again after the replay was stopped, so that the interruption is in force when
        // the redo asks.
        if (c.interrupted) doc.OpManager().InterruptRun();
        doc.OnEditRedo();
        // Redo sets the replay flag whenever it is let through.
        EXPECT_EQ(doc.OpManager().Execution().Replaying(), c.undone) << int(c.runMode) << c.current;
    }
}

// With a frame and a view attached, undo also refreshes what the user sees. The tips list is empty
// until then for this test's purpose; afterwards it holds one entry whose rectangle is the
// operand's cell, and the frame is repainted exactly once.
TEST_F(DocTest, UndoWithAViewRebuildsTheTipsAndRepaintsTheFrame) {
    COzoDoc doc;
    FakeFrame frame;
    doc.SetFrame(&frame);
    COzoView view(doc, frame);
    doc.OpdManager().AddOperandForTesting(std::make_unique<CountingOperand>(1, Cell(0, 0)));
    SeedUndoRecord(doc);
    doc.OnEditUndo();
    EXPECT_EQ(frame.repaints, 1);
    ASSERT_EQ(doc.OpdManager().Tips().size(), 1u);
    EXPECT_EQ(doc.OpdManager().Tips()[0].rect, Cell(0, 0));
}

// The command is allowed here but finds no record, and a command that changes nothing must not
// lead to a save question later.
TEST_F(DocTest, UndoWithNothingToUndoLeavesTheProjectUnmodified) {
    COzoDoc doc;
    doc.OnEditUndo();
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocTest, RedoWithNothingToRedoSetsTheReplayFlagAndRunsNothing) {
    COzoDoc doc;
    doc.LogManager().TakeOperationLines({"<Op>", "<OpCode>21</OpCode>", "</Op>"});
    doc.LogManager().MoveCurrentLine(2);
    doc.OnEditRedo();
    // The flag alone does not show that work is going on: it is set although no step becomes
    // current, no worker is created and the line does not move.
    EXPECT_TRUE(doc.OpManager().Execution().Replaying());
    EXPECT_EQ(doc.LogManager().PausedAt(), std::nullopt);
    EXPECT_EQ(doc.OpManager().Execution().Current(), nullptr);
    EXPECT_FALSE(doc.OpManager().Execution().HasWorker());
    EXPECT_EQ(doc.LogManager().OperationLog().CurrentLine(), 2);
}

// The held step keeps the operation current for the whole test. The refusal therefore turns into
// permission because of the interruption request alone, not because the step has finished.
TEST_F(DocTest, CloseIsRefusedWhileAnOperationRunsAndAllowedOnceInterrupted) {
    COzoDoc doc;
    ozotest::HeldStep running(doc.OpManager());
    ASSERT_EQ(running.Started(), 0);
    EXPECT_FALSE(doc.OnCloseDocument());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0],
              "One of the ptoject operations is still running please wait for completion before closing this project");
    EXPECT_EQ(asked[0].flags, OZO_Question::kOk);
    doc.OpManager().InterruptRun();
    EXPECT_TRUE(doc.OnCloseDocument());
    // Still one entry, from the first attempt, so the permitted close put no question to the user.
    EXPECT_EQ(asked.size(), 1u);
    // A replay begun takes the interruption over.
    doc.OpManager().BeginReplay();
    EXPECT_TRUE(doc.OnCloseDocument());
}

// SaveModified returns true when the caller may go on and false when the project has to stay open.
// An unmodified project returns true without asking.
TEST_F(DocTest, SaveModifiedAsksYesNoCancel) {
    const struct {
        int button;
        bool result;
        bool saveAsked;
    } cases[] = {
        {OZO_Answer::kIdCancel, false, false},
        {OZO_Answer::kIdNo, true, false},
        // Yes saves: the first save asks for the file; cancelling it keeps the project open.
        {OZO_Answer::kIdYes, false, true},
    };
    for (const auto& c : cases) {
        asked.clear();
        COzoDoc doc;
        doc.OnNewDocument();
        EXPECT_TRUE(doc.SaveModified());
        EXPECT_TRUE(asked.empty());
        doc.SetModifiedFlag(true);
        // Only the first question gets an answer. After Yes the save dialog follows with none
        // prepared and counts as cancelled, so the result is false even though the user agreed to
        // save.
        Answer(c.button);
        EXPECT_EQ(doc.SaveModified(), c.result) << c.button;
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].text, "Save changes to OZOproj1.ozj?");
        // The low four bits hold the set of buttons; masking them keeps the check independent of
        // the icon bits.
        EXPECT_EQ(asked[0].flags & 0xF, OZO_Question::kYesNoCancel);
        // The size is tested first so that the second entry is read only when it exists.
        EXPECT_EQ(asked.size() == 2 && asked[1].kind == OZO_Question::SaveFile, c.saveAsked);
    }
}

// The lines of a saved project around the operation and operand logs.
std::string ProjectBytes(const TextLines& opLog, const TextLines& opdLog) {
    TextLines lines = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    lines.insert(lines.end(), opLog.begin(), opLog.end());
    lines.push_back("</OpLog>");
    // The operand log is written only beside a non-empty operation log. With an empty one opdLog
    // is ignored, and ProjectBytes({}, {}) is just five lines: the XML header, Proj, OpLog and the
    // two closing tags.
    if (!opLog.empty()) {
        lines.push_back("<OpdLog>");
        lines.insert(lines.end(), opdLog.begin(), opdLog.end());
        lines.push_back("</OpdLog>");
    }
    lines.push_back("</Proj>");
    return JoinProjectLines(lines);
}

// Follows command 57603, the save, through three states: cancelled, confirmed with a new name, and
// repeated. Only the first successful save settles the file, and from then on the command writes
// to it directly.
TEST_F(DocTest, FirstSaveShowsSaveAsPrefilledAndLaterSavesWriteInPlace) {
    COzoDoc doc;
    doc.OnNewDocument();
    doc.SetModifiedFlag(true);
    // Cancelled: nothing written.
    doc.OnCommand(57603);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, OZO_Question::SaveFile);
    EXPECT_EQ(asked[0].path, PathUtf8("OZOproj1.ozj"));
    EXPECT_FALSE(QFileInfo::exists(Path("OZOproj1.ozj")));
    EXPECT_TRUE(doc.IsModified());

    // The answer ends in upper case OZJ, which does not count as the extension. The document must
    // use the extended name everywhere: path, title, execution time log and the file itself.
    Answer(OZO_Answer::kIdOk, PathUtf8("cells.OZJ"));
    doc.OnCommand(57603);
    EXPECT_EQ(doc.GetPathName(), Path("cells.OZJ.ozj"));
    EXPECT_EQ(doc.GetTitle(), "cells.OZJ.ozj");
    EXPECT_EQ(doc.TimeLog()->path, PathUtf8("cells.OZJ.ozj") + ".ExecTime.log");
    EXPECT_EQ(ReadBytes(Path("cells.OZJ.ozj")), ProjectBytes({}, {}));
    EXPECT_FALSE(doc.IsModified());

    // Saved once: Save writes without asking.
    asked.clear();
    doc.SetComment(QStringLiteral("c"));
    doc.OnCommand(57603);
    EXPECT_TRUE(asked.empty());
    // The settings block appears only now that there is a comment to store; the first save had
    // none. Its tag is written twice, one inside the other, and the loading tests use the same
    // nested form.
    EXPECT_EQ(ReadBytes(Path("cells.OZJ.ozj")),
              JoinProjectLines({"<?xml version=\"1.0\" ?>", "<Proj>", "<ProjectSettings>", "<ProjectSettings>",
                                "<ProjectCommt>c</ProjectCommt>", "</ProjectSettings>", "</ProjectSettings>",
                                "<OpLog>", "</OpLog>", "</Proj>"}));
}

TEST_F(DocTest, ASaveThatFailsKeepsTheFileAndTheProjectModified) {
    COzoDoc doc;
    doc.OnNewDocument();
    Answer(OZO_Answer::kIdOk, PathUtf8("cells.ozj"));
    doc.OnCommand(57603);
    ASSERT_FALSE(doc.IsModified());
    // The bytes of the first save serve twice: as the size limit for the next write and as the
    // content that must survive it.
    const std::string saved = ReadBytes(Path("cells.ozj"));
    ASSERT_FALSE(saved.empty());

    asked.clear();
    doc.SetComment(QStringLiteral("a comment that makes the project longer than the disk's room"));
    doc.SetModifiedFlag(true);
    {
        // The limit equals the size of the existing file, so the new content, longer by the
        // comment, cannot fit. The block ends the limit as soon as the save has been tried, before
        // the checks that follow.
        ozotest::FileSizeLimit full(saved.size());
        ASSERT_TRUE(full.Applied());
        doc.OnCommand(57603);
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Save project error");
    EXPECT_EQ(asked[0].text, "Cannot write the project file " + PathUtf8("cells.ozj") + ": File too large");
    // A failed save must not cost the user the previous version, so the old bytes have to be there
    // in full, and the project stays modified so that the changes can still be saved.
    EXPECT_EQ(ReadBytes(Path("cells.ozj")), saved);
    EXPECT_TRUE(doc.IsModified());
    // Counts hidden files too, so a partly written helper file left in the folder would show up as
    // a second entry.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(DocTest, OpenedProjectWhoseNameLacksTheExtensionSavesAsTheExtendedName) {
    WriteBytes(Path("cells.OZJ"), ProjectBytes({}, {}));
    COzoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("cells.OZJ")));
    EXPECT_EQ(doc.GetTitle(), "cells.OZJ");
    // The project was opened from an existing file, yet Save does not write over it. Its name
    // lacks the exact extension, so the save dialog comes up with the extended name filled in.
    doc.OnFileSave();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, OZO_Question::SaveFile);
    EXPECT_EQ(asked[0].path, PathUtf8("cells.OZJ.ozj"));
}

TEST_F(DocTest, OpenOfAMissingFileFailsWithItsMessage) {
    COzoDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Path("none.ozj")));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("none.ozj"), std::string::npos);
}

// Two set-value blocks, for operands 1 and 2, as the operation writes them.
TextLines TwoValueBlocks() {
    TextLines log;
    AppendValueBlock(log, 1, Cell(0, 0), "7");
    AppendValueBlock(log, 2, Cell(0, 1), "9");
    return log;
}

// The save test below puts TwoValueBlocks into the log but expects the handwritten blocks in the
// file. This check makes the two interchangeable.
TEST(DocHandBlocks, MatchTheOperationsOwnRecords) { EXPECT_EQ(TwoValueBlocks(), Joined({HandBlock1(), HandBlock2()})); }

// Blocks after the current line have not run, and saving asks whether to keep them. The answer
// decides both what goes into the file and what remains in the log in memory.
TEST_F(DocTest, OperationsThatHaveNotRunAreKeptOnlyWhenTheUserSaysSo) {
    const TextLines log = TwoValueBlocks();
    const TextLines opd2 = {"<Opd>", "<OpdId>2</OpdId>", "<OpdCommt>two</OpdCommt>", "</Opd>"};
    for (int button : {OZO_Answer::kIdYes, OZO_Answer::kIdNo}) {
        asked.clear();
        COzoDoc doc;
        doc.OnNewDocument();
        // Nothing has run: every block is after the current line.
        doc.LogManager().TakeOperationLines(log);
        // Two operand records go in, for 5 and for 2. Only 2 is the destination of a logged block,
        // so only its record may reach the file.
        TextLines records = {"<Opd>", "<OpdId>5</OpdId>", "</Opd>"};
        records.insert(records.end(), opd2.begin(), opd2.end());
        doc.LogManager().TakeOperandRecords(records);
        Answer(button);
        // The path is given directly, so no file dialog comes first and the question about the
        // unrun operations is the first entry.
        ASSERT_TRUE(doc.SaveDocument(Path("keep.ozj")));
        ASSERT_EQ(BoxTexts().size(), 1u);
        // Both blocks wait; the first opens on the log's line 0, the file's line 4.
        EXPECT_EQ(BoxTexts()[0],
                  "2 operations have not run, the first \"set value\" at project line 4.\n"
                  "Keep the operations that have not run in the saved project?");
        EXPECT_EQ(asked[0].flags & 0xF, OZO_Question::kYesNo);
        // Yes: the blocks unchanged with the records of the operands they make (5 is made by none).
        const std::string expected =
            button == OZO_Answer::kIdYes
                ? ProjectBytes(Joined({HandBlock1(), HandBlock2()}), opd2)
                : ProjectBytes({}, {});
        EXPECT_EQ(ReadBytes(Path("keep.ozj")), expected);
        // No also cuts the blocks from the open document, so that memory and file agree. Either
        // way the current line stays at -1, since saving runs nothing.
        EXPECT_EQ(doc.LogManager().OperationLog().Lines().size(), button == OZO_Answer::kIdYes ? log.size() : 0u);
        EXPECT_EQ(doc.LogManager().OperationLog().CurrentLine(), -1);
    }
}

TEST_F(DocTest, SavingWithEveryBlockRunAsksNothing) {
    COzoDoc doc;
    doc.OnNewDocument();
    doc.LogManager().TakeOperationLines(TwoValueBlocks());
    // Lines count from 0, so the last one is the size minus 1. With the current line there no
    // block is left waiting and there is nothing to ask.
    doc.LogManager().MoveCurrentLine(int(doc.LogManager().OperationLog().Lines().size()) - 1);
    ASSERT_TRUE(doc.SaveDocument(Path("all.ozj")));
    EXPECT_TRUE(asked.empty());
}

// Opening accepts these files; the damage is reported only when ReloadAndReplay looks for the
// logs. The first case has an operation log but no closing Proj tag. The line "garbage" lacks that
// tag too but gets the other message, so a missing operation log is reported in preference to a
// missing end.
TEST_F(DocTest, DamagedProjectGetsTheReloadErrorAndNoReplay) {
    const struct {
        TextLines lines;
        const char* message;
    } cases[] = {
        {{"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "</OpLog>"}, "Not a valid OZO project"},
        {{"<?xml version=\"1.0\" ?>", "<Proj>", "</Proj>"}, "No operations in the project"},
        {{"garbage"}, "No operations in the project"},
    };
    for (const auto& c : cases) {
        asked.clear();
        WriteBytes(Path("bad.ozj"), JoinProjectLines(c.lines));
        COzoDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Path("bad.ozj")));
        doc.ReloadAndReplay();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, c.message);
        EXPECT_EQ(asked[0].caption, "Reload error");
        EXPECT_EQ(asked[0].flags, OZO_Question::kOk | OZO_Question::kExclamation);
        // Neither replay flag may stay on after the error. A remaining opened replay would lock
        // the modified flag, which the last two checks of the loop rule out.
        EXPECT_FALSE(doc.OpManager().Execution().Replaying());
        EXPECT_FALSE(doc.OpManager().Execution().ReplayingOpened());
        doc.SetModifiedFlag(true);
        EXPECT_TRUE(doc.IsModified());
    }
}

// A file without readable blocks would open as an empty project that replays nothing and says
// nothing: it is refused.
TEST_F(DocTest, ProjectFileWithoutBlocksIsRefused) {
    // The last case is complete XML but on a single line. The reader works line by line and needs
    // the tags on lines of their own, so it finds no block there, just as in the files that are
    // empty or hold only line ends.
    const std::string cases[] = {"", "\n\n", "\r\n",
                                 "<?xml version=\"1.0\" ?><Proj><OpLog><Op><OpCode>21</OpCode><OpdIdDest1>1"
                                 "</OpdIdDest1></Op></OpLog></Proj>\n"};
    for (const std::string& bytes : cases) {
        asked.clear();
        WriteBytes(Path("empty.ozj"), bytes);
        COzoDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(Path("empty.ozj"))) << bytes;
        ASSERT_EQ(asked.size(), 1u) << bytes;
        EXPECT_EQ(asked[0].text, "Supplied OZO project file is invalid");
        EXPECT_EQ(asked[0].flags, OZO_Question::kOk | OZO_Question::kExclamation);
        // A refused file leaves nothing behind in the document: it is not taken as the project's
        // file and none of its lines are kept.
        EXPECT_FALSE(doc.HasProjectFile());
        EXPECT_TRUE(doc.LogManager().ProjectLines().empty());
    }
}

// Line ends of CR alone read like LF.
TEST_F(DocTest, ProjectWithCarriageReturnLineEndsLoadsLikeLineFeeds) {
    const TextLines lines = {"<?xml version=\"1.0\" ?>", "<Proj>", "<ProjectSettings>", "<ProjectSettings>",
                             "<ProjectCommt>hello</ProjectCommt>", "</ProjectSettings>", "</ProjectSettings>",
                             "<OpLog>"};
    TextLines all = lines;
    const TextLines blocks = TwoValueBlocks();
    all.insert(all.end(), blocks.begin(), blocks.end());
    all.push_back("</OpLog>");
    all.push_back("</Proj>");
    std::string bytes = JoinProjectLines(all);
    // Replaces every line feed, so the file contains no LF at all and a reader splitting on LF
    // alone would see one long line.
    for (char& c : bytes)
        if (c == '\n') c = '\r';
    WriteBytes(Path("cr.ozj"), bytes);
    COzoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("cr.ozj")));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(doc.LogManager().ProjectLines(), all);
    EXPECT_EQ(doc.LogManager().OperationLog().Lines(), blocks);
    EXPECT_EQ(doc.Settings().Comment(), "hello");
}

TEST_F(DocTest, LoadingReadsTheSettingsIntoTheDocument) {
    WriteBytes(Path("set.ozj"), JoinProjectLines({"<?xml version=\"1.0\" ?>", "<Proj>", "<ProjectSettings>",
                                                  "<ProjectSettings>", "<ProjectCommt>hello</ProjectCommt>",
                                                  "</ProjectSettings>", "</ProjectSettings>", "<OpLog>", "</OpLog>",
                                                  "</Proj>"}));
    COzoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("set.ozj")));
    EXPECT_EQ(doc.Settings().Comment(), "hello");
    EXPECT_EQ(doc.GetPathName(), Path("set.ozj"));
    // Taking the comment over from the file is not an edit, so a project just loaded can be closed
    // without a save question.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.HasProjectFile());
}

// A document with its project view and two operands of its own.
struct ViewedDoc {
    ViewedDoc() : view(doc, frame) {
        doc.SetFrame(&frame);
        auto a = std::make_unique<CountingOperand>(1, Cell(0, 0));
        auto b = std::make_unique<CountingOperand>(2, Cell(1, 0));
        // The plain pointers are taken before the move, which leaves the unique pointers null.
        // They own nothing and are for looking at the operands while the document holds them.
        first = a.get();
        second = b.get();
        doc.OpdManager().AddOperandForTesting(std::move(a));
        doc.OpdManager().AddOperandForTesting(std::move(b));
    }
    // The order of these members matters. They are built from top to bottom and the view is
    // constructed with the document and the frame, so both must come before it; on destruction the
    // view goes first.
    COzoDoc doc;
    FakeFrame frame;
    COzoView view;
    CountingOperand* first = nullptr;
    CountingOperand* second = nullptr;
};

TEST_F(DocTest, CalibrationReachesEveryOperandAndClosesItsViewer) {
    ViewedDoc p;
    // Two pixels span 1.0 unit, so one pixel is 1.0 / 2 = 0.5 units. With 0.001 metres per unit
    // that makes 0.5 * 0.001 = 0.0005 metres per pixel, the value each operand and the manager
    // must show.
    p.doc.ApplyCalibration(2, 1.0, "0.001");
    EXPECT_EQ(p.doc.Settings().UnitsPerPixel(), 0.5);
    EXPECT_EQ(p.doc.Settings().MetersPerUnit(), 0.001);
    EXPECT_EQ(p.doc.Settings().Calibrated(), 1);
    EXPECT_TRUE(BoxTexts().empty());
    for (CountingOperand* o : {p.first, p.second}) {
        EXPECT_DOUBLE_EQ(o->MetresPerPixel(), 0.0005);
        EXPECT_EQ(o->ProjectCalibrated(), 1);
        EXPECT_GE(o->viewerClosed, 1);
    }
    EXPECT_DOUBLE_EQ(p.doc.OpdManager().MetresPerPixel(), 0.0005);
    EXPECT_TRUE(p.doc.IsModified());
}

// A scale is usable only if pixels, length and unit are all nonzero. A unit that is not a number,
// like "abc", counts as zero. The message repeats the unit as typed and prints the length in short
// form, so 2.5e-7 appears as 2.5e-07.
TEST_F(DocTest, CalibrationWithAZeroShowsItsMessageAndLeavesTheProjectUncalibrated) {
    const struct {
        unsigned pixels;
        double length;
        const char* unit;
        const char* message;
    } cases[] = {
        {100, 0.0, "0.001", " Calibration 100 pixels = 0 X 0.001 meters is incorrect !"},
        {3, 1.5, "abc", " Calibration 3 pixels = 1.5 X abc meters is incorrect !"},
        {7, 2.5e-7, "0", " Calibration 7 pixels = 2.5e-07 X 0 meters is incorrect !"},
        // No pixels: the scale would be infinite (or NaN for no length); it counts as zero.
        {0, 10.0, "0.001", " Calibration 0 pixels = 10 X 0.001 meters is incorrect !"},
        {0, 0.0, "0.001", " Calibration 0 pixels = 0 X 0.001 meters is incorrect !"},
    };
    for (const auto& c : cases) {
        asked.clear();
        ViewedDoc p;
        p.doc.ApplyCalibration(c.pixels, c.length, c.unit);
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], c.message);
        EXPECT_EQ(p.doc.Settings().Calibrated(), 0);
        EXPECT_EQ(p.first->ProjectCalibrated(), 0);
        // A division such as 10 / 0 must not reach the settings as infinity, nor 0 / 0 as NaN,
        // because the value would carry over into the operands' scale.
        EXPECT_TRUE(std::isfinite(p.doc.Settings().UnitsPerPixel()));
        EXPECT_EQ(p.first->MetresPerPixel(), 0.0);
        // Marked modified in every case.
        EXPECT_TRUE(p.doc.IsModified());
    }
}

TEST_F(DocTest, CalibrationPushWithoutAChangeLeavesTheViewersOpen) {
    COzoDoc doc;
    auto a = std::make_unique<CountingOperand>(1, Cell(0, 0));
    CountingOperand* operand = a.get();
    doc.OpdManager().AddOperandForTesting(std::move(a));
    // The project is still uncalibrated and so is the operand, so these two pushes bring nothing
    // new and must not close a viewer.
    doc.PushCalibrationToOperandManager();
    doc.PushCalibrationToOperands();
    EXPECT_EQ(operand->viewerClosed, 0);
    doc.ApplyCalibration(1, 0.5, QStringLiteral("0.001"));
    ASSERT_EQ(doc.Settings().Calibrated(), 1);
    doc.PushCalibrationToOperandManager();
    doc.PushCalibrationToOperands();
    // The total covers ApplyCalibration and the two pushes after it. The scale is 0.5 / 1 * 0.001
    // = 0.0005 metres per pixel.
    EXPECT_EQ(operand->viewerClosed, 2);
    EXPECT_DOUBLE_EQ(operand->MetresPerPixel(), 0.0005);
}

TEST_F(DocTest, OperandMenuMakesTheOperandUnderThePointCurrent) {
    COzoDoc doc;
    auto a = std::make_unique<CountingOperand>(1, Cell(0, 0));
    OZO_Operand* operand = a.get();
    doc.OpdManager().AddOperandForTesting(std::move(a));
    EXPECT_EQ(doc.ShowOperandMenu(QPoint(100, 100)), operand);
    EXPECT_EQ(doc.OpdManager().CurrentOperand(), operand);
    // A marked operand is passed over by the search. The same point then hits nothing, and the
    // current operand is cleared instead of keeping the earlier choice.
    operand->Mark(true);
    EXPECT_EQ(doc.ShowOperandMenu(QPoint(100, 100)), nullptr);
    EXPECT_EQ(doc.OpdManager().CurrentOperand(), nullptr);
}

TEST_F(DocTest, EndRunClearsTheRunFlags) {
    COzoDoc doc;
    doc.OpManager().BeginOpenedReplay();
    doc.OpManager().BeginReplay();
    auto a = std::make_unique<CountingOperand>(1, Cell(0, 0));
    // The pointer must be read before the move two lines on, which empties it; the operand itself
    // stays at the same address.
    doc.OpdManager().SetCurrentOperand(a.get());
    doc.OpdManager().AddOperandForTesting(std::move(a));
    // Asserted so that the later check for a disarmed state cannot pass merely because nothing was
    // ever armed.
    ASSERT_TRUE(doc.OpManager().ArmOperation(11));
    doc.EndRun();
    EXPECT_FALSE(doc.OpManager().Execution().ReplayingOpened());
    EXPECT_FALSE(doc.OpManager().Picking().Armed());
    // The modified flag is free again.
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocTest, InsertingAnEmptyProjectSaysSo) {
    COzoDoc doc, other;
    doc.InsertProject(other);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Selected project is empty. Nothing was inserted");
}

TEST_F(DocTest, ProjectEndIsTheLastLineOrThePauseLine) {
    COzoDoc doc;
    // An empty log counts as being at its end, so a batch run over an empty project has nothing to
    // wait for.
    EXPECT_TRUE(OZO_BatchRun::AtProjectEnd(&doc.LogManager()));
    doc.LogManager().TakeOperationLines(TextLines(6, "x"));
    doc.LogManager().MoveCurrentLine(2);
    EXPECT_FALSE(OZO_BatchRun::AtProjectEnd(&doc.LogManager()));
    doc.LogManager().PauseAt(4);
    EXPECT_FALSE(OZO_BatchRun::AtProjectEnd(&doc.LogManager())) << "before the pause point";
    doc.LogManager().PauseAt(2);
    EXPECT_TRUE(OZO_BatchRun::AtProjectEnd(&doc.LogManager()));
    doc.LogManager().ClearPause();
    EXPECT_FALSE(OZO_BatchRun::AtProjectEnd(&doc.LogManager()));
    doc.LogManager().MoveCurrentLine(5);
    EXPECT_TRUE(OZO_BatchRun::AtProjectEnd(&doc.LogManager()));
}

TEST_F(DocTest, OperandRecordsGoToTheOperandsAndChangedRecordsMarkTheProject) {
    COzoDoc doc;
    auto a = std::make_unique<CountingOperand>(1, Cell(0, 0));
    OZO_Operand* operand = a.get();
    doc.OpdManager().AddOperandForTesting(std::move(a));
    doc.LogManager().TakeOperandRecords({"<Opd>", "<OpdId>1</OpdId>", "<OpdCommt>from file</OpdCommt>", "</Opd>"});
    doc.ApplyOperandLog();
    EXPECT_EQ(operand->Comment(), "from file");
    // The records now match the operands: nothing to mark.
    doc.RefreshOperandDisplays();
    doc.SetModifiedFlag(false);
    doc.RefreshOperandDisplays();
    EXPECT_FALSE(doc.IsModified());
    operand->SetComment("edited");
    doc.RefreshOperandDisplays();
    EXPECT_TRUE(doc.IsModified());
}

// The columns holding a dark pixel, over the whole image.
int RightmostInk(const QImage& image) {
    // Stays -1 when no pixel is darker than mid grey, which cannot be confused with ink in column
    // 0. The threshold passes over the pale edges of smoothed text.
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) right = std::max(right, x);
    return right;
}

TEST_F(DocTest, ProjectCommentIsDrawnWidenedToItsLength) {
    COzoDoc doc;
    QImage image(600, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        doc.DrawProjectComment(painter, QRect(0, 0, 4, 50));
    }
    // Without a comment nothing may be drawn, which also means the image is still white for the
    // second drawing.
    EXPECT_EQ(RightmostInk(image), -1);
    doc.SetComment(QStringLiteral("WWWWWW"));
    {
        QPainter painter(&image);
        doc.DrawProjectComment(painter, QRect(0, 0, 4, 50));
    }
    // A rectangle four pixels wide would have wrapped or clipped the text to its width.
    EXPECT_GT(RightmostInk(image), 20);
}

TEST_F(DocTest, OtherCommandsAreNotTheDocuments) {
    COzoDoc doc;
    // False tells the caller that the command is not handled here, so it can be offered elsewhere.
    // The calls below return true although they do nothing, because those commands do belong to
    // the document.
    for (int id : {57600, 57601, 57602, 32775, 0}) EXPECT_FALSE(doc.OnCommand(id)) << id;
    // Comments and calibration need a view; without one they do nothing.
    EXPECT_TRUE(doc.OnCommand(32925));
    EXPECT_TRUE(doc.OnCommand(32927));
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace ozotest
