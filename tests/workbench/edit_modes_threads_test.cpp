// The project view's edit modes as a table of (mode, event) -> (mode, cursor, marks, manager and
// placement modes, call), and the insert-project and replace-operands dialogs.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QHeaderView>
#include <QTreeWidget>
#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "operations/operation_families.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "tests/platform/qt_application.h"
#include "tests/support/held_step.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/edit_dialogs.h"
#include "workbench/edit_modes.h"

namespace ozotest {
namespace {

using OZOengine::PixelValue;

// Records what the machine asks of the view and the document.
class FakeTarget : public OZO_EditTarget {
public:
    // The view's document hands its operand manager to its operation manager.
    FakeTarget() { manager.SetOperandManager(&operands); }
    // Both managers are real ones, handed out by reference, so a test can read back the edit mode,
    // marks and placement mode that the machine left in them.
    OZO_OpMangr& Manager() override { return manager; }
    OZO_OpdMangr& Operands() override { return operands; }
    OZO_ViewEditMode EditMode() const override { return mode; }
    void SetEditMode(OZO_ViewEditMode m) override { mode = m; }
    bool PendingOperation() const override { return pending; }
    // Keeps just the last id. The table sets it to 0 before an event, so an expected 0 means that
    // no cursor was set.
    void SetCursor(int id) override { cursor = id; }
    void Invalidate() override { ++invalidated; }
    void SetNewOperandCell(const OZO_Rect& cell) override { newCell = cell; }
    // The current operand is read at the moment of the call, so "menu 2" also proves that the
    // click made operand 2 current before the menu was asked for.
    void ShowOperandMenu(QPoint) override { calls.push_back("menu " + Current()); }
    // The call is recorded before the result is given, so a failing deletion still appears in
    // `calls`, followed by "not modified" from DeleteDone.
    bool DeleteSaveOperation(OZO_Operand& operand) override {
        calls.push_back("delete save " + std::to_string(operand.Id()));
        return deleteResult;
    }
    bool DeleteOperationChain(int id) override {
        calls.push_back("delete chain " + std::to_string(id));
        return deleteResult;
    }
    void DeleteDone(bool ok) override { calls.push_back(ok ? "modified" : "not modified"); }
    void InsertProjectAfter() override { calls.push_back("insert project " + Current()); }
    bool RevertExtendedEdit() override {
        calls.push_back("revert");
        return revertResult;
    }
    // Records the code together with the current operand: replacing an input of operand 3, made by
    // operation 11, by operand 2 gives "arm 11 on 2".
    bool ArmOperation(int code) override {
        calls.push_back("arm " + std::to_string(code) + " on " + Current());
        return true;
    }
    // Gives "-" when no operand is current, so that a call made without one shows up as a mismatch
    // in the recorded text.
    std::string Current() const { return operands.CurrentOperand() ? std::to_string(operands.CurrentOperand()->Id()) : "-"; }

