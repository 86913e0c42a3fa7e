/*
 * Drives the manager's commands that open images, enter values and save operands, and reads the
 * results back from the project. A dialog is replaced by a prepared `answer`, which has to be set
 * before the command runs, and what was asked is collected in `questions`. A command that takes
 * effect leaves a block in the operation log, and when it makes a step of its own also a
 * transaction and a queued step that RunSteps counts. The tests compare these places, so a command
 * that updates one and forgets another fails. Where a test loops over cases, it clears the shared
 * project state at the top of the loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "operations/operation_families.h"
#include "tests/platform/message_recorder.h"
#include "tests/project/input_commands_fixture.h"
#include "tests/project/log_blocks.h"

using ozotest::BlockContents;
using ozotest::Blocks;

namespace {

// Outside the manager its state is read, never changed: every accessor of the state hands it out
// const, so that a change goes through one of the manager's commands.
template <typename Accessor>
constexpr bool HandsOutConst(Accessor accessor) {
    // The reference is stripped first because std::is_const_v is false for a reference type:
    // `const T&` has to become `const T` to be seen as const. An accessor returning a plain class
    // by value fails the check as well.
    return std::is_const_v<std::remove_reference_t<decltype((std::declval<OZO_OpMangr&>().*accessor)())>>;
}
// Checked at compile time, so a non-const accessor stops the build. An accessor added to the
// manager later is covered once it is listed here.
static_assert(HandsOutConst(&OZO_OpMangr::Picking) && HandsOutConst(&OZO_OpMangr::Execution) &&
              HandsOutConst(&OZO_OpMangr::Editing) && HandsOutConst(&OZO_OpMangr::Batch));

using InputCommands = ozotest::InputCommandsFixture;

// A single-page file chosen in the dialog becomes one block, placed at the anchor taken from
// PlaceNext before the command runs.
TEST_F(InputCommands, AddImageAppendsOneOpenStepAtTheAnchor) {
    AddOperands(3);
    const std::string path = dir.File("cell.tif");
    WritePages(path, 1);
    answer.button = OZO_Answer::kIdOk;
    answer.path = path;
    const OZO_Rect anchor = operands.Store().PlaceNext();
    manager.AddImageOperand(anchor);

    // ASSERT rather than EXPECT, since questions[0] is read next and must exist.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, OZO_Question::OpenFile);
    EXPECT_EQ(questions[0].defaultExtension, "bmp");
    // Reads as operation code 1, no source, destination 4: the three operands already there hold
    // the lower ids, so the new image takes the next one.
    EXPECT_EQ(Blocks(project.OperationLog().Lines()), (std::vector<std::string>{"1:>4"}));
    // The block is copied out because BlockContents returns a temporary vector; a plain pointer
    // into it would dangle after this line.
    const TextLines block = BlockContents(project.OperationLog().Lines())[0];
    EXPECT_EQ(GetElementText(block, "OpdPathDest1"), path);
    EXPECT_EQ(FrameOf(block), anchor);
    EXPECT_EQ(manager.Editing().Transactions().size(), 1u);
    EXPECT_EQ(RunSteps(), 1);
    // The first image opened names the project's base.
    EXPECT_EQ(project.OperationLog().GetBaseName(), dir.File("cell"));
}

// Both dialogs are really asked, hence two questions, but a cancelled answer must leave no block,
// no transaction and no queued step. A stray transaction here would give the user an undo entry
// that undoes nothing.
TEST_F(InputCommands, CancelledDialogsChangeNothing) {
    AddOperands(1);
    answer.button = OZO_Answer::kIdCancel;
    manager.AddImageOperand(operands.Store().PlaceNext());
    manager.AddValueOperand(operands.Store().PlaceNext(), QPoint(0, 0));
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(project.OperationLog().Lines().empty());
    EXPECT_TRUE(manager.Editing().Transactions().empty());
    EXPECT_EQ(RunSteps(), 0);
}

// Three pages give three blocks with consecutive ids, here 3 to 5 after two existing operands.
// They still share one transaction and one step, so the file is undone and run as a unit.
TEST_F(InputCommands, MultiPageTiffOpensAsOneStepOfStackedPages) {
    AddOperands(2);
    const std::string path = dir.File("scan.tif");
    WritePages(path, 3);
    answer.button = OZO_Answer::kIdOk;
    answer.path = path;
    const OZO_Rect anchor = operands.Store().PlaceNext();
    manager.AddImageOperand(anchor);

    EXPECT_EQ(Blocks(project.OperationLog().Lines()), (std::vector<std::string>{"1:>3", "1:>4", "1:>5"}));
    const std::vector<TextLines> blocks = BlockContents(project.OperationLog().Lines());
    ASSERT_EQ(blocks.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The page number counts from 0 and goes between the stem and the extension: page 1 of
        // scan.tif is recorded as scan_$1.tif.
        EXPECT_EQ(GetElementText(blocks[k], "OpdPathDest1"), dir.File("scan_$" + std::to_string(k) + ".tif"));
        // One column, one cell below the other, from the anchor down.
        EXPECT_EQ(FrameOf(blocks[k]), anchor.Moved(0, k * kRowStep));
    }
    EXPECT_EQ(manager.Editing().Transactions().size(), 1u);
    EXPECT_EQ(RunSteps(), 1);
}

// Files and pages share one running row and id. The two pages of c.tif take rows 2 and 3 after
// a.tif and b.tif, so the fourth block sits 3 * kRowStep below the anchor.
TEST_F(InputCommands, DroppedFilesOpenOneBelowTheOtherWithoutAStepOfTheirOwn) {
    const std::string a = dir.File("a.tif"), b = dir.File("b.tif"), c = dir.File("c.tif");
    WritePages(a, 1);
    WritePages(b, 1);
    WritePages(c, 2);
    const OZO_Rect anchor{60, 45, 180, 135};
    manager.OpenDroppedFiles(anchor, {a, b, c});

    EXPECT_EQ(Blocks(project.OperationLog().Lines()), (std::vector<std::string>{"1:>1", "1:>2", "1:>3", "1:>4"}));
    const std::vector<TextLines> blocks = BlockContents(project.OperationLog().Lines());
    const std::vector<std::string> paths{a, b, dir.File("c_$0.tif"), dir.File("c_$1.tif")};
    for (size_t k = 0; k < blocks.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(GetElementText(blocks[k], "OpdPathDest1"), paths[k]);
        EXPECT_EQ(FrameOf(blocks[k]), anchor.Moved(0, int(k) * kRowStep));
    }
    // The view pushes the record and posts the step; dropped files name no base.
    EXPECT_TRUE(manager.Editing().Transactions().empty());
    EXPECT_EQ(RunSteps(), 0);
    EXPECT_TRUE(project.OperationLog().GetBaseName().empty());
}

// An unreadable file, a missing one and an empty path all count 0 pages. A count of 0 does not
// stop the open: the block is still appended, naming the file itself without a page suffix.
TEST_F(InputCommands, FilesTheReaderCannotOpenCountNoPagesAndOpenAsOneFile) {
    const std::string junk = dir.File("notes.tif");
    WriteText(junk, "xyz");
    EXPECT_EQ(manager.CountImagePages(junk), 0);
    EXPECT_EQ(manager.CountImagePages(dir.File("missing.tif")), 0);
    EXPECT_EQ(manager.CountImagePages(""), 0);
    const std::string two = dir.File("two.tif");
    WritePages(two, 2);
    EXPECT_EQ(manager.CountImagePages(two), 2);

    answer.button = OZO_Answer::kIdOk;
    answer.path = junk;
    manager.AddImageOperand(operands.Store().PlaceNext());
    EXPECT_EQ(Blocks(project.OperationLog().Lines()), (std::vector<std::string>{"1:>1"}));
    EXPECT_EQ(GetElementText(BlockContents(project.OperationLog().Lines())[0], "OpdPathDest1"), junk);
}

// The extension is looked for in the last path component only.
TEST_F(InputCommands, PageNamesAndBaseNamesSplitTheExtensionOfTheFileName) {
    struct Case {
        const char* path;
        const char* page1;
        const char* base;
    } cases[] = {
        {"/data/v1.2/cell.tif", "/data/v1.2/cell_$1.tif", "/data/v1.2/cell"},
        {"/data/v1.2/cell", "/data/v1.2/cell_$1", ""},
        {"/data/cell.a.tif", "/data/cell.a_$1.tif", "/data/cell.a"},
        {"/data/cell", "/data/cell_$1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The cases share one project. The log is emptied so that the block count starts again,
        // and the base name is forgotten because one already set would not be replaced.
        project.TakeOperationLines({});
        project.ForgetBaseName();
        int nextId = 1;
        std::vector<int> taken;
        // `nextId` is read and advanced by the call: from 1, two pages use ids 1 and 2 and leave 3
        // for the next operand. `taken` gains one entry for each page.
        manager.OpenMultiPageFile(2, OZO_Rect{60, 45, 180, 135}, c.path, nextId, taken);
        EXPECT_EQ(nextId, 3);
        EXPECT_EQ(taken.size(), 2u);
        const std::vector<TextLines> blocks = BlockContents(project.OperationLog().Lines());
        ASSERT_EQ(blocks.size(), 2u);
        // The second block is the second page, so its suffix is _$1. For /data/v1.2/cell the dot
        // in the folder must not count, and the suffix goes at the very end.
        EXPECT_EQ(GetElementText(blocks[1], "OpdPathDest1"), c.page1);

        // A path without an extension gives no base name, which is why two of the cases expect an
        // empty string.
        manager.OpenImageFile(OZO_Rect{60, 45, 180, 135}, c.path);
        EXPECT_EQ(project.OperationLog().GetBaseName(), c.base);
    }
}

// Adopting a base name also fills in the source name of operands that have none. Operand 2 is
// named beforehand to show that an existing source name is kept.
TEST_F(InputCommands, BaseNameIsAdoptedOnceAndOnlyFromAPath) {
    AddOperands(2);
    operands.Store().FindById(2)->SetSourceName("given");
    manager.AdoptBaseName("cell");  // an operation-made name, no folder
    EXPECT_TRUE(project.OperationLog().GetBaseName().empty());
    EXPECT_TRUE(operands.Store().FindById(1)->SourceName().empty());

    manager.AdoptBaseName("/img/cell");
    EXPECT_EQ(project.OperationLog().GetBaseName(), "/img/cell");
    EXPECT_EQ(operands.Store().FindById(1)->SourceName(), "/img/cell");
    EXPECT_EQ(operands.Store().FindById(2)->SourceName(), "given");

    // The base is already set, so a second path, though valid on its own, changes nothing.
    manager.AdoptBaseName("/img/other");
    EXPECT_EQ(project.OperationLog().GetBaseName(), "/img/cell");
}

TEST_F(InputCommands, ValueDialogAppendsASetValueStep) {
    AddOperands(2);
    answer.button = OZO_Answer::kIdOk;
    answer.value = OZOengine::PixelValue::Real(2.5);
    const OZO_Rect anchor = operands.Store().PlaceNext();
    manager.AddValueOperand(anchor, QPoint(30, 40));

    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, OZO_Question::Value);
    // The offset passed to the command is subtracted from the anchor's corner. With an anchor at
    // left 60 and top 45, the offset (30, 40) puts the question at (30, 5).
    EXPECT_EQ(questions[0].position, QPoint(anchor.left - 30, anchor.top - 40));
    EXPECT_EQ(Blocks(project.OperationLog().Lines()), (std::vector<std::string>{"21:>3"}));
    const TextLines block = BlockContents(project.OperationLog().Lines())[0];
    OZO_vsetOp back;
    // The step is read back through the operation's own record reader, where 0 means success, so
    // writing and reading are checked against each other instead of against fixed text.
    ASSERT_EQ(back.ReadRecord(block), 0);
    EXPECT_EQ(back.value.kind, OZOengine::VALUE_REAL);
    EXPECT_DOUBLE_EQ(back.value.d1, 2.5);
    EXPECT_EQ(FrameOf(block), anchor);
    EXPECT_EQ(manager.Editing().Transactions().size(), 1u);
    EXPECT_EQ(RunSteps(), 1);
}

// A save has a source and no destination, so its block reads like "2:5>". The recorded path joins
// the source name and the rest of the operand's name with an underscore: "celli5" from "cell"
// gives cell_i5.
TEST_F(InputCommands, SavesAppendOneStepOnTheCurrentOperand) {
    struct Case {
        const char* what;
        int operandKind;
        const char* name;
        const char* sourceName;
        std::function<void(OZO_OpMangr&)> command;
        const char* block;
        int fileType;
        const char* path;
    } cases[] = {
        {"Save TIF", OPERAND_IMAGE, "celli5", "cell", [](OZO_OpMangr& m) { m.SaveImageAs(1); }, "2:5>", 1, "cell_i5"},
        {"Save BMP", OPERAND_IMAGE, "celli5", "cell", [](OZO_OpMangr& m) { m.SaveImageAs(2); }, "2:5>", 2, "cell_i5"},
        {"Save TXT", OPERAND_IMAGE, "celli5", "cell", [](OZO_OpMangr& m) { m.SaveImageAs(4); }, "2:5>", 4, "cell_i5"},
        {"Save Histogram", OPERAND_IMAGE, "celli5", "cell", [](OZO_OpMangr& m) { m.SaveHistogram(); }, "188:5>", 11,
         "cell_i5.histo.csv"},
        {"&Save of a value", OPERAND_VALUE, "vala5", "val", [](OZO_OpMangr& m) { m.SaveValue(); }, "43:5>", 10,
         "val_a5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Log, transactions and operands are all reset, otherwise the single block and single
        // transaction expected below would add up from case to case.
        project.TakeOperationLines({});
        manager.ClearTransactions();
        operands.RemoveAllOperandsForTesting();
        AddOperands(5, c.operandKind);
        OZO_Operand* five = operands.Store().FindById(5);
        five->SetName(c.name);
        five->SetSourceName(c.sourceName);
        operands.SetCurrentOperand(five);
        c.command(manager);

        EXPECT_EQ(Blocks(project.OperationLog().Lines()), (std::vector<std::string>{c.block}));
        const TextLines block = BlockContents(project.OperationLog().Lines())[0];
        // For images the number given to SaveImageAs is recorded as the file type unchanged; the
        // histogram and the value save record 11 and 10.
        EXPECT_EQ(GetElementText(block, "FType"), std::to_string(c.fileType));
        EXPECT_EQ(GetElementText(block, "OpdPathSrc1"), c.path);
        EXPECT_EQ(GetElementText(block, "OpdLeftSrc1"), std::to_string(five->Frame().left));
        EXPECT_EQ(manager.Editing().Transactions().size(), 1u);
        EXPECT_EQ(RunSteps(), 1);
    }
}

// An empty name is replaced by "Val" and the operand's id, so operand 7 becomes Val7. The source
// name follows only when the input flag is set and a name was actually made.
TEST_F(InputCommands, SavingAnUnnamedValueNamesItFirst) {
    struct Case {
        int inputFlag;
        const char* name;
        const char* expectedName;
        const char* expectedSource;
    } cases[] = {
        {1, "", "Val7", "Val7"},        // made by an input operation: its source name too
        {0, "", "Val7", "cell"},        // made by an operation: the name only
        {1, "gain", "gain", "cell"},    // a name stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.inputFlag));
        project.TakeOperationLines({});
        operands.RemoveAllOperandsForTesting();
        AddOperands(7, OPERAND_VALUE);
        OZO_Operand* seven = operands.Store().FindById(7);
        seven->SetName(c.name);
        seven->SetSourceName("cell");
        seven->SetInputFlag(c.inputFlag);
        operands.SetCurrentOperand(seven);
        manager.SaveValue();
        EXPECT_EQ(seven->Name(), c.expectedName);
        EXPECT_EQ(seven->SourceName(), c.expectedSource);
        const TextLines block = BlockContents(project.OperationLog().Lines()).at(0);
        // The file is named from the operand as it is after the naming.
        EXPECT_EQ(GetElementText(block, "OpdPathSrc1"), seven->OutputBaseName());
    }
}

TEST_F(InputCommands, NewStepsReplaceUndoneBlocksAfterTheCurrentLine) {
    AddOperands(1);
    project.AppendBlock({"<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>"});
    project.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>"});
    project.MoveCurrentLine(3);  // the invert was undone
    manager.BeginReplay();
    operands.SetCurrentOperand(operands.Store().FindById(1));
    manager.SaveHistogram();
    // The undone block 5:1>2 is dropped before the save is appended, so the log never holds a step
    // from the abandoned branch. Adding a step also ends the replay begun above.
    EXPECT_EQ(Blocks(project.OperationLog().Lines()), (std::vector<std::string>{"1:>1", "188:1>"}));
    EXPECT_FALSE(manager.Execution().Replaying());
}

TEST_F(InputCommands, MultiPageFileIsNotInsertedBeforeAnOperand) {
    AddOperands(2);
    const std::string path = dir.File("scan.tif");
    WritePages(path, 3);
    answer.button = OZO_Answer::kIdOk;
    answer.path = path;
    // The same three-page file and answer append three blocks when no edit is under way. With an
    // insertion before operand 2 begun, the command must leave log, transactions and queue
    // untouched.
    manager.BeginEdit(OZO_EditKind::InsertInputBefore);
    operands.SetCurrentOperand(operands.Store().FindById(2));
    manager.AddImageOperand(operands.Store().FindById(2)->Frame());
    EXPECT_TRUE(project.OperationLog().Lines().empty());
    EXPECT_TRUE(manager.Editing().Transactions().empty());
    EXPECT_EQ(RunSteps(), 0);
}

}  // namespace
