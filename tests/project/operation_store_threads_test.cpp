/*
 * Checks how stored operations are looked up, described in tooltips and written back as a log. The
 * first tests work on a store alone: edits such as an insertion are written as new lines with
 * shifted ids, while the stored operations keep theirs. The later ones use a manager joined to a
 * project log and an operand list, and follow a log rebuild, scroll positions and tips. Operations
 * are handed over by releasing their owner, and the tests keep raw pointers to them. The last test
 * holds a step on a worker while the view scrolls.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "operations/operation_families.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/operation_store.h"
#include "tests/project/log_blocks.h"
#include "tests/project/operation_fixtures.h"
#include "tests/support/held_step.h"

using namespace OZOengine::status_codes;
using ozotest::Blocks;

using ozotest::StoreCell;
using ozotest::Made;
using ozotest::Open;

namespace {

// The file type chooses the save operation: the default 1 gives code 2, 11 gives 188 and 10 gives
// 43, as the lookups test expects.
std::unique_ptr<OZO_Oper> Save(int source, int fileType = 1) {
    return std::unique_ptr<OZO_Oper>(CreateSaveOperation(source, "/img/out", StoreCell(source - 1, 0), fileType));
}

// Releasing hands the operation to the store; the caller's owner must not delete it as well.
OZO_OperStore::Position Add(OZO_OperStore& store, std::unique_ptr<OZO_Oper> op) { return store.Add(op.release()); }

// Every stored operation's ids, frames and record lines, to see that writing left them alone.
std::vector<std::string> Snapshot(const OZO_OperStore& store) {
    // One string per operation. For an invert from 1 to 2 it begins "1,>2,|40,40|200,40": ids,
    // then the left and top of each frame, then the record lines. Right and bottom edges are not
    // part of the frame text.
    std::vector<std::string> out;
    for (const auto& op : store.Operations()) {
        std::string s;
        for (int id : op->sourceIds) s += std::to_string(id) + ",";
        s += ">";
        for (int id : op->destinationIds) s += std::to_string(id) + ",";
        for (const OZO_Rect& r : op->sourceFrames) s += "|" + std::to_string(r.left) + "," + std::to_string(r.top);
        for (const OZO_Rect& r : op->destinationFrames) s += "|" + std::to_string(r.left) + "," + std::to_string(r.top);
        for (const std::string& line : op->recordLines) s += "\n" + line;
        out.push_back(s);
    }
    return out;
}

TEST(OperationStore, LookupsOfProducersAndSaves) {
    // Operand 1 is read by the save, the invert and the add, so the save lookup has to pick the
    // saving operation out of several readers. Operand 3 is read but not saved, and gives code 0.
    OZO_OperStore store;
    OZO_Oper* open = store.Add(Open(1).release());
    Add(store, Save(1));
    OZO_Oper* invert = store.Add(Made(5, {1}, {2}).release());
    Add(store, Save(2, 11));  // the histogram save
    OZO_Oper* add = store.Add(Made(11, {2, 1}, {3}).release());
    OZO_Oper* invert3 = store.Add(Made(5, {3}, {4}).release());
    Add(store, Save(4, 10));  // a value save, after a non-save use of operand 4

    struct Case {
        int id;
        OZO_Oper* producer;
        int saveCode;
    } cases[] = {
        {1, open, 2}, {2, invert, 188}, {3, add, 0}, {4, invert3, 43}, {9, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        OZO_Operand operand;
        // A new operand with nothing but its id set is enough, so the lookups go by id and not by
        // the operand object.
        operand.SetId(c.id);
        EXPECT_EQ(store.FindByOperand(&operand), c.producer);
        EXPECT_EQ(store.GetSaveOperationCode(&operand), c.saveCode);
        EXPECT_EQ(store.IsOperandSaved(&operand), c.saveCode != 0);
    }
    // A null operand is accepted and answered as one that nobody made or saved.
    EXPECT_EQ(store.FindByOperand(nullptr), nullptr);
    EXPECT_EQ(store.GetSaveOperationCode(nullptr), 0);
    EXPECT_FALSE(store.IsOperandSaved(nullptr));
}

TEST(OperationStore, TooltipsNameTheLabelsAndSourcesOfEveryIcon) {
    struct Case {
        const char* what;
        // A factory, so each case makes its operation inside the loop and hands it to a store of
        // its own.
        std::function<std::unique_ptr<OZO_Oper>()> make;
        // The text is compared exactly, including the two spaces before "and" when one icon names
        // two sources. An operation without icons, the copy, has an empty list.
        std::vector<QString> texts;
    } cases[] = {
        {"one icon, two sources", [] { return Made(11, {3, 5}, {6}); }, {"add (3)  and (5)"}},
        {"one icon per source", [] { return Made(12, {3, 5}, {6}); }, {"subtract from (3)", "subtract this (5)"}},
        {"three icons",
         [] { return Made(62, {1, 2, 3}, {4}); },
         {"red for 24-bit image (1)", "green for 24-bit image (2)", "blue for 24-bit image (3)"}},
        {"no sources", [] { return Open(2); }, {"open file"}},
        {"a save", [] { return Save(4); }, {"save file (4)"}},
        {"a copy has no icon", [] { return Made(4, {1}, {2}); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OZO_OperStore store;
        OZO_Oper* op = store.Add(c.make().release());
        // The stale tip must disappear: DescribeLinks replaces the list, whereas
        // GetOperationTipRect adds to the one it is given.
        std::vector<TipInfo> tips{{"stale", {}}};
        store.DescribeLinks(tips);
        std::vector<OZO_Rect> rects;
        store.GetOperationTipRect(rects);
        ASSERT_EQ(tips.size(), c.texts.size());
        ASSERT_EQ(rects.size(), c.texts.size());
        for (size_t i = 0; i < tips.size(); ++i) {
            EXPECT_EQ(tips[i].text, c.texts[i]);
            // A tip covers the 32 by 32 icon whose top left corner the operation reports, and both
            // calls must give that same rectangle.
            const OZO_Point p = op->GetIconPosition(int(i));
            const OZO_Rect icon{p.x, p.y, p.x + 32, p.y + 32};
            EXPECT_EQ(tips[i].rect, icon);
            EXPECT_EQ(rects[i], icon);
        }
    }
}

TEST(OperationStore, TooltipsFollowStoreOrderAndCoverOperationsNotYetRun) {
    OZO_OperStore store;
    // One operation is marked as run and the other is not, yet both get tips: one for the open and
    // two for the subtraction, in the order they were stored.
    OZO_Oper* open = store.Add(Open(1).release());
    open->MarkExecuted();
    // The same operand is both sources, and each use still gets its own icon and tip.
    Add(store, Made(12, {1, 1}, {2}));  // not executed
    std::vector<TipInfo> tips;
    store.DescribeLinks(tips);
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_EQ(tips[0].text, "open file");
    EXPECT_EQ(tips[1].text, "subtract from (1)");
    EXPECT_EQ(tips[2].text, "subtract this (1)");
    // Rectangles are appended to what the caller has.
    std::vector<OZO_Rect> rects{OZO_Rect{1, 2, 3, 4}};
    store.GetOperationTipRect(rects);
    // The caller's one rectangle stays first and three follow, so rects[i + 1] belongs to tips[i].
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], (OZO_Rect{1, 2, 3, 4}));
    EXPECT_EQ(rects[1], tips[0].rect);
}

// Blocks turns each block into code, sources and destinations, as in "13:1,4>5". With fromId 3 and
// shift 2, source 1 stays, source 4 becomes 6 and destination 5 becomes 7. An id equal to fromId
// is raised too: from 5 by 1, destination 5 becomes 6.
TEST(OperationStore, ShiftedBlocksRaiseIdsFromTheGivenOneAndLeaveTheOperation) {
    struct Case {
        int fromId;
        int shift;
        const char* block;
    } cases[] = {
        {3, 2, "13:1,6>7"},   // sources 1 and 4 and destination 5
        {1, 2, "13:3,6>7"},
        {5, 1, "13:1,4>6"},
        {6, 4, "13:1,4>5"},   // nothing at or above 6
        {3, 0, "13:1,4>5"},
        {3, -2, "13:1,4>5"},  // only raises
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromId) + " by " + std::to_string(c.shift));
        OZO_OperStore store;
        std::unique_ptr<OZO_Oper> op = Made(13, {1, 4}, {5});
        // A copy taken before the call, since writing the shifted ids may pass through the
        // operation itself and has to be undone afterwards.
        const TextLines record = op->recordLines;
        // The block already there must come out first and unchanged, which shows that the shifted
        // block is appended.
        TextLines out{"<Op>", "<OpCode>1</OpCode>", "</Op>"};
        store.WriteShiftedBlock(c.fromId, op.get(), c.shift, out);
        EXPECT_EQ(Blocks(out), (std::vector<std::string>{"1:>", c.block}));
        EXPECT_EQ(op->sourceIds, (std::vector<int>{1, 4}));
        EXPECT_EQ(op->destinationIds, (std::vector<int>{5}));
        EXPECT_EQ(op->recordLines, record);
    }
}

TEST(OperationStore, ShiftedBlockThatCannotBeWrittenKeepsTheOperationsIds) {
    OZO_OperStore store;
    // A destination and a name are given but no list of files, so writing the record raises a
    // status.
    OZO_ifListOp list;
    list.AppendDestination(2, StoreCell(1, 0));
    list.AddDestinationName("/img/a.tif");
    TextLines out;
    try {
        // A shift of 3 would turn id 2 into 5. The raise comes in the middle of that, so the
        // checks after the catch see whether the id was put back on the way out.
        store.WriteShiftedBlock(1, &list, 3, out);
        ADD_FAILURE() << "an empty file list was written";
    } catch (const OZOengine::RaisedStatus& raised) {
        EXPECT_EQ(raised.Status(), ST_PROJECT_NO_BATCH_LIST);
    }
    EXPECT_EQ(list.destinationIds, (std::vector<int>{2}));
    // The record text is checked as well as the id, since the two could come apart if just one of
    // them were restored.
    EXPECT_EQ(GetElementText(list.recordLines, "OpdIdDest1"), "2");
}

// open → 1, invert 1 → 2, invert 2 → 3, save of 3.
class StoredChain : public ::testing::Test {
protected:
    // The snapshot comes last, once the four operations are stored, so it is the state that each
    // edit has to leave behind.
    void SetUp() override {
        open = store.Add(Open(1).release());
        first = store.Add(Made(5, {1}, {2}).release());
        second = store.Add(Made(5, {2}, {3}).release());
        save = store.Add(Save(3).release());
        before = Snapshot(store);
    }
    // Runs after each test of this fixture, so a new test that writes a log gets this check
    // without asking for it.
    void TearDown() override { EXPECT_EQ(Snapshot(store), before) << "writing changed a stored operation"; }

    OZO_OperStore store;
    // Borrowed pointers: the store holds the operations, and the tests use these to name the one
    // to be replaced.
    OZO_Oper *open = nullptr, *first = nullptr, *second = nullptr, *save = nullptr;
    std::vector<std::string> before;
};

TEST_F(StoredChain, WholeLogShiftedForInsertionIntoAnotherProject) {
    // Leftover text in the output must go, which the check on the first line at the end confirms;
    // Blocks alone might not show it.
    TextLines out{"left over"};
    store.WriteOperationLogShifted(10, QPoint(5, 300), out);
    EXPECT_EQ(Blocks(out), (std::vector<std::string>{"1:>11", "5:11>12", "5:12>13", "2:13>"}));
    TextLines content;
    // The first block is the open, whose cell starts at 40, 40. Moved by 5 and 300, its left edge
    // becomes 45 and its top 340.
    ExtractElementLines(out, "Op", 0, content);
    EXPECT_EQ(GetElementText(content, "OpdLeftDest1"), std::to_string(StoreCell(0, 0).left + 5));
    EXPECT_EQ(GetElementText(content, "OpdTopDest1"), std::to_string(StoreCell(0, 0).top + 300));
    EXPECT_EQ(out.front(), "<Op>");
}

// The stored chain is written with something put in or swapped, and later ids make room. With a
// project after operand 2 and a shift of 3, operand 3 becomes 6 and the save reads 6. An input
// before operand 2 takes id 2 and moves the old 2 and 3 to 3 and 4. An operation after 2 together
// with one copy moves 3 by two, to 5.
TEST_F(StoredChain, LogsForTheEdits) {
    auto inserted = Open(3);
    TextLines insertedLines;
    // The project's blocks and the copy's are passed as text, so their ids come out as written
    // here; the shift applies to the stored operations.
    inserted->AppendRecordTo(insertedLines);
    auto input = Open(2);
    auto firstInput = Open(1);
    auto after = Made(5, {2}, {3});
    TextLines copyLines;
    // The copy makes 3 and the sum reads it and makes 4, so the new blocks agree among themselves
    // before the stored ids are moved past them.
    auto copy = Made(4, {1}, {3});
    copy->AppendRecordTo(copyLines);
    auto sum = Made(11, {2, 3}, {4});
    // It makes the same operand 2 as the invert it replaces, so without a shift the rest of the
    // chain needs no new ids. With a shift of 1, the later invert changes from 2>3 to 3>4 and the
    // save reads 4.
    auto replacement = Open(2);

    struct Case {
        const char* what;
        std::function<void(TextLines&)> write;
        std::vector<std::string> blocks;
    } cases[] = {
        {"project after operand 2",
         [&](TextLines& out) { store.WriteOperationLogWithProject(2, 3, insertedLines, out); },
         {"1:>1", "5:1>2", "1:>3", "5:2>6", "2:6>"}},
        {"project after the last operand",
         [&](TextLines& out) { store.WriteOperationLogWithProject(3, 3, insertedLines, out); },
         {"1:>1", "5:1>2", "5:2>3", "1:>3", "2:3>"}},
        {"input before operand 2",
         [&](TextLines& out) { store.WriteOperationLogWithInputBefore(2, input.get(), out); },
         {"1:>1", "1:>2", "5:1>3", "5:3>4", "2:4>"}},
        {"input before operand 1",
         [&](TextLines& out) { store.WriteOperationLogWithInputBefore(1, firstInput.get(), out); },
         {"1:>1", "1:>2", "5:2>3", "5:3>4", "2:4>"}},
        {"operation after operand 2",
         [&](TextLines& out) { store.WriteOperationLogWithOperationAfter(2, after.get(), {}, 0, out); },
         {"1:>1", "5:1>2", "5:2>3", "5:2>4", "2:4>"}},
        {"operation with a copy after operand 2",
         [&](TextLines& out) { store.WriteOperationLogWithOperationAfter(2, sum.get(), copyLines, 1, out); },
         {"1:>1", "5:1>2", "4:1>3", "11:2,3>4", "5:2>5", "2:5>"}},
        {"replacing the first invert",
         [&](TextLines& out) { store.WriteOperationLogReplacing(first, replacement.get(), {}, 0, out); },
         {"1:>1", "1:>2", "5:2>3", "2:3>"}},
        {"replacing with a copy, the later ids shifted",
         [&](TextLines& out) { store.WriteOperationLogReplacing(first, replacement.get(), copyLines, 1, out); },
         {"1:>1", "4:1>3", "1:>2", "5:3>4", "2:4>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new output for each case; the stored chain is shared by the cases, and TearDown checks
        // it once after the last.
        TextLines out;
        c.write(out);
        EXPECT_EQ(Blocks(out), c.blocks);
    }
}


// An open operation whose record writing fails with a code other than 519 after writing its lines.
class FailingWriteOp : public OZO_ifopenOp {
public:
    using OZO_ifopenOp::OZO_ifopenOp;
    void WriteRecord() override {
        OZO_ifopenOp::WriteRecord();
        // The lines are complete before the raise, so a rebuild that goes on after this status
        // still has a whole record to write.
        OZOengine::RaiseStatus(7);
    }
};

// A manager with a project log and the questions it asked.
class ManagerStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The message table has to be filled before a failure is reported, because a later test
        // compares the full text of the message box.
        OZOengine::OZO_EReport::PopulateMessages();
        manager.SetLogManager(&project);
        manager.SetOperandManager(&operands);
        // The hook stands in for the user: it notes the question and answers OK at once, so no
        // test waits on a dialog.
        SetQuestionHook([this](const OZO_Question& q) {
            questions.push_back(q);
            OZO_Answer a;
            a.button = OZO_Answer::kIdOk;
            return a;
        });
    }
    // The hook captures this fixture, so it must be cleared before the fixture goes away.
    void TearDown() override { SetQuestionHook({}); }

    // Takes the operation from its owner and gives it to the manager; the returned pointer is
    // borrowed and good while the manager still stores the operation.
    OZO_Oper* Store(std::unique_ptr<OZO_Oper> op) {
        OZO_Oper* raw = op.release();
        manager.AddToExecutedStore(raw);
        return raw;
    }
    // Puts an operand with this id into the manager's operand list without running anything to
    // produce it.
    OZO_Operand* Operand(int id) {
        auto operand = std::make_unique<OZO_Operand>(StoreCell(id - 1, 0));
        operand->SetId(id);
        OZO_Operand* raw = operand.get();
        operands.AddOperandForTesting(std::move(operand));
        return raw;
    }

    // The manager is given pointers to the two members above it. Members are destroyed in reverse
    // order, so the manager goes first, while the project and the operands still exist.
    OZO_ProjLogMng project;
    OZO_OpdMangr operands;
    OZO_OpMangr manager;
    std::vector<OZO_Question> questions;
};

// The operation carries a list of its own, but a rebuild takes the list from the project: the
// tests below replace it in one case and fail without one in the other.
std::unique_ptr<OZO_Oper> FileList(int id) {
    auto op = std::make_unique<OZO_ifListOp>();
    op->AppendDestination(id, StoreCell(id - 1, 0));
    op->AddDestinationName("/img/first.tif");
    op->SetFileList({"/img/first.tif"});
    return op;
}

// Operations that make operands are written by rising id, with the saves after them. When the ids
// have a gap, as 1, 3 and 4 do, the store order is used instead, so the save of 4 comes before the
// open of 3. A record that raises status 7 is still written, and no question is asked.
TEST_F(ManagerStore, LogIsRebuiltInTheOrderOfTheOperandsMade) {
    struct Case {
        const char* what;
        std::function<std::vector<std::unique_ptr<OZO_Oper>>()> make;
        std::vector<std::string> blocks;
    } cases[] = {
        {"saves last",
         [] {
             std::vector<std::unique_ptr<OZO_Oper>> ops;
             ops.push_back(Open(1));
             ops.push_back(Save(1));
             ops.push_back(Made(5, {1}, {2}));
             ops.push_back(Open(3));
             return ops;
         },
         {"1:>1", "5:1>2", "1:>3", "2:1>"}},
        {"by id, not by store order",
         [] {
             std::vector<std::unique_ptr<OZO_Oper>> ops;
             ops.push_back(Open(2));
             ops.push_back(Made(11, {2, 1}, {3}));
             ops.push_back(Open(1));
             return ops;
         },
         {"1:>1", "1:>2", "11:2,1>3"}},
        {"after a gap in the ids, store order",
         [] {
             std::vector<std::unique_ptr<OZO_Oper>> ops;
             ops.push_back(Open(1));
             ops.push_back(Made(5, {1}, {4}));
             ops.push_back(Save(4));
             ops.push_back(Open(3));
             return ops;
         },
         {"1:>1", "5:1>4", "2:4>", "1:>3"}},
        {"a record failing with another code is written as it stands",
         [] {
             std::vector<std::unique_ptr<OZO_Oper>> ops;
             ops.push_back(std::make_unique<FailingWriteOp>(2, "/img/b.tif", StoreCell(1, 0)));
             ops.push_back(Open(1));
             return ops;
         },
         {"1:>1", "1:>2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager is shared by the cases, so the operations of the case before have to go
        // first.
        manager.DeleteExecutedOperations();
        for (auto& op : c.make()) Store(std::move(op));
        // An edit's revert copy, then one old block.
        project.TakeOperationLines({"<Op>", "</Op>"});
        // Makes a revert copy for the rebuild to drop; without it the check for empty saved lines
        // would prove nothing.
        project.KeepRevertCopy();
        project.TakeOperationLines({"<Op>", "<OpCode>99</OpCode>", "</Op>"});
        project.MoveCurrentLine(2);
        const size_t stored = manager.Store().Count();
        manager.BuildOperationLog();
        // The file gets the order above; the log keeps the order the operations ran in.
        EXPECT_EQ(Blocks(project.OperationLog().FileLines()), c.blocks);
        // The expected log is put together from the store, each record between its tags, in the
        // order the operations were added.
        TextLines ran;
        for (const auto& op : manager.Store().Operations()) {
            ran.push_back("<Op>");
            ran.insert(ran.end(), op->recordLines.begin(), op->recordLines.end());
            ran.push_back("</Op>");
        }
        EXPECT_EQ(project.OperationLog().Lines(), ran);
        EXPECT_TRUE(project.OperationLog().SavedLines().empty());
        // After the one old block, after the first block of the new log.
        EXPECT_EQ(project.OperationLog().CurrentLine(), project.OperationLog().CloseOfBlock(1));
        // A rebuild reads the store and must neither add operations to it nor drop any.
        EXPECT_EQ(manager.Store().Count(), stored);
    }
    EXPECT_TRUE(questions.empty());
}

// Every undo record, the current line and a redo's pause line lie after as many blocks as before: the
// new blocks may be longer or shorter than the ones they replace.
TEST_F(ManagerStore, LinesAfterAStepStayAfterItAcrossTheRebuild) {
    // Three stored operations against four hand-made blocks: the rebuilt log has three blocks, and
    // the fourth, which never ran, is not in it.
    Store(Open(1));
    Store(Save(1));
    Store(Made(5, {1}, {2}));
    // Short hand-made blocks of one line each, the last one not run yet.
    project.TakeOperationLines({"<Op>", "a", "</Op>", "<Op>", "b", "</Op>",
                                  "<Op>", "c", "</Op>", "<Op>", "d", "</Op>"});
    project.PauseAt(5);
    for (int line : {-1, 2, 5}) {
        // Each undo record keeps the line that is current when it is pushed: before the log, after
        // one block and after two.
        project.MoveCurrentLine(line);
        manager.PushTransaction();
    }
    project.MoveCurrentLine(8);
    manager.BuildOperationLog();
    const OZO_OperLog& log = project.OperationLog();
    ASSERT_EQ(ozotest::BlockContents(log.Lines()).size(), 3u);
    // The line -1 counts no blocks and stays -1, whatever the length of the new blocks.
    EXPECT_EQ(manager.Editing().Transactions()[0]->line, -1);
    EXPECT_EQ(manager.Editing().Transactions()[1]->line, log.CloseOfBlock(1));
    EXPECT_EQ(manager.Editing().Transactions()[2]->line, log.CloseOfBlock(2));
    EXPECT_EQ(project.PausedAt(), log.CloseOfBlock(2));
    EXPECT_EQ(log.CurrentLine(), log.CloseOfBlock(3));
    EXPECT_EQ(log.CurrentLine(), int(log.Lines().size()) - 1);
    EXPECT_GT(log.CloseOfBlock(1), 2);
}

TEST_F(ManagerStore, EmptyStoreLeavesTheLog) {
    project.TakeOperationLines({"<Op>", "<OpCode>1</OpCode>", "</Op>"});
    // With nothing stored there is nothing to build from, and the project's log must not be
    // replaced by an empty one.
    manager.BuildOperationLog();
    EXPECT_EQ(project.OperationLog().Lines(), (TextLines{"<Op>", "<OpCode>1</OpCode>", "</Op>"}));
}

TEST_F(ManagerStore, FileListsOfTheProjectGoIntoTheirBlocks) {
    Store(Open(1));
    Store(FileList(2));
    // The list is filed under operand id 2, the id the list operation makes; that id joins the two
    // during the rebuild.
    ASSERT_EQ(project.AddFileList(2, {"/img/x.tif", "/img/y.tif"}), 0);
    manager.BuildOperationLog();
    const std::vector<TextLines> blocks = ozotest::BlockContents(project.OperationLog().FileLines());
    ASSERT_EQ(blocks.size(), 2u);
    TextLines list;
    // The names written are the project's two files and not first.tif, the name the operation was
    // made with.
    ExtractBlockLines(blocks[1], "OpdListDest1", list);
    EXPECT_EQ(list, (TextLines{"/img/x.tif", "/img/y.tif"}));
}

TEST_F(ManagerStore, MissingFileListIsReportedWithItsOperandAndLeavesTheLog) {
    Store(Open(1));
    Store(FileList(2));
    // A good operation after the failing one, so a log cut short at the failure would differ from
    // the one before.
    Store(Made(5, {2}, {3}));
    const TextLines before = {"<Op>", "<OpCode>1</OpCode>", "</Op>", "<Op>", "<OpCode>122</OpCode>", "</Op>"};
    // The revert copy differs from the log itself, so the checks at the end can tell whether
    // either was lost or mixed with the other.
    project.TakeOperationLines({"<Op>", "</Op>"});
    project.KeepRevertCopy();
    project.TakeOperationLines(before);
    try {
        manager.BuildOperationLog();
        ADD_FAILURE() << "no 519";
    } catch (const OZOengine::RaisedStatus& raised) {
        EXPECT_EQ(raised.Status(), ST_PROJECT_NO_BATCH_LIST);
    }
    // Asked once, although the status is also raised to the caller: the user is told which operand
    // failed, and the caller learns that no log was built.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, OZO_Question::MessageBox);
    EXPECT_EQ(questions[0].text,
              "Creation of operation log for operand 2 failed. "
              "Expected batch destination file list is missing from the project file");
    EXPECT_EQ(questions[0].caption, "Operation log creation error");
    EXPECT_EQ(questions[0].flags, OZO_Question::kOk | OZO_Question::kExclamation);
    // The project keeps its log: the run, undo and the next save still have every block.
    EXPECT_EQ(project.OperationLog().Lines(), before);
    EXPECT_EQ(project.OperationLog().SavedLines(), (TextLines{"<Op>", "</Op>"}));
}

// An open operation whose icon 0 lies at (x, y): its frame's left edge is x + 32, its middle y + 16.
std::unique_ptr<OZO_Oper> OpenWithIconAt(int id, int x, int y) {
    // For an icon at 150, 640 the frame is 182, 611 to 302, 701: the left edge less 32 is 150, and
    // the middle, 656, less 16 is 640.
    return std::make_unique<OZO_ifopenOp>(id, "/img/a.tif", OZO_Rect{x + 32, y + 16 - 45, x + 152, y + 16 + 45});
}

// The target is the icon position less 200 each way and never below 0: 150, 640 gives 0, 440, and
// 201, 200 gives 1, 0.
TEST_F(ManagerStore, ScrollTargetIsTheIconLess200) {
    struct Case {
        int x, y;
        QPoint target;
    } cases[] = {
        {150, 640, {0, 440}}, {200, 201, {0, 1}}, {201, 200, {1, 0}}, {1000, 900, {800, 700}},
    };
    for (const Case& c : cases) {
        auto op = OpenWithIconAt(1, c.x, c.y);
        // Checks the helper first, so a changed icon layout shows up here and not as a wrong
        // scroll target.
        ASSERT_EQ(op->GetIconPosition(0), (OZO_Point{c.x, c.y}));
        // A value the calculation cannot give, so a call that left the target alone would be
        // noticed.
        manager.SetScrollTarget(QPoint(-1, -1));
        manager.ComputeScrollTarget(op.get());
        EXPECT_EQ(manager.ScrollTarget(), c.target) << c.x << "," << c.y;
    }
}

TEST_F(ManagerStore, ScrollTargetWithoutAnOperationFollowsTheNewestOperand) {
    manager.SetScrollTarget(QPoint(7, 7));
    manager.ComputeScrollTarget(nullptr);
    EXPECT_EQ(manager.ScrollTarget(), QPoint(0, 0)) << "no operands";

    // Operand 2 is the newest. An operation stored for operand 1 does not help, and the target
    // goes to the origin instead of falling back to the older operand.
    Operand(1);
    Operand(2);
    Store(OpenWithIconAt(1, 300, 300));
    manager.SetScrollTarget(QPoint(7, 7));
    manager.ComputeScrollTarget(nullptr);
    EXPECT_EQ(manager.ScrollTarget(), QPoint(0, 0)) << "nobody made operand 2";

    Store(OpenWithIconAt(2, 500, 700));
    manager.ComputeScrollTarget(nullptr);
    // The producer of operand 2 has its icon at 500, 700, which less 200 gives 300, 500.
    EXPECT_EQ(manager.ScrollTarget(), QPoint(300, 500));
}

TEST_F(ManagerStore, OperandPositionIsItsProducersIconOrTheScrollTarget) {
    Operand(1);
    Operand(2);
    Store(OpenWithIconAt(1, 450, 260));
    Store(OpenWithIconAt(3, 900, 900));  // operand 3 does not exist
    // A target unlike the other numbers here, so a fallback can be told from a computed position.
    manager.SetScrollTarget(QPoint(11, 22));
    // Operand 1 has both an entry and a producer: 450 - 200 = 250 and 260 - 200 = 60. Operand 2
    // lacks a producer, 3 lacks an operand and -4 is no id, so these three get the scroll target.
    EXPECT_EQ(manager.GetOperandPosition(1), QPoint(250, 60));
    EXPECT_EQ(manager.GetOperandPosition(2), QPoint(11, 22));
    EXPECT_EQ(manager.GetOperandPosition(3), QPoint(11, 22));
    EXPECT_EQ(manager.GetOperandPosition(-4), QPoint(11, 22));
}

TEST_F(ManagerStore, TooltipsAreRebuiltAndMovedWithTheScrollOffset) {
    manager.PushTransaction();
    OZO_Oper* open = Open(1).release();
    OZO_Oper* subtract = Made(12, {1, 1}, {2}).release();
    manager.AddToExecutedStore(open);
    manager.AddToExecutedStore(subtract);
    ASSERT_EQ(manager.OperationTips().size(), 3u);
    EXPECT_EQ(manager.OperationTips()[1].text, "subtract from (1)");

    // Tip 2 is the second icon of the subtraction, as the open takes tip 0.
    const OZO_Point p = subtract->GetIconPosition(1);
    manager.RebuildOperationTips(QPoint(-10, -20));
    ASSERT_EQ(manager.OperationTips().size(), 3u);
    EXPECT_EQ(manager.OperationTips()[2].text, "subtract this (1)");
    // The offset is added to the icon's own position, and the right edge is 32 - 10 = 22 beyond
    // it.
    EXPECT_EQ(manager.OperationTips()[2].rect, (OZO_Rect{p.x - 10, p.y - 20, p.x + 22, p.y + 12}));

    manager.MoveOperationTips(QPoint(5, 6));
    EXPECT_EQ(manager.OperationTips()[2].text, "subtract this (1)");
    // Offsets do not add up: after -10 a move by 5 gives p.x + 5, not p.x - 5. The caller passes
    // the whole scroll offset each time, not the change since the last one.
    EXPECT_EQ(manager.OperationTips()[2].rect, (OZO_Rect{p.x + 5, p.y + 6, p.x + 37, p.y + 38}));

    manager.DeleteOperationTips();
    EXPECT_TRUE(manager.OperationTips().empty());
}

// Each addition leaves the tips that describing every stored operation gives, whatever happened to
// the tips and the store since the one before: links made by a run, scrolling, undo, a rebuild.
TEST_F(ManagerStore, TipsAfterAnAdditionAreThoseOfEveryStoredOperation) {
    manager.PushTransaction();
    // The expected tips are described afresh at no offset, so after a scroll an addition has to
    // bring the earlier tips back to their unscrolled places too.
    const auto expectFull = [&](const std::string& when) {
        std::vector<TipInfo> full;
        manager.Store().DescribeLinks(full);
        // A failed assertion in a lambda leaves just the lambda, which is enough to keep the loop
        // below from reading past the shorter list.
        ASSERT_EQ(manager.OperationTips().size(), full.size()) << when;
        for (size_t i = 0; i < full.size(); ++i) {
            EXPECT_EQ(manager.OperationTips()[i].text, full[i].text) << when << ", tip " << i;
            EXPECT_EQ(manager.OperationTips()[i].rect, full[i].rect) << when << ", tip " << i;
        }
    };
    // What running does to the tips: the operation's links, one per icon, and its executed flag.
    const auto run = [](OZO_Oper* op, std::vector<OZO_Point> to) {
        // Old links are removed first, because an icon follows its link and a leftover one would
        // keep it at its old place. The caller gives one end point per icon, two for a
        // subtraction.
        op->DeleteLinks();
        for (const OZO_Point& p : to) op->AddLink({0, 0}, p);
        op->MarkExecuted();
    };
    OZO_Oper* open = Open(1).release();
    manager.AddToExecutedStore(open);
    expectFull("open");
    OZO_Oper* subtract = Made(12, {1, 1}, {2}).release();
    manager.AddToExecutedStore(subtract);
    expectFull("subtract");
    // The subtraction runs: its icons move onto its links, and the next addition shows it.
    run(subtract, {{400, 300}, {400, 340}});
    // Adding this operation must also refresh the subtraction's two tips, which changed when it
    // ran and not when something was added.
    OZO_Oper* add = Made(11, {1, 2}, {3}).release();
    manager.AddToExecutedStore(add);
    expectFull("add after the subtraction ran");
    run(add, {{700, 500}});
    manager.MoveOperationTips(QPoint(-30, -40));
    OZO_Oper* invert = Made(5, {3}, {4}).release();
    manager.AddToExecutedStore(invert);
    expectFull("invert after a scroll");
    manager.RebuildOperationTips(QPoint(-7, -9));
    // Runs after the tips were rebuilt, so they still show the invert's old icon when the next
    // addition comes.
    run(invert, {{900, 100}});
    OZO_Oper* second = Made(5, {4}, {5}).release();
    manager.AddToExecutedStore(second);
    expectFull("after a rebuild at an offset");
    // Undo takes the newest record's operations; an addition after it starts from what is left.
    manager.PushTransaction();
    // Stored under a new undo record, so the undo removes this one operation and the five before
    // it stay.
    OZO_Oper* third = Made(5, {5}, {6}).release();
    manager.AddToExecutedStore(third);
    ASSERT_EQ(manager.UndoLastTransaction(), 0);
    manager.PushTransaction();
    OZO_Oper* fourth = Made(5, {5}, {6}).release();
    manager.AddToExecutedStore(fourth);
    expectFull("after an undo");
    // Undo again, now of the record holding the newest addition: the next addition still
    // describes what is stored.
    ASSERT_EQ(manager.UndoLastTransaction(), 0);
    // Nothing is pushed after the second undo, so the addition comes right after a removal and
    // must not count on a tip for the removed operation.
    manager.AddToExecutedStore(Made(5, {3}, {7}).release());
    expectFull("after a removal");
    manager.DeleteExecutedOperations();
    // The store was emptied, so exactly one tip is due and tips left from before would show as a
    // wrong count.
    manager.AddToExecutedStore(Open(8).release());
    expectFull("after every operation was discarded");
}

TEST_F(ManagerStore, TipsOfTheOperationOnTheWorkerAreNotMovedUntilItHasRun) {
    manager.PushTransaction();
    OZO_Oper* open = Open(1).release();
    // Marked as run, so its tip is free to move; the step below is not marked, and that flag is
    // the difference under test.
    open->MarkExecuted();
    manager.AddToExecutedStore(open);
    // The worker runs a step; the view scrolls meanwhile.
    ozotest::HeldStep running(manager);
    ASSERT_EQ(running.Started(), 0);
    OZO_Oper* step = running.Operation();
    ASSERT_EQ(manager.OperationTips().size(), 2u);
    // A copy of the rectangle and not a reference, since the list it comes from is about to be
    // changed.
    const OZO_Rect before = manager.OperationTips()[1].rect;
    const OZO_Point openIcon = open->GetIconPosition(0);

    manager.MoveOperationTips(QPoint(-50, -60));
    EXPECT_EQ(manager.OperationTips()[0].rect,
              (OZO_Rect{openIcon.x - 50, openIcon.y - 60, openIcon.x - 18, openIcon.y - 28}));
    // The step has not been marked as run, so its tip stays where it was while the open's tip
    // moves by the full offset.
    EXPECT_EQ(manager.OperationTips()[1].rect, before);

    // Once it has run its tips move as well.
    step->AddLink({160, 85}, {300, 400});
    // With the new link and the flag set, the next move places the tip from the icon's new
    // position, so it catches up with the scroll it sat out.
    step->MarkExecuted();
    manager.MoveOperationTips(QPoint(-50, -60));
    const OZO_Point p = step->GetIconPosition(0);
    EXPECT_EQ(manager.OperationTips()[1].rect, (OZO_Rect{p.x - 50, p.y - 60, p.x - 18, p.y - 28}));
}

}  // namespace