    OZO_OpMangr manager;
    OZO_OpdMangr operands;
    OZO_ViewEditMode mode = OZO_ViewEditMode::None;
    bool pending = false;
    int cursor = 0;
    int invalidated = 0;
    OZO_Rect newCell;
    // What the fake deletions and the fake revert report. The table sets both from the row's
    // `failing` flag.
    bool deleteResult = true;
    bool revertResult = true;
    // One list for all recorded calls, so comparing it checks their order as well: the deletion
    // first, then the report of its result.
    std::vector<std::string> calls;
};

// An executed operation as the store holds it.
void Executed(OZO_OpMangr& manager, int code, std::vector<int> sources, std::vector<int> destinations) {
    // The codes used here match the fixture's chain: 1 opens, 2 saves, 5 inverts and 11 adds.
    OZO_Oper* op = CreateOperation(code);
    // Framed where the fixture's operands lie, so that the store can describe its icons.
    for (int id : sources) op->sourceFrames.push_back(Cell(id - 1, 0));
    for (int id : destinations) op->destinationFrames.push_back(Cell(id - 1, 0));
    // The ids are moved out only now because both loops above still read them to place the frames.
    op->sourceIds = std::move(sources);
    op->destinationIds = std::move(destinations);
    manager.AddToExecutedStore(op);
}

// Neither marker can be mistaken for an operand, since the fixture's ids run from 1 to 5.
constexpr int kNoClick = 0;
constexpr int kEmptyCell = -1;

using VM = OZO_ViewEditMode;
using EK = OZO_EditKind;

// One row of the table. Rows are filled by position, so a new field belongs at the end or all rows
// must change. The defaults of the expected part mean "nothing happened", which lets a row stop
// after the last field that matters to it.
struct Case {
    const char* what;
    VM mode;
    int command;                     // 0: none
    int click;                       // operand id, kEmptyCell, or kNoClick
    // Handed out front to back. A row fails when an answer is left over, so list no more than the
    // boxes that need a particular button; a box beyond the list gets OK.
    std::vector<int> answers;        // the boxes' buttons, in order
    std::vector<int> marked;         // marked before the event
    bool pending = false;
    // Makes the deletions and the revert return false, which the machine must answer with a
    // message box.
    bool failing = false;            // the edit reports failure
    // Expected:
    VM mode2 = VM::None;
    int cursor = 0;                  // 0: unchanged
    std::set<int> marks = {};
    // The edit kind is held twice, by the operation manager and as the operand manager's placement
    // mode. A row states both, so a change that updates one and forgets the other is caught.
    EK managerMode = EK::None;
    EK placement = EK::None;
    std::vector<std::string> calls = {};
    std::vector<std::string> boxes = {};
    // The id of the operand whose input is being replaced; -1 when none is chosen.
    int replaceTarget = -1;
};

// Drives the real edit-mode machine against the fake target. The question hook stands in for the
// message boxes: it stores their texts in `boxes` and takes the buttons from `answers`, so a test
// fills `answers` before the event and compares `boxes` after it.
class EditModesTable : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // Operands 1 to 5 in a row; [open -> 1; invert 1 -> 2; add 1, 2 -> 3; invert 3 -> 4; save 4;
        // invert 4 -> 5].
        for (int id = 1; id <= 5; ++id) {
            // Operand n lies in column n - 1 of the top row, the same rule that Executed uses for
            // its frames. The two must agree for clicks and icons to meet the same operands.
            auto operand = std::make_unique<OZO_Operand>(Cell(id - 1, 0));
            operand->AssignId(id);
            target.operands.AddOperandForTesting(std::move(operand));
        }
        Executed(target.manager, 1, {}, {1});
        Executed(target.manager, 5, {1}, {2});
        // The add gives operand 3 two sources, so 3, 4 and 5 all depend on operand 2 (2 -> 3 -> 4
        // -> 5). The marks {3, 4, 5} expected in the table come from here.
        Executed(target.manager, 11, {1, 2}, {3});
        Executed(target.manager, 5, {3}, {4});
        // A save has a source and no destination. It makes operand 4 the one saved operand, for
        // which the delete mode asks its extra question.
        Executed(target.manager, 2, {4}, {});
        Executed(target.manager, 5, {4}, {5});
        SetQuestionHook([this](const OZO_Question& q) {
            boxes.push_back(q.text);
            OZO_Answer a;
            // OK is the answer once the queue is empty, so purely informing boxes need no entry:
            // "delete chain fails" shows two boxes but lists just the Yes for the first.
            a.button = OZO_Answer::kIdOk;
            if (!answers.empty()) {
                a.button = answers.front();
                answers.pop_front();
            }
            return a;
        });
    }
    // The hook captures this fixture, so it must be taken out before the fixture is destroyed;
    // otherwise a question in a later test would call into a dead object.
    void TearDown() override { SetQuestionHook({}); }

    // The top left corner of the operand's frame, for example (240, 45) for operand 2. Clicking
    // there also checks that the corner belongs to the operand. The id must exist, as the lookup
    // result is used unchecked.
    QPoint CellOf(int id) {
        const OZO_Rect f = target.operands.Store().FindById(id)->Frame();
        return {f.left, f.top};
    }

    FakeTarget target;
    // Built from `target`, so it has to be declared after it: members are initialised in the order
    // of declaration.
    OZO_EditModes modes{target};
    std::deque<int> answers;
    std::vector<std::string> boxes;
};

