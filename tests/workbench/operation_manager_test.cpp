// The operation manager on the GUI thread alone: arming and picking, the error box, the undo records
// and the failures a step meets before any worker starts.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "tests/workbench/run_fakes.h"

namespace {

using namespace ozotest;
using namespace OZOengine::status_codes;

std::string Message(int code) { return OZOengine::OZO_EReport::GetMessageText(code); }

// A project of value operands 1..n in row 0, column k - 1, each made by a logged block already run;
// the view's messages go to a recorder instead of the run loop.
struct Picking : Project {
    explicit Picking(int n) {
        view.target = &posted;
        for (int id = 1; id <= n; ++id) {
            AppendValueBlock(logs, id, Cell(id - 1, 0));
            operands.BeginTransaction();
            auto value = std::make_unique<OZO_ValDoc>(id, OZOengine::PixelValue::Real(id), Cell(id - 1, 0));
            value->SetOwnerId(id);
            operands.RegisterOperand(std::move(value));
        }
        logs.MoveCurrentLine(int(logs.OperationLog().Lines().size()) - 1);
    }
    void Select(int id) { operands.SetCurrentOperand(operands.Store().FindById(id)); }
    // The run steps posted to the view.
    size_t RunSteps() {
        QCoreApplication::processEvents();
        size_t n = 0;
        for (const Received& r : posted.received) n += r.message == ozo::UM_RUN_STEP;
        return n;
    }
    // The blocks appended after the first `from` lines.
    std::vector<TextLines> BlocksAfter(size_t from) {
        std::vector<TextLines> blocks;
        const TextLines& lines = logs.OperationLog().Lines();
        for (size_t i = from; i < lines.size(); ++i) {
            if (lines[i] == "<Op>") blocks.emplace_back();
            else if (lines[i] != "</Op>" && !blocks.empty()) blocks.back().push_back(lines[i]);
        }
        return blocks;
    }
    Recorder posted;
};

class OperationManagerTest : public testing::Test {
protected:
    void SetUp() override { OZOengine::OZO_EReport::PopulateMessages(); }
};

TEST_F(OperationManagerTest, OneSourceOperationIsLoggedAtOnce) {
    Picking p(3);
    const size_t lines = p.Log().Lines().size();
    const int line = p.CurrentLine();
    p.Select(3);
    EXPECT_FALSE(p.manager.ArmOperation(5));
    const std::vector<TextLines> blocks = p.BlocksAfter(lines);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(GetElementText(blocks[0], "OpCode"), "5");
    EXPECT_EQ(GetElementText(blocks[0], "OpdIdSrc1"), "3");
    EXPECT_EQ(GetElementText(blocks[0], "OpdIdDest1"), "4");
    ASSERT_EQ(p.Records(), 1u);
    EXPECT_EQ(p.manager.Editing().Transactions()[0]->line, line);
    EXPECT_EQ(p.manager.Editing().Transactions()[0]->number, 1);
    EXPECT_EQ(p.RunSteps(), 1u);
    EXPECT_EQ(p.manager.Picking().Pending(), nullptr);
    EXPECT_FALSE(p.manager.Picking().WaitingForSources());
    // Nothing is executed by arming.
    EXPECT_EQ(p.CurrentLine(), line);
    EXPECT_FALSE(p.HasOperand(4));
}

TEST_F(OperationManagerTest, PickingResultsAndCursors) {
    struct Case {
        const char* name;
        int code;
        std::vector<int> picks;        // operands double-clicked after arming on operand 3
        std::vector<int> results;      // PickOperand's answers
        std::vector<int> cursors;      // the cursors shown, in order
        size_t blocks;                 // blocks appended
    };
    const Case cases[] = {
        {"two sources", 11, {3}, {-1}, {104, 0x7F00, 0x7F00}, 1},
        {"three sources", 62, {3, 3}, {1, -1}, {248, 249, 0x7F00, 0x7F00}, 1},
        {"nothing armed", 0, {2}, {0}, {0x7F00}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picking p(3);
        const size_t lines = p.Log().Lines().size();
        p.Select(3);
        if (c.code) { EXPECT_TRUE(p.manager.ArmOperation(c.code)); }
        for (size_t i = 0; i < c.picks.size(); ++i) {
            p.Select(c.picks[i]);
            EXPECT_EQ(p.manager.PickOperand(), c.results[i]) << i;
        }
        EXPECT_EQ(p.view.cursors, c.cursors);
        EXPECT_EQ(p.BlocksAfter(lines).size(), c.blocks);
        EXPECT_EQ(p.Records(), c.blocks);
        EXPECT_EQ(p.RunSteps(), c.blocks);
        // Once logged, another double-click picks nothing.
        p.Select(1);
        EXPECT_EQ(p.manager.PickOperand(), 0);
    }
}

TEST_F(OperationManagerTest, ArmingWithoutACurrentOperandArmsNothing) {
    Picking p(2);
    EXPECT_FALSE(p.manager.ArmOperation(11));
    EXPECT_EQ(p.manager.Picking().Pending(), nullptr);
    EXPECT_EQ(p.manager.PickOperand(), -1);
    p.Select(1);
    EXPECT_EQ(p.manager.PickOperand(), 0);
    EXPECT_EQ(p.Records(), 0u);
}

// Every command that ends an edit ends its placement with it, also while an earlier edit's re-run
// is pending: a placement left behind would give the next operation the edit's destination ids.
TEST_F(OperationManagerTest, EndingAnEditEndsItsPlacement) {
    struct Case {
        const char* name;
        bool rerunPending;
        void (OZO_OpMangr::*end)();
    };
    const Case cases[] = {
        {"Esc", false, &OZO_OpMangr::CancelEditMode},
        {"Esc, a re-run pending", true, &OZO_OpMangr::CancelEditMode},
        {"Esc while picking", false, &OZO_OpMangr::CancelPicking},
        {"Esc while picking, a re-run pending", true, &OZO_OpMangr::CancelPicking},
        {"end of the log", true, &OZO_OpMangr::EndEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picking p(3);
        if (c.rerunPending) p.manager.RebuildAfterEdit(0, p.logs.OperationLog().Lines(), p.logs.OperandLog().Lines());
        p.Select(2);
        p.manager.BeginEdit(OZO_EditKind::InsertAfter);
        ASSERT_TRUE(p.manager.ArmOperation(11));
        ASSERT_EQ(p.operands.PlacementMode(), OZO_EditKind::InsertAfter);
        (p.manager.*c.end)();
        EXPECT_EQ(p.manager.Editing().EditMode(), OZO_EditKind::None);
        EXPECT_EQ(p.operands.PlacementMode(), OZO_EditKind::None);
    }
}

TEST_F(OperationManagerTest, InsertAfterEditRefusesALaterOperand) {
    Picking p(4);
    p.Select(2);
    ASSERT_TRUE(p.manager.ArmOperation(11));
    p.manager.BeginEdit(OZO_EditKind::InsertAfter);
    p.operands.Store().FindById(3)->Mark(true);
    p.Select(3);
    EXPECT_EQ(p.manager.PickOperand(), -2);
    EXPECT_EQ(p.manager.Editing().EditMode(), OZO_EditKind::None);
    EXPECT_EQ(p.operands.PlacementMode(), OZO_EditKind::None);
    EXPECT_FALSE(p.operands.Store().FindById(3)->Marked());
    // The armed operation still waits, now in normal mode.
    EXPECT_TRUE(p.manager.Picking().WaitingForSources());
    EXPECT_NE(p.manager.Picking().Pending(), nullptr);
    p.Select(1);
    EXPECT_EQ(p.manager.PickOperand(), -1);
}

TEST_F(OperationManagerTest, SourceLeftOfTheColumnIsCopiedUnderOneRecord) {
    Picking p(5);
    const size_t lines = p.Log().Lines().size();
    p.Select(4);
    ASSERT_TRUE(p.manager.ArmOperation(11));
    p.Select(2);
    EXPECT_EQ(p.manager.PickOperand(), -1);
    const std::vector<TextLines> blocks = p.BlocksAfter(lines);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(GetElementText(blocks[0], "OpCode"), "4");
    EXPECT_EQ(GetElementText(blocks[0], "OpdIdSrc1"), "2");
    EXPECT_EQ(GetElementText(blocks[0], "OpdIdDest1"), "6");
    EXPECT_EQ(GetElementText(blocks[0], "OpdLeftDest1"), std::to_string(Cell(3, 0).left));
    EXPECT_EQ(GetElementText(blocks[1], "OpdIdSrc1"), "4");
    EXPECT_EQ(GetElementText(blocks[1], "OpdIdSrc2"), "6");
    EXPECT_EQ(GetElementText(blocks[1], "OpdIdDest1"), "7");
    EXPECT_EQ(p.Records(), 1u);
    EXPECT_EQ(p.RunSteps(), 1u);
}

TEST_F(OperationManagerTest, NewOperationDropsUndoneSteps) {
    Picking p(3);
    const size_t lines = p.Log().Lines().size();
    p.Select(3);
    p.manager.ArmOperation(5);
    EXPECT_EQ(p.manager.UndoLastTransaction(), 0);
    // The undone block stays in the log until something new is applied.
    EXPECT_EQ(p.BlocksAfter(lines).size(), 1u);
    p.Select(2);
    p.manager.ArmOperation(6);
    const std::vector<TextLines> blocks = p.BlocksAfter(lines);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(GetElementText(blocks[0], "OpCode"), "6");
}

TEST_F(OperationManagerTest, UndoWithoutRecordAnswersTenAndForgetsTheBaseName) {
    Picking p(1);
    ASSERT_TRUE(p.logs.AdoptBaseName("/data/cells"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.manager.UndoLastTransaction(), ST_UNDO_ON_EMPTY_PROJECT);
        EXPECT_EQ(p.Log().GetBaseName(), "");
        EXPECT_TRUE(p.HasOperand(1));
    }
}

// The error box names a step by the operand drawn for it: a copy made for the step as "copy=original"
// (through a copy of a copy, and ending on a hand-edited circle of copies), else the first source
// that exists, else nothing; an input by the operand it makes.
TEST_F(OperationManagerTest, TheErrorBoxNamesTheOperandAsDrawn) {
    Picking p(2);
    TextLines log = p.Log().Lines();
    auto block = [&log](int code, std::vector<int> sources, int made) {
        const int at = int(log.size());
        log.push_back("<Op>");
        log.push_back("<OpCode>" + std::to_string(code) + "</OpCode>");
        for (size_t i = 0; i < sources.size(); ++i)
            log.push_back("<OpdIdSrc" + std::to_string(i + 1) + ">" + std::to_string(sources[i]) + "</OpdIdSrc" +
                          std::to_string(i + 1) + ">");
        log.push_back("<OpdIdDest1>" + std::to_string(made) + "</OpdIdDest1>");
        log.push_back("</Op>");
        return at;
    };
    const int copy = operation_code::OZO_icopyOp;
    block(copy, {1}, 3);
    block(copy, {3}, 4);
    const int afterCopies = block(16, {2, 4}, 5);
    const int plain = block(16, {2, 1}, 6);
    const int missing = block(16, {9, 1}, 7);
    const int none = block(16, {9}, 8);
    const int input = block(21, {}, 10);
    block(copy, {12}, 11);
    block(copy, {11}, 12);
    const int circle = block(5, {12}, 13);
    p.Logs().TakeOperationLines(log);
    struct Case {
        int position;
        std::string text;
    };
    const Case cases[] = {{afterCopies, " on operand 4=1"}, {plain, " on operand 2"}, {missing, " on operand 1"},
                          {none, ""}, {input, " making operand 10"}, {circle, " on operand 12=11"}};
    for (const Case& c : cases) EXPECT_EQ(p.manager.StepOperandText(c.position), c.text) << c.position;
}

TEST_F(OperationManagerTest, ErrorBoxText) {
    struct Case {
        int code, line;
        bool replaying, saved;
        int answer;
        std::string text;
        int flags;
    };
    const std::string revert = " Do you want to revert to previous parameters?";
    const int ok = OZO_Question::kOk | OZO_Question::kExclamation;
    const int yesNo = OZO_Question::kYesNo | OZO_Question::kExclamation;
    const Case cases[] = {
        {1002, 14, false, false, 1, " Operation failed. The step is at line 19 of the project file. " + Message(1002), ok},
        {1002, -1, false, false, 1, " Operation failed. " + Message(1002), ok},
        {1002, 0, false, false, 1, " Operation failed. " + Message(1002), ok},
        {501, 8, true, true, 6, " Operation failed. The step is at line 13 of the project file. " + Message(501) + revert, yesNo},
        {501, 8, true, false, 1, " Operation failed. The step is at line 13 of the project file. " + Message(501), ok},
        {501, 8, false, true, 1, " Operation failed. The step is at line 13 of the project file. " + Message(501), ok},
        {3003, 8, false, false, 1,
         " Operation failed. The step is at line 13 of the project file. Error messaging subsytem failure. Unrecognisable error message!", ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Picking p(0);
        if (c.replaying) p.manager.BeginReplay();
        if (c.saved) KeepRevertCopyOf(p.logs, {"<Op>", "</Op>"});
        p.answer = c.answer;
        EXPECT_EQ(p.manager.ReportOperationError(c.code, c.line), c.answer);
        ASSERT_EQ(p.boxes.size(), 1u);
        EXPECT_EQ(p.boxes[0].text, c.text);
        EXPECT_EQ(p.boxes[0].caption, "Operation error");
        EXPECT_EQ(p.boxes[0].flags, c.flags);
    }
}

TEST_F(OperationManagerTest, StepFailuresBeforeAnyWorker) {
    struct Case {
        const char* name;
        std::function<void(TextLines&)> block;  // appended after value operand 1's block
        bool replaying;
        int result;
    };
    const Case cases[] = {
        {"no operation code", [](TextLines& log) { log.insert(log.end(), {"<Op>", "<OpdIdDest1>2</OpdIdDest1>", "</Op>"}); },
         false, ST_PROJECT_INVALID},
        {"no operation code, replaying",
         [](TextLines& log) { log.insert(log.end(), {"<Op>", "<OpdIdDest1>2</OpdIdDest1>", "</Op>"}); }, true,
         ST_PROJECT_INVALID},
        {"a code no class has", [](TextLines& log) { log.insert(log.end(), {"<Op>", "<OpCode>3</OpCode>", "</Op>"}); },
         false, ST_PROJECT_UNKNOWN_OPERATION},
        {"no block", [](TextLines&) {}, true, ST_PROJECT_INVALID},
        {"source id nobody has", [](TextLines& log) { AppendTestBlock(log, 7, Cell(0, 0), 2, Cell(1, 0)); }, false,
         ST_NO_SOURCE},
        {"source id nobody has, replaying",
         [](TextLines& log) { AppendTestBlock(log, 7, Cell(0, 0), 2, Cell(1, 0)); }, true, ST_NO_SOURCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picking p(1);
        EditLines(p.Logs(), c.block);
        if (c.replaying) p.manager.BeginReplay();
        if (!c.replaying) p.manager.PushTransaction();
        const int line = p.CurrentLine();
        EXPECT_EQ(p.manager.ExecuteNextStep(), c.result);
        EXPECT_FALSE(p.manager.IsWorkerRunning());
        EXPECT_EQ(p.manager.Picking().Pending(), nullptr);
        EXPECT_EQ(p.manager.Store().Count(), 0u);
        EXPECT_EQ(p.view.waitCursor, 0);
        // The error path takes back what was pushed for this step and nothing earlier.
        p.manager.HandleOperationError(c.result);
        EXPECT_EQ(p.CurrentLine(), line);
        EXPECT_EQ(p.Records(), 0u);
        EXPECT_TRUE(p.HasOperand(1));
    }
}

// A thread that cannot be started is out of resources, not an interruption; the step is undone.
TEST_F(OperationManagerTest, FailedThreadStartReportsNoMemory) {
    Picking p(1);
    AppendTestBlock(p.Logs(), 1, Cell(0, 0), 2, Cell(1, 0));
    p.manager.SetThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    p.manager.PushTransaction();
    const int line = p.CurrentLine();
    EXPECT_EQ(p.manager.ExecuteNextStep(), ST_NO_MEMORY);
    EXPECT_EQ(p.manager.Execution().Current(), nullptr);
    EXPECT_FALSE(p.manager.IsWorkerRunning());
    EXPECT_EQ(p.manager.Store().Count(), 1u);
    EXPECT_TRUE(p.HasOperand(2));
    EXPECT_EQ(p.loop->ReportOperationError(ST_NO_MEMORY), 0);  // the undo's result
    EXPECT_EQ(p.manager.Store().Count(), 0u);
    EXPECT_FALSE(p.HasOperand(2));
    EXPECT_EQ(p.CurrentLine(), line);
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].text, " Operation \"Outline\" on operand 1 failed. The step is at line " + std::to_string(line + 5) +
                                   " of the project file. " + Message(ST_NO_MEMORY));
}

// The sub-image selection cannot open its window (its source is a value): the frame leaves its modal
// state and the code is returned.
TEST_F(OperationManagerTest, RegionSelectionThatCannotOpenEndsTheModalState) {
    Picking p(1);
    OZO_iselctOp select;
    select.SetOperandIds(1, Cell(0, 0), 2, Cell(1, 0));
    EditLines(p.Logs(), [&](TextLines& log) { select.AppendRecordTo(log); });
    p.manager.PushTransaction();
    EXPECT_EQ(p.manager.ExecuteNextStep(), ST_NO_IMAGE_OPERAND);
    EXPECT_EQ(p.view.modalBegun, 1);
    EXPECT_EQ(p.view.modalEnded, 1);
    EXPECT_EQ(p.manager.Execution().Interactive(), nullptr);
    EXPECT_EQ(p.manager.Picking().Pending(), nullptr);
}

TEST_F(OperationManagerTest, AbortWithoutWorkerChangesNothing) {
    Picking p(1);
    p.manager.AbortOperation();
    EXPECT_FALSE(p.manager.Execution().AbortRequested());
    EXPECT_FALSE(p.manager.Execution().WorkerResult().has_value());
}

// Records pushed while replaying: a run of copies and the operation after them share one.
TEST_F(OperationManagerTest, CopiesShareTheRecordOfTheOperationAfterThem) {
    Picking p(1);
    TextLines log = p.Log().Lines();
    const int start = p.CurrentLine();
    OZO_icopyOp first, second;
    first.SetOperandIds(1, Cell(0, 0), 2, Cell(1, 0));
    first.AppendRecordTo(log);
    second.SetOperandIds(1, Cell(0, 0), 3, Cell(1, 1));
    second.AppendRecordTo(log);
    AppendTestBlock(log, 2, Cell(1, 0), 4, Cell(2, 0));
    AppendTestBlock(log, 4, Cell(2, 0), 5, Cell(3, 0));
    p.Logs().TakeOperationLines(log);
    p.manager.BeginReplay();
    std::vector<int> closing = ClosingLines(log);
    const std::vector<size_t> records = {1, 1, 1, 2};
    for (size_t b = 1; b < closing.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(p.manager.PrepareNextStep(), 0);
        EXPECT_EQ(p.Records(), records[b - 1]);
        p.Logs().MoveCurrentLine(closing[b]);
    }
    EXPECT_EQ(p.manager.Editing().Transactions()[0]->line, start);
    EXPECT_EQ(p.manager.PrepareNextStep(), ST_PROJECT_INVALID);  // past the last block
}

TEST_F(OperationManagerTest, RewindUndoesBackToTheLine) {
    struct Case {
        int current;  // index into the closing lines where the log stands
        int line;     // the rewind target (index into the closing lines, -2 for -1 itself)
        size_t left;
    };
    const Case cases[] = {
        {3, 1, 2},   // back to block 2's end: blocks 3 and 4 go
        {4, 4, 4},   // the whole log run, back to its last line: the newest step goes
        {2, 2, 2},   // within the log: the newest step goes even at its own line
        {3, -2, 4},  // a negative line does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.line);
        Picking p(0);
        p.Logs().TakeOperationLines(Chain(5));
        const std::vector<int> closing = ClosingLines(p.Log().Lines());
        p.Logs().MoveCurrentLine(-1);
        for (int b = 0; b <= c.current; ++b) {
            p.manager.PushTransaction();
            p.Logs().MoveCurrentLine(closing[size_t(b)]);
        }
        p.manager.RewindTo(c.line == -2 ? -1 : closing[size_t(c.line)]);
        EXPECT_EQ(p.Records(), c.left);
        EXPECT_EQ(p.CurrentLine(), c.left == size_t(c.current + 1) ? closing[size_t(c.current)]
                                                                     : (c.left == 0 ? -1 : closing[c.left - 1]));
    }
}

// A re-run from the last line takes back the newest step and, being at the end, executes nothing.
TEST_F(OperationManagerTest, RerunAtTheEndExecutesNothing) {
    Picking p(2);
    const int last = p.CurrentLine();
    p.manager.PushTransaction();
    const TextLines lines = p.Log().Lines();
    EXPECT_EQ(p.manager.RerunFrom(last), last + 1);
    EXPECT_EQ(p.Records(), 0u);
    EXPECT_EQ(p.Log().Lines(), lines);
    EXPECT_FALSE(p.manager.IsWorkerRunning());
}

// An interruption reported without a step to undo ends with the run: the next command runs.
TEST_F(OperationManagerTest, ReportedInterruptionDoesNotCancelTheNextStep) {
    Picking p(1);
    const int line = p.CurrentLine();
    p.manager.InterruptRun();
    EXPECT_EQ(p.manager.ExecuteNextStep(), ST_USER_INTERRUPTED);
    p.manager.HandleOperationError(ST_USER_INTERRUPTED);
    EXPECT_EQ(p.CurrentLine(), line);
    EXPECT_TRUE(p.HasOperand(1));
    EXPECT_FALSE(p.manager.Execution().Interrupted());
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ(p.boxes[0].text, " Operation failed. The step is at line " + std::to_string(line + 5) +
                                   " of the project file. " + Message(ST_USER_INTERRUPTED));
}

}  // namespace
