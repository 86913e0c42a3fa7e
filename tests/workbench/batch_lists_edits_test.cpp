// The batch lists are keyed by operand ids, which the project edits renumber and remove: the lists,
// the chosen files and the list operands follow each edit and come back with its revert.
#include <gtest/gtest.h>

#include <memory>

#include "operations/operation_families.h"
#include "project/project_log_manager.h"
#include "tests/workbench/run_fakes.h"

namespace ozotest {
namespace {

using Lists = std::map<int, std::vector<std::string>>;

// [open x -> 1; invert 1 -> 2; open y -> 3; invert 3 -> 4; invert 1 -> 5], lists on 1 and 3, pass 1
// chosen.
OZO_ProjLogMng TwoChains() {
    // Operand 5 comes from operand 1 but is numbered after the chain of 3, so the ids of one chain
    // are not consecutive and an edit to it can touch ids on both sides of the other.
    OZO_ProjLogMng logs;
    TextLines log;
    for (int id : {1, 3}) {
        OZO_ifopenOp open(id, "/d/" + std::to_string(id) + ".tif", Cell(0, id));
        open.AppendRecordTo(log);
        std::unique_ptr<OZO_Oper> invert(CreateOperation(5));
        // The operation is created on the heap and owned here; the log keeps its record, so the
        // object may go at the end of the round. The loop turns 1 into 2 and 3 into 4.
        invert->SetOperandIds(id, Cell(0, id), id + 1, Cell(1, id));
        invert->AppendRecordTo(log);
    }
    std::unique_ptr<OZO_Oper> second(CreateOperation(5));
    second->SetOperandIds(1, Cell(0, 1), 5, Cell(2, 1));
    second->AppendRecordTo(log);
    logs.TakeOperationLines(log);
    logs.MoveCurrentLine(int(log.size()) - 1);
    logs.AddFileList(1, {"/d/x0.tif", "/d/x1.tif"});
    logs.AddFileList(3, {"/d/y0.tif", "/d/y1.tif"});
    // Two passes bring the batch counter to 1. Both calls return 0, so the result is not the pass
    // number. ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(logs.NextBatchItem(), 0);
    EXPECT_EQ(logs.NextBatchItem(), 0);
    return logs;
}

TEST(BatchListsFollowEdits, DeletingAChainRenumbersOrDropsTheLists) {
    struct Case {
        const char* what;
        int deleted;
        Lists lists;
        std::map<int, std::string> chosen;
        int counter;
    };
    // Deleting 2 removes one id below 3, so list 3 moves to 2. Deleting 1 takes 2 and 5 with it;
    // two of these lie below 3, so list 3 moves to 1.
    const Case cases[] = {
        {"a chain of list 1's operand: list 3 becomes list 2", 2, {{1, {"/d/x0.tif", "/d/x1.tif"}}, {2, {"/d/y0.tif", "/d/y1.tif"}}},
         {{1, "/d/x0.tif"}, {2, "/d/y1.tif"}}, 1},
        {"list 1's own chain: dropped, the batch rewound, list 3 becomes list 1", 1, {{1, {"/d/y0.tif", "/d/y1.tif"}}},
         {{1, "/d/y0.tif"}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OZO_ProjLogMng logs = TwoChains();
        // Copies, since the deletion changes the lists and the revert is compared with them.
        const Lists before = logs.FileLists();
        const auto chosenBefore = logs.ChosenBatchItems();
        int line = -1;
        ASSERT_TRUE(logs.DeleteOperationChain(c.deleted, line));
        EXPECT_EQ(logs.FileLists(), c.lists);
        std::set<int> keys;
        for (const auto& [id, list] : c.lists) keys.insert(id);
        EXPECT_EQ(logs.FileListOperands(), keys);
        EXPECT_EQ(logs.ChosenBatchItems(), c.chosen);
        EXPECT_EQ(logs.BatchCounter(), c.counter);
        // The revert's copy.
        logs.RestoreBatchState();
        EXPECT_EQ(logs.FileLists(), before);
        EXPECT_EQ(logs.FileListOperands(), (std::set<int>{1, 3}));
        EXPECT_EQ(logs.ChosenBatchItems(), chosenBefore);
        // In the second case this undoes the rewind as well, from -1 back to 1.
        EXPECT_EQ(logs.BatchCounter(), 1);
    }
}

TEST(BatchListsFollowEdits, InsertionsShiftTheIdsAboveTheirPlace) {
    struct Case {
        int fromId, shift;
        std::set<int> owners;
    };
    // Ids strictly above fromId move by shift. With owners 1 and 3, a place of 0 moves both, 1 and
    // 2 move just the 3, and 3 moves neither.
    const Case cases[] = {{0, 2, {3, 5}}, {1, 1, {1, 4}}, {2, 3, {1, 6}}, {3, 4, {1, 3}}};
    for (const Case& c : cases) {
        OZO_ProjLogMng logs = TwoChains();
        logs.ShiftFileLists(c.fromId, c.shift);
        EXPECT_EQ(logs.FileListOperands(), c.owners) << c.fromId;
        std::set<int> listed, chosen;
        for (const auto& [id, list] : logs.FileLists()) listed.insert(id);
        for (const auto& [id, path] : logs.ChosenBatchItems()) chosen.insert(id);
        EXPECT_EQ(listed, c.owners);
        EXPECT_EQ(chosen, c.owners);
        // Nothing dropped: the pass goes on.
        EXPECT_EQ(logs.BatchCounter(), 1);
        // The last key is still the list that began on 3, because a shift keeps the order of the
        // ids.
        EXPECT_EQ(logs.ChosenBatchItems().rbegin()->second, "/d/y1.tif");
    }
}

}  // namespace
}  // namespace ozotest