// Runs the rows one after another on a single fixture. A row sends one event, a command or a
// click, and then compares the whole visible state, so an unexpected side effect fails the row as
// well as a missing one.
TEST_F(EditModesTable, ModeEventTable) {
    const int yes = OZO_Answer::kIdYes, no = OZO_Answer::kIdNo;
    // Asked before a chain goes. With No, the mode still ends, but neither a deletion nor
    // DeleteDone is called.
    const std::string chainQ = "Delete this operation and all operations depending on it!";
    // Asked first when the clicked operand has a save operation, here operand 4. Yes deletes just
    // the save; No leads on to the chain question, which is why that row needs two answers.
    const std::string saveQ = "Delete Save operation only?";
    // Command rows enter a mode and set its cursor, except the revert, which acts at once and sets
    // none. Click rows that complete return to no mode with cursor 0x7F00. Rows whose click is not
    // taken, such as one on an empty cell, on a marked operand or during a pending operation,
    // expect the old mode and cursor 0. Replacing needs two clicks: the first chooses operand 3
    // and marks it with its dependents, the second picks an unmarked operand as the new input and
    // keeps the mode while the add is armed.
    const Case cases[] = {
        {"delete chain", VM::None, 33016, kNoClick, {}, {}, false, false, VM::DeleteChain, 425},
        {"add operation", VM::None, 33017, kNoClick, {}, {}, false, false, VM::AddOperation, 424},
        {"insert input before", VM::None, 33024, kNoClick, {}, {}, false, false, VM::InsertInputBefore, 444},
        {"insert after", VM::None, 33021, kNoClick, {}, {}, false, false, VM::InsertAfter, 426},
        {"insert project", VM::None, 33025, kNoClick, {}, {}, false, false, VM::InsertProject, 426},
        {"replace from no mode", VM::None, 33023, kNoClick, {}, {}, false, false, VM::PickReplaceTarget, 427},
        {"replace from any mode", VM::InsertAfter, 33023, kNoClick, {}, {}, false, false, VM::PickReplaceTarget, 427},
        {"revert", VM::None, 33018, kNoClick, {}, {}, false, false, VM::Revert, 0, {}, EK::None, EK::None, {"revert"}},
        {"revert without a copy", VM::None, 33018, kNoClick, {}, {}, false, true, VM::None, 0, {}, EK::None, EK::None,
         {"revert"},
         {"Cannot restore last modified operation chain. The backup store is missing"}},
        {"delete chain, yes", VM::DeleteChain, 0, 3, {yes}, {}, false, false, VM::None, 0x7F00, {}, EK::None, EK::None,
         {"delete chain 3", "modified"}, {chainQ}},
        {"delete chain, no", VM::DeleteChain, 0, 3, {no}, {}, false, false, VM::None, 0x7F00, {}, EK::None, EK::None,
         {}, {chainQ}},
        {"delete chain fails", VM::DeleteChain, 0, 3, {yes}, {}, false, true, VM::None, 0x7F00, {}, EK::None, EK::None,
         {"delete chain 3", "not modified"}, {chainQ, "No operation was deleted"}},
        {"saved operand, save only", VM::DeleteChain, 0, 4, {yes}, {}, false, false, VM::None, 0x7F00, {}, EK::None,
         EK::None,
         {"delete save 4", "modified"}, {saveQ}},
        {"saved operand, save fails", VM::DeleteChain, 0, 4, {yes}, {}, false, true, VM::None, 0x7F00, {}, EK::None,
         EK::None,
         {"delete save 4", "not modified"}, {saveQ, "Error deleting save operation"}},
        {"saved operand, then chain", VM::DeleteChain, 0, 4, {no, yes}, {}, false, false, VM::None, 0x7F00, {},
         EK::None, EK::None,
         {"delete chain 4", "modified"}, {saveQ, chainQ}},
        {"click off any operand keeps the mode", VM::DeleteChain, 0, kEmptyCell, {}, {}, false, false, VM::DeleteChain,
         0},
        {"click on a marked operand keeps the mode", VM::DeleteChain, 0, 3, {}, {3}, false, false, VM::DeleteChain, 0,
         {3}},
        {"add operation shows the menu", VM::AddOperation, 0, 2, {}, {}, false, false, VM::None, 0x7F00, {}, EK::None,
         EK::None, {"menu 2"}},
        {"insert before", VM::InsertInputBefore, 0, 2, {}, {}, false, false, VM::None, 0x7F00, {},
         EK::InsertInputBefore, EK::InsertInputBefore, {"menu 2"}},
        {"insert after marks later operands", VM::InsertAfter, 0, 2, {}, {}, false, false, VM::None, 0x7F00, {3, 4, 5},
         EK::InsertAfter, EK::InsertAfter, {"menu 2"}},
        {"insert project", VM::InsertProject, 0, 2, {}, {}, false, false, VM::None, 0x7F00, {}, EK::None, EK::None,
         {"insert project 2"}},
        {"replace step 1", VM::PickReplaceTarget, 0, 3, {}, {}, false, false, VM::PickReplaceSource, 433, {3, 4, 5},
         EK::None, EK::None, {}, {}, 3},
        {"replace step 2 arms the add", VM::PickReplaceSource, 0, 2, {}, {3, 4, 5}, false, false, VM::PickReplaceSource,
         0, {3, 4, 5}, EK::ReplaceInputs, EK::ReplaceInputs,
         {"arm 11 on 2"}, {}, 3},
        {"replace step 2 on a marked operand", VM::PickReplaceSource, 0, 4, {}, {3, 4, 5}, false, false,
         VM::PickReplaceSource, 0, {3, 4, 5}, EK::None, EK::None, {}, {}, 3},
        {"no mode ignores clicks", VM::None, 0, 2, {}, {}, false, false, VM::None, 0},
        {"a pending operation takes the click", VM::AddOperation, 0, 2, {}, {}, true, false, VM::AddOperation, 0},
        {"the revert mode has no click", VM::Revert, 0, 2, {}, {}, false, false, VM::Revert, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target.mode = c.mode;
        target.pending = c.pending;
        target.cursor = 0;
        target.calls.clear();
        target.deleteResult = target.revertResult = !c.failing;
        // Clears the edit that the row before has left. "replace step 2 on a marked operand"
        // depends on it: it expects no edit kind straight after a row that ended with
        // ReplaceInputs.
        target.manager.BeginEdit(OZO_EditKind::None);
        // Rows that start in PickReplaceSource skip the first click, so the target it would have
        // chosen, operand 3, is set here by hand. Their `marked` lists supply the marks of that
        // click.
        target.manager.ChooseReplaceTarget(c.mode == VM::PickReplaceSource ? 3 : -1);
        // Sets the mark of all operands, to false as well as to true, so that none survives from
        // the previous row.
        for (const auto& o : target.operands.Store().Operands())
            o->Mark(std::find(c.marked.begin(), c.marked.end(), o->Id()) != c.marked.end());
        answers.assign(c.answers.begin(), c.answers.end());
        boxes.clear();
        if (c.command) modes.OnCommand(c.command);
        // The point is (420, 315), the corner of the third column and third row in a grid with
        // steps of 180 and 135. The operands all lie in the top row, so nothing is hit.
        if (c.click == kEmptyCell) modes.OnClick(QPoint(60 + 180 * 2, 45 + 135 * 2), QSize(120, 90));
        else if (c.click != kNoClick) modes.OnClick(CellOf(c.click), QSize(120, 90));
        EXPECT_EQ(target.mode, c.mode2);
        EXPECT_EQ(target.cursor, c.cursor);
        // Collected into a set, so the comparison does not depend on the order of the operands in
        // the store.
        std::set<int> marks;
        for (const auto& o : target.operands.Store().Operands())
            if (o->Marked()) marks.insert(o->Id());
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(target.manager.Editing().EditMode(), c.managerMode);
        EXPECT_EQ(target.operands.PlacementMode(), c.placement);
        EXPECT_EQ(target.calls, c.calls);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(target.manager.Editing().ReplaceTargetId(), c.replaceTarget);
        // An answer left over means that a question the row counted on was never asked.
        EXPECT_TRUE(answers.empty());
    }
}

TEST_F(EditModesTable, InsertBeforeSetsTheNewOperandCellOnTheClickedFrame) {
    target.mode = VM::InsertInputBefore;
    modes.OnClick(CellOf(2), QSize(120, 90));
    // Operand 2 lies one column to the right: left 60 + 180 = 240, top 45, and with a cell of 120
    // x 90 the right edge is 360 and the bottom 135.
    EXPECT_EQ(target.newCell, (OZO_Rect{240, 45, 360, 135}));
}

TEST_F(EditModesTable, CommandsAndClicksWaitForARunningOperation) {
    // Keeps an operation of this manager running while the events below arrive. They must be
    // dropped without a mode change, a question or a call.
    ozotest::HeldStep running(target.manager);
    ASSERT_EQ(running.Started(), 0);
    modes.OnCommand(33016);
    EXPECT_EQ(target.mode, VM::None);
    // Set directly, because the command that would enter this mode has just been shown to be
    // refused.
    target.mode = VM::DeleteChain;
    modes.OnClick(CellOf(3), QSize(120, 90));
    EXPECT_EQ(target.mode, VM::DeleteChain);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(target.calls.empty());
    // An interrupted operation no longer holds the edits back.
    target.manager.InterruptRun();
    // No is enough to show that the click came through: the question is answered and the mode
    // ends, with nothing to delete.
    answers = {OZO_Answer::kIdNo};
    modes.OnClick(CellOf(3), QSize(120, 90));
    EXPECT_EQ(target.mode, VM::None);
}

// Revert without the log's copy reverts nothing: an operand copy left by an earlier edit stays unused.
TEST(RevertExtendedEdit, WithoutTheLogsCopyKeepsTheOperandRecords) {
    // Declared before the manager, which is given its address, so that the log outlives the
    // manager.
    OZO_ProjLogMng logs;
    OZO_OpMangr manager;
    manager.SetLogManager(&logs);
    // An earlier edit's copy of the operand records, beside an empty copy of the log.
    logs.TakeOperandRecords({"<Opd>", "<OpdId>7</OpdId>", "</Opd>"});
    // No operation lines have been taken yet, so the kept copy of the log is empty while operand 7
    // is on record. This is the mismatch the test is about.
    logs.KeepRevertCopy();
    logs.TakeOperationLines({"<Op>", "<OpCode>21</OpCode>", "</Op>"});
    logs.TakeOperandRecords({"<Opd>", "<OpdId>1</OpdId>", "</Opd>"});
    const TextLines operands = logs.OperandLog().Lines();
    // The revert must look at the log's copy before it touches the operands. If it restored them
    // first, operand 1 would have been replaced by 7 when it reports failure.
    EXPECT_FALSE(manager.RevertExtendedEdit());
    EXPECT_EQ(logs.OperandLog().Lines(), operands);
    // A refused revert must not start running the project again either.
    EXPECT_FALSE(manager.Execution().Replaying());
}

// The insert-project dialog.
TEST(InsertProjectDialog, ListsNonEmptyTitlesSortedAndShowsPathsOfEqualTitles) {
    TestApplication();
    const std::vector<ProjectChoice> projects = {
        {"beta", "/p/beta.ozj"}, {"", "/p/untitled.ozj"}, {"alpha", "/p/one/alpha.ozj"}, {"alpha", "/p/two/alpha.ozj"}};
    // Rows are sorted and leave out empty titles, so a row number is not an index into `projects`.
    // ChosenProject has to translate it back.
    OZO_DlgSelInsProj dialog(projects);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Select the project for insertion into the current project");
    std::vector<std::string> rows;
    for (int i = 0; i < dialog.List()->count(); ++i) rows.push_back(dialog.List()->item(i)->text().toStdString());
    // The path is added just where titles are equal; "beta" is unique and stands alone.
    EXPECT_EQ(rows, (std::vector<std::string>{"alpha  (/p/one/alpha.ozj)", "alpha  (/p/two/alpha.ozj)", "beta"}));
    // OK without a selection chooses nothing.
    dialog.accept();
    EXPECT_EQ(dialog.ChosenProject(), -1);
    EXPECT_TRUE(dialog.ChosenTitle().isEmpty());
    // The second "alpha" is the fourth project, whatever its title shares.
    OZO_DlgSelInsProj again(projects);
    again.List()->setCurrentRow(1);
    again.accept();
    // Row 1 is the second "alpha", at index 3 of `projects`. The untitled project has no row but
    // still counts in the index.
    EXPECT_EQ(again.ChosenProject(), 3);
    EXPECT_EQ(again.ChosenTitle().toStdString(), "alpha");
}

TEST(InsertProjectDialog, NoOtherProjectGivesAnEmptyList) {
    TestApplication();
    OZO_DlgSelInsProj dialog({});
    EXPECT_EQ(dialog.List()->count(), 0);
    // Accepting with nothing to select must be harmless and give -1, not index 0.
    dialog.accept();
    EXPECT_EQ(dialog.ChosenProject(), -1);
}

// The replace-operands dialog, answered through the question hook.
class ReplaceDialog : public ::testing::Test {
protected:
    // Records what each question asked for and answers from the queue. Unlike in the edit-mode
    // fixture, an empty queue gives a default answer, which the dialog takes as Cancel.
    void SetUp() override {
        TestApplication();
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q.kind);
            extensions.push_back(q.defaultExtension);
            if (q.kind == OZO_Question::Value) startValues.push_back(q.valueGiven ? q.value.ToText(7) : "<none>");
            OZO_Answer a;
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            }
            return a;
        });
        // Image 3 already has a replacement when the dialog opens and image 1 has none, so both
        // kinds of row are present from the start.
        oldFiles = {{1, "/in/a.tif"}, {3, "/in/b.tif"}};
        newFiles = {{3, "/in/c.tif"}};
        oldValues = {{2, PixelValue::Real(7)}, {4, PixelValue::Real(std::nan(""))}};
    }
    void TearDown() override { SetQuestionHook({}); }

    // Queues the answer to the next question, so it must be called before the double click that
    // opens it.
    void ChooseFile(const std::string& path) {
        OZO_Answer a;
        a.button = OZO_Answer::kIdOk;
        a.path = path;
        answers.push_back(a);
    }
    void ChooseValue(const PixelValue& v) {
        OZO_Answer a;
        a.button = OZO_Answer::kIdOk;
        a.value = v;
        answers.push_back(a);
    }
    // The row must exist: the item is used without a check.
    static std::string Text(QTreeWidget* list, int row, int column) {
        return list->topLevelItem(row)->text(column).toStdString();
    }

    // The dialog works on the new lists directly: the tests see their records change after a
    // double click, without accepting the dialog. The lists must therefore outlive it.
    std::vector<InputFileInfo> oldFiles, newFiles;
    std::vector<InputValInfo> oldValues, newValues;
    std::deque<OZO_Answer> answers;
    std::vector<OZO_Question::Kind> asked;
    std::vector<std::string> extensions;
    std::vector<std::string> startValues;  // what each value dialog started from
};

TEST_F(ReplaceDialog, RowsShowTheChosenReplacementWithTheRedMark) {
    OZO_DlgSlctRplc dialog(oldFiles, newFiles, oldValues, newValues);
    QTreeWidget* images = dialog.ImageList();
    ASSERT_EQ(images->topLevelItemCount(), 2);
    EXPECT_EQ(images->headerItem()->text(0).toStdString(), "New image");
    EXPECT_EQ(images->headerItem()->text(1).toStdString(), "#");
    EXPECT_EQ(images->headerItem()->text(2).toStdString(), "Old image");
    EXPECT_EQ(Text(images, 0, 0), "/in/a.tif");
    EXPECT_EQ(Text(images, 0, 1), "1");
    EXPECT_EQ(Text(images, 0, 2), "/in/a.tif");
    EXPECT_EQ(OZO_DlgSlctRplc::RowMark(images, 0), 0);
    // Rows follow the old list and replacements are matched by id, not by position: the first and
    // sole entry of `newFiles` has id 3 and appears in the second row.
    EXPECT_EQ(Text(images, 1, 0), "/in/c.tif");
    EXPECT_EQ(Text(images, 1, 2), "/in/b.tif");
    EXPECT_EQ(OZO_DlgSlctRplc::RowMark(images, 1), 1);
    QTreeWidget* values = dialog.ValueList();
    EXPECT_EQ(values->headerItem()->text(0).toStdString(), "New value");
    EXPECT_EQ(Text(values, 0, 0), "7");
    EXPECT_EQ(OZO_DlgSlctRplc::RowMark(values, 0), 0);
    // A NaN is never the same as itself: the row shows the red mark.
    EXPECT_EQ(OZO_DlgSlctRplc::RowMark(values, 1), 1);
}

// No title or text is cut: every column is as wide as its title and its longest text (the mark
// before the first column's), and the list is wide enough for all its columns.
TEST_F(ReplaceDialog, ColumnsHoldTheirTitlesAndTexts) {
    // Long entries in both lists make the texts, not the titles, decide the column widths; with
    // short ones the check below would prove little.
    oldValues.push_back({9, PixelValue::Real(-1.2345678e+300)});
    oldFiles.push_back({12, "/a/folder/with/a/longer/name/image.tif"});
    OZO_DlgSlctRplc dialog(oldFiles, newFiles, oldValues, newValues);
    dialog.show();
    for (QTreeWidget* list : {dialog.ImageList(), dialog.ValueList()}) {
        const QFontMetrics header(list->header()->font());
        const QFontMetrics cells(list->font());
        int columns = 0;
        for (int c = 0; c < 3; ++c) {
            const QString title = list->headerItem()->text(c);
            SCOPED_TRACE(title.toStdString());
            EXPECT_GT(list->columnWidth(c), header.horizontalAdvance(title) + 6);
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QString text = list->topLevelItem(row)->text(c);
                // The mark is drawn as an icon in the first column, so its width has to be added
                // to the text there.
                const int icon = c == 0 ? list->iconSize().width() : 0;
                EXPECT_GT(list->columnWidth(c), cells.horizontalAdvance(text) + icon + 6) << text.toStdString();
            }
            columns += list->columnWidth(c);
        }
        // The columns must fit into the visible part together; otherwise the last one would be cut
        // although each is wide enough by itself.
        EXPECT_GE(list->viewport()->width(), columns);
    }
    // A longer choice widens its column again.
    ChooseFile("/another/and/a/yet/longer/folder/name/of/an/image.tif");
    QTreeWidget* images = dialog.ImageList();
    const QRect row = images->visualItemRect(images->topLevelItem(0));
    // Sent as a real mouse event, so the path from the list's viewport to the dialog's handler is
    // covered too.
    QTest::mouseDClick(images->viewport(), Qt::LeftButton, {}, row.center());
    const QString chosen = images->topLevelItem(0)->text(0);
    // Without this check, a choice that never arrived would leave the short old path in the row
    // and the width test would pass for nothing.
    ASSERT_TRUE(chosen.startsWith("/another"));
    EXPECT_GT(images->columnWidth(0), QFontMetrics(images->font()).horizontalAdvance(chosen) + images->iconSize().width());
}

TEST_F(ReplaceDialog, ChoicesKeepOneRecordPerIdAndTheOldPathRemovesIt) {
    OZO_DlgSlctRplc dialog(oldFiles, newFiles, oldValues, newValues);
    QTreeWidget* images = dialog.ImageList();
    // Unlike the edit-mode table, these steps build on one another: `records` is the complete
    // content of `newFiles` after the step, so the order of the steps matters.
    struct Step {
        const char* what;
        int row;
        const char* chosen;  // null: Cancel
        std::vector<std::pair<int, std::string>> records;
        const char* shown;
        int mark;
    };
    // New records go to the end. That is why id 3 comes first until its old path removes it, and
    // follows id 1 after "/in/B.tif" is chosen. That path differs from the old one just in case,
    // which still counts as a replacement.
    const Step steps[] = {
        {"first choice", 0, "/in/x.tif", {{3, "/in/c.tif"}, {1, "/in/x.tif"}}, "/in/x.tif", 1},
        {"second choice replaces the first", 0, "/in/y.tif", {{3, "/in/c.tif"}, {1, "/in/y.tif"}}, "/in/y.tif", 1},
        {"cancel changes nothing", 0, nullptr, {{3, "/in/c.tif"}, {1, "/in/y.tif"}}, "/in/y.tif", 1},
        {"the old path removes the record", 1, "/in/b.tif", {{1, "/in/y.tif"}}, "/in/b.tif", 0},
        {"paths differ byte for byte", 1, "/in/B.tif", {{1, "/in/y.tif"}, {3, "/in/B.tif"}}, "/in/B.tif", 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.chosen) ChooseFile(s.chosen);
        else answers.push_back(OZO_Answer{});
        dialog.OnImageDoubleClick(s.row);
        std::vector<std::pair<int, std::string>> records;
        for (const InputFileInfo& f : newFiles) records.emplace_back(f.id, f.path);
        EXPECT_EQ(records, s.records);
        EXPECT_EQ(Text(images, s.row, 0), s.shown);
        // The old path stays in its column whatever is chosen, so the user can still see what is
        // being replaced.
        EXPECT_EQ(Text(images, s.row, 2), oldFiles[size_t(s.row)].path);
        EXPECT_EQ(OZO_DlgSlctRplc::RowMark(images, s.row), s.mark);
    }
    EXPECT_EQ(extensions.front(), "*.bmp;*.tif;*.jpg;*.txt");
}

TEST_F(ReplaceDialog, ValuesAreTheSameByKindAndComponents) {
    OZO_DlgSlctRplc dialog(oldFiles, newFiles, oldValues, newValues);
    QTreeWidget* values = dialog.ValueList();
    ChooseValue(PixelValue::Complex(7, 0));  // another kind: a replacement
    dialog.OnValueDoubleClick(0);
    ASSERT_EQ(newValues.size(), 1u);
    EXPECT_EQ(newValues[0].value.kind, OZOengine::VALUE_COMPLEX);
    EXPECT_EQ(OZO_DlgSlctRplc::RowMark(values, 0), 1);
    ChooseValue(PixelValue::Real(7));  // the old value again
    dialog.OnValueDoubleClick(0);
    // Choosing the old value removes the record instead of storing a replacement that changes
    // nothing.
    EXPECT_TRUE(newValues.empty());
    EXPECT_EQ(OZO_DlgSlctRplc::RowMark(values, 0), 0);
    EXPECT_EQ(Text(values, 0, 0), "7");
    // NaN for NaN still counts as a replacement, with one record.
    ChooseValue(PixelValue::Real(std::nan("")));
    dialog.OnValueDoubleClick(1);
    ChooseValue(PixelValue::Real(std::nan("")));
    dialog.OnValueDoubleClick(1);
    // The old NaN cannot be recognised as equal, so choosing NaN adds a record; the second choice
    // must find that record by its id 4 and overwrite it, or there would be two.
    ASSERT_EQ(newValues.size(), 1u);
    EXPECT_EQ(newValues[0].id, 4);
    EXPECT_EQ(OZO_DlgSlctRplc::RowMark(values, 1), 1);
    EXPECT_TRUE(OZO_DlgSlctRplc::SameValue(PixelValue::Rgb(1, 2, 3), PixelValue::Rgb(1, 2, 3)));
    // The components are equal and the kinds differ, which is enough to make the values different.
    EXPECT_FALSE(OZO_DlgSlctRplc::SameValue(PixelValue::Rgb(1, 2, 3), PixelValue::Triple(1, 2, 3)));
    EXPECT_FALSE(OZO_DlgSlctRplc::SameValue(PixelValue::Rgb(1, 2, 3), PixelValue::Rgb(1, 2, 4)));
    // Components a kind does not use are not compared; an unset value is never the same.
    EXPECT_TRUE(OZO_DlgSlctRplc::SameValue(PixelValue{1, 5, 0, OZOengine::VALUE_REAL}, PixelValue::Real(1)));
    EXPECT_FALSE(OZO_DlgSlctRplc::SameValue(PixelValue{}, PixelValue{}));
}

// The value dialog starts from the value its row shows: the old one, else the replacement chosen.
TEST_F(ReplaceDialog, TheValueDialogStartsFromTheRowsValue) {
    // Replaces the fixture's lists before the dialog is built: value 2 has no replacement yet, and
    // value 4 has one.
    oldValues = {{2, PixelValue::Real(500)}, {4, PixelValue::Real(102.2222)}};
    newValues = {{4, PixelValue::Real(3)}};
    OZO_DlgSlctRplc dialog(oldFiles, newFiles, oldValues, newValues);
    // One Cancel is queued for two double clicks; the second finds the queue empty and gets the
    // same default answer.
    answers.push_back(OZO_Answer{});  // Cancel
    dialog.OnValueDoubleClick(0);
    dialog.OnValueDoubleClick(1);
    ChooseValue(PixelValue::Real(12.5));
    dialog.OnValueDoubleClick(0);
    dialog.OnValueDoubleClick(0);
    // The third question still starts from 500, as the Cancel changed nothing. It is answered with
    // 12.5, so the fourth, on the same row, starts from there.
    EXPECT_EQ(startValues, (std::vector<std::string>{"500", "3", "500", "12.5"}));
}

TEST_F(ReplaceDialog, DoubleClickOnNoRowOpensNothing) {
    OZO_DlgSlctRplc dialog(oldFiles, newFiles, oldValues, newValues);
    // A fixed size tall enough to leave free space below the two rows, which the click needs.
    dialog.resize(560, 420);
    dialog.show();
    // The row positions and viewport sizes used below are dependable only once the window is on
    // the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* images = dialog.ImageList();
    // Below the last row.
    const QPoint empty(20, images->viewport()->height() - 5);
    // Makes sure that the point really hits no row; otherwise the test would say nothing about
    // empty space.
    ASSERT_EQ(images->itemAt(empty), nullptr);
    QTest::mouseDClick(images->viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseDClick(dialog.ValueList()->viewport(), Qt::LeftButton, {}, QPoint(20, dialog.ValueList()->viewport()->height() - 5));
    EXPECT_TRUE(asked.empty());
    // On the first row: the file question, whose choice the row takes.
    ChooseFile("/in/z.tif");
    const QPoint first = images->visualItemRect(images->topLevelItem(0)).center();
    QTest::mouseDClick(images->viewport(), Qt::LeftButton, {}, first);
    // Exactly one question, so a double click does not open the dialog twice.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], OZO_Question::OpenFile);
    EXPECT_EQ(Text(images, 0, 0), "/in/z.tif");
    EXPECT_EQ(images->currentItem(), images->topLevelItem(0));
}

}  // namespace
}  // namespace ozotest
