// The batch state of the project log manager: lists, passes in mixed radix, the batch base name,
// the start line of a pass and the Replace commands' rewrite of the input blocks.
#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "operations/operation_families.h"
#include "project/project_log_manager.h"
#include "tests/project/log_blocks.h"
#include "tests/workbench/doc_fixture.h"
#include "tests/workbench/run_fakes.h"

namespace ozotest {
namespace {

using Pass = std::vector<std::string>;

// The digit before ".tif" is the file's place in its list, so Files("a", 2) gives /d/a0.tif and
// /d/a1.tif and a chosen path shows which entry a pass took. An n of 0 gives an empty list.
std::vector<std::string> Files(const std::string& stem, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("/d/" + stem + std::to_string(i) + ".tif");
    return out;
}

// Every pass's chosen files, lowest id first, until NextBatchItem refuses.
std::vector<Pass> AllPasses(OZO_ProjLogMng& logs) {
    std::vector<Pass> passes;
    // The guard bounds the loop at 100 calls, well above the 12 passes of the largest case here,
    // so a manager that never refuses fails the count check instead of hanging the test. The
    // refusing call also rewinds the batch, which callers check afterwards.
    for (int guard = 0; guard < 100 && logs.NextBatchItem() == 0; ++guard) {
        Pass p;
        for (const auto& [id, path] : logs.ChosenBatchItems()) p.push_back(path);
        passes.push_back(p);
    }
    return passes;
}

TEST(ProjectBatch, PassesChangeTheHighestIdFastest) {
    struct Case {
        const char* name;
        std::vector<int> lengths;  // of the lists of operands 1, 2, ...
        uint64_t count;
    };
    // The 2 x 3 x 2 case has lists of unequal length around the middle digit, so taking the radix
    // of the wrong list shows up as a wrong path.
    const Case cases[] = {{"3 x 2", {3, 2}, 6}, {"2 x 3 x 2", {2, 3, 2}, 12}, {"one of 4", {4}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OZO_ProjLogMng logs;
        const std::string stems = "abc";
        for (size_t i = 0; i < c.lengths.size(); ++i)
            ASSERT_EQ(logs.AddFileList(int(i) + 1, Files(std::string(1, stems[i]), c.lengths[i])), 0);
        EXPECT_EQ(logs.CountBatchItems(), c.count);
        const std::vector<Pass> passes = AllPasses(logs);
        ASSERT_EQ(passes.size(), c.count);
        // Pass k takes, from list i, digit i of k in the radix of the lengths, the last list lowest.
        for (uint64_t k = 0; k < c.count; ++k) {
            // Peels the digits off from the last list to the first. For 3 x 2 and k = 3: 3 % 2 = 1
            // picks b1 and leaves 1, then 1 % 3 = 1 picks a1, so pass 3 is (a1, b1).
            uint64_t rest = k;
            Pass expected(c.lengths.size());
            // The index is unsigned, so it is tested before it is decremented; a condition of i >=
            // 0 would never end.
            for (size_t i = c.lengths.size(); i-- > 0;) {
                expected[i] = "/d/" + std::string(1, stems[i]) + std::to_string(rest % uint64_t(c.lengths[i])) + ".tif";
                rest /= uint64_t(c.lengths[i]);
            }
            EXPECT_EQ(passes[k], expected) << "pass " << k;
        }
        // After the last pass: rewound to the first files.
        EXPECT_EQ(logs.BatchCounter(), -1);
        for (const auto& [id, path] : logs.ChosenBatchItems()) EXPECT_EQ(path, logs.FileLists().at(id).front());
    }
    // The order written out for two lists of 3 and 2.
    OZO_ProjLogMng logs;
    logs.AddFileList(1, {"a0", "a1", "a2"});
    logs.AddFileList(2, {"b0", "b1"});
    EXPECT_EQ(AllPasses(logs), (std::vector<Pass>{{"a0", "b0"}, {"a0", "b1"}, {"a1", "b0"}, {"a1", "b1"}, {"a2", "b0"},
                                                   {"a2", "b1"}}));
}

TEST(ProjectBatch, NoListsAndEmptyLists) {
    // Without lists the product of the lengths is the empty product, 1: the project still runs
    // once, with nothing chosen, and only the second NextBatchItem refuses.
    OZO_ProjLogMng none;
    EXPECT_EQ(none.CountBatchItems(), 1u);
    none.RewindBatch();
    EXPECT_EQ(none.NextBatchItem(), 0);
    EXPECT_TRUE(none.ChosenBatchItems().empty());
    int line = 0;
    none.TakeOperationLines({"<Op>", "<OpCode>1</OpCode>", "</Op>"});
    // The log's one block has no batch input to rewrite, so the pass counts as changing nothing.
    EXPECT_EQ(none.FindBatchStartLine(line), OZO_ProjLogMng::kPassChangesNothing);
    EXPECT_EQ(none.NextBatchItem(), OZO_ProjLogMng::kNoMorePasses);

    OZO_ProjLogMng empty;
    ASSERT_EQ(empty.AddFileList(1, Files("a", 2)), 0);
    // One empty list makes the product 2 x 0 = 0, so not even a first pass is given, although
    // operand 1 has files. Operand 2 has no first file and is therefore absent from the chosen
    // items.
    ASSERT_EQ(empty.AddFileList(2, {}), 0);
    EXPECT_EQ(empty.CountBatchItems(), 0u);
    EXPECT_EQ(empty.ChosenBatchItems(), (std::map<int, std::string>{{1, "/d/a0.tif"}}));
    EXPECT_EQ(empty.NextBatchItem(), OZO_ProjLogMng::kNoMorePasses);
    EXPECT_EQ(empty.BatchCounter(), -1);
}

TEST(ProjectBatch, AtMostFourListsAndACountingPassCounter) {
    OZO_ProjLogMng logs;
    // The ids are 10 to 40, so the limit is on the number of lists and not on the operand ids.
    for (int id = 1; id <= 4; ++id) ASSERT_EQ(logs.AddFileList(id * 10, Files("f", 2)), 0);
    EXPECT_EQ(logs.AddFileList(50, Files("g", 2)), OZOengine::ST_FILE_LISTS_FULL);
    EXPECT_EQ(logs.FileListOperands(), (std::set<int>{10, 20, 30, 40}));
    // One of the four takes a new list.
    ASSERT_EQ(logs.AddFileList(30, Files("h", 3)), 0);
    EXPECT_EQ(logs.FileLists().at(30), Files("h", 3));
    // 2 x 2 x 3 x 2: the length of the new list counts, not that of the one it replaced.
    EXPECT_EQ(logs.CountBatchItems(), 24u);
    EXPECT_EQ(logs.ChosenBatchItems().at(30), "/d/h0.tif");

    // 50,000 x 50,000 passes do not fit the counter (a 32-bit product would wrap to 2,500,000,000 -
    // 2^32 < 0 as an int, or pass as unsigned).
    OZO_ProjLogMng big;
    ASSERT_EQ(big.AddFileList(1, std::vector<std::string>(50000, "x")), 0);
    EXPECT_EQ(big.AddFileList(2, std::vector<std::string>(50000, "y")), OZOengine::ST_FILE_LISTS_FULL);
    // A refused list must leave no trace, or the count would include it.
    EXPECT_EQ(big.FileLists().size(), 1u);
    // 50,000 x 42,949 = 2,147,450,000 is just below 2^31 - 1 = 2,147,483,647; one more file would
    // give 2,147,500,000, above it.
    ASSERT_EQ(big.AddFileList(2, std::vector<std::string>(42949, "y")), 0);
    EXPECT_EQ(big.CountBatchItems(), 50000u * 42949u);
    // 2^32 + 1: a wrapping 32-bit product would count one pass.
    OZO_ProjLogMng wrap;
    ASSERT_EQ(wrap.AddFileList(1, std::vector<std::string>(65537, "x")), 0);
    EXPECT_EQ(wrap.AddFileList(2, std::vector<std::string>(65537, "y")), OZOengine::ST_FILE_LISTS_FULL);
}

TEST(ProjectBatch, BaseNameIsCutWithinTheLastComponent) {
    // Only the last dot after the last slash starts an extension: cell.01.tif loses .tif alone,
    // and the dot in the folder v1.2 cuts nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"/data/cell.01.tif", "/data/cell.01"},
        {"/data/v1.2/cell", "/data/v1.2/cell"},
        {"/data/v1.2/cell.tif", "/data/v1.2/cell"},
        {"/data/plain", "/data/plain"},
    };
    for (const auto& [path, base] : cases) {
        OZO_ProjLogMng logs;
        logs.AddFileList(2, {path});
        // A second list with a higher id: the base name must come from operand 2, the lowest id.
        logs.AddFileList(5, {"/other/z.tif"});
        ASSERT_EQ(logs.NextBatchItem(), 0);
        EXPECT_EQ(logs.OperationLog().GetBaseName(), base) << path;
    }
}

TextLines OpenBlock(int id, const std::string& path, const OZO_Rect& frame) {
    OZO_ifopenOp op(id, path, frame);
    TextLines t;
    op.AppendRecordTo(t);
    return t;
}
// The destination id and its frame go into parallel lists, so each id needs a frame at the same
// index.
TextLines ListBlock(int id, const std::vector<std::string>& files, const OZO_Rect& frame) {
    OZO_ifListOp op;
    op.AddDestinationId(id);
    op.destinationFrames.push_back(frame);
    op.SetFileList(files);
    TextLines t;
    op.AppendRecordTo(t);
    return t;
}
// Both frames are fixed whatever the ids, so these blocks suit checks of codes and ids but not of
// rectangles.
TextLines InvertBlock(int source, int destination) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(5));
    op->SetOperandIds(source, Cell(0, 0), destination, Cell(1, 0));
    TextLines t;
    op->AppendRecordTo(t);
    return t;
}
// The path an open-file block records.
std::string RecordedPath(const TextLines& block) {
    OZO_ifopenOp op;
    // The marker "?" matches no expected path, so an unreadable block fails the comparison; it
    // also keeps front() from being called on an empty list.
    if (op.ReadRecord(block) != 0 || op.destinationNames.empty()) return "?";
    return op.destinationNames.front();
}

TEST(ProjectBatch, StartLineIsTheFirstInputThatDiffers) {
    OZO_ProjLogMng logs;
    // [open x -> 1; invert 1 -> 2; open y -> 3]
    logs.TakeOperationLines(Joined({OpenBlock(1, "/d/x.tif", Cell(0, 0)), InvertBlock(1, 2), OpenBlock(3, "/d/y.tif", Cell(0, 1))}));
    // Start lines are expected at a block's opening line. The indices are taken once, before any
    // pass, so the later steps also require that rewriting a path leaves the number of lines in
    // the log unchanged.
    const std::vector<int> opens = [&] {
        std::vector<int> out;
        for (int i = 0; i < int(logs.OperationLog().Lines().size()); ++i)
            if (logs.OperationLog().Lines()[size_t(i)] == "<Op>") out.push_back(i);
        return out;
    }();
    ASSERT_EQ(opens.size(), 3u);
    // Each list begins with the path already in the log, which is why the first pass has nothing
    // to rewrite.
    logs.AddFileList(1, {"/d/x.tif", "/d/x2.tif"});
    logs.AddFileList(3, {"/d/y.tif", "/d/y2.tif"});
    struct Step {
        int result;
        int line;
        std::string first, third;
    };
    const int last = int(logs.OperationLog().Lines().size()) - 1;
    const Step steps[] = {
        {OZO_ProjLogMng::kPassChangesNothing, last, "/d/x.tif", "/d/y.tif"},  // (x, y): the log already
        {0, opens[2], "/d/x.tif", "/d/y2.tif"},                                 // (x, y2): from open y
        {0, opens[0], "/d/x2.tif", "/d/y.tif"},                                 // (x2, y): both rewritten
        {0, opens[2], "/d/x2.tif", "/d/y2.tif"},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(logs.NextBatchItem(), 0);
        // No step expects -5, so the check below also shows that the line is written when the pass
        // changes nothing.
        int line = -5;
        EXPECT_EQ(logs.FindBatchStartLine(line), s.result) << logs.BatchCounter();
        EXPECT_EQ(line, s.line) << logs.BatchCounter();
        // FindBatchStartLine has by now put the pass's paths into the log: the blocks are read
        // back from it, and their codes and ids must be as before.
        const std::vector<TextLines> blocks = BlockContents(logs.OperationLog().Lines());
        EXPECT_EQ(RecordedPath(blocks[0]), s.first);
        EXPECT_EQ(RecordedPath(blocks[2]), s.third);
        EXPECT_EQ(Blocks(logs.OperationLog().Lines()), (std::vector<std::string>{"1:>1", "5:1>2", "1:>3"}));
    }
}

TEST(ProjectBatch, ReplaceRewritesTheInputBlocks) {
    OZO_ProjLogMng logs;
    TextLines value;
    AppendValueBlock(value, 2, Cell(0, 1), "5");
    // [open a -> 1; value 5 -> 2; list (f0, f1) -> 3; invert 1 -> 4]
    logs.TakeOperationLines(
        Joined({OpenBlock(1, "/d/a.tif", Cell(0, 0)), value, ListBlock(3, {"/d/f0.tif", "/d/f1.tif"}, Cell(0, 2)), InvertBlock(1, 4)}));
    logs.MoveCurrentLine(int(logs.OperationLog().Lines().size()) - 1);
    logs.AddFileList(3, {"/d/f0.tif", "/d/f1.tif"});
    logs.AddFileList(1, {"/d/a.tif", "/d/b.tif"});
    // Operand 4 is made by the invert and has no value block, so its 1.0 must change nothing.
    // Operand 1's new path is not in its list.
    logs.SubstituteBatchInputs({{3, "/n/one.tif"}, {1, "/n/v1.2/new.tif"}},
                               {{2, OZOengine::PixelValue::Real(9.5)}, {4, OZOengine::PixelValue::Real(1.0)}});
    // The list block is an open block now, with its id and rectangle.
    EXPECT_EQ(Blocks(logs.OperationLog().Lines()), (std::vector<std::string>{"1:>1", "21:>2", "1:>3", "5:1>4"}));
    const std::vector<TextLines> blocks = BlockContents(logs.OperationLog().Lines());
    EXPECT_EQ(RecordedPath(blocks[0]), "/n/v1.2/new.tif");
    EXPECT_EQ(RecordedPath(blocks[2]), "/n/one.tif");
    OZO_Rect frame;
    ASSERT_EQ(ReadDestinationRect(blocks[2], frame), 0);
    EXPECT_EQ(frame, Cell(0, 2));
    OZO_vsetOp set;
    ASSERT_EQ(set.ReadRecord(blocks[1]), 0);
    OZOengine::PixelValue v;
    ASSERT_TRUE(set.GetCarriedValue(v));
    EXPECT_EQ(v.d1, 9.5);
    // The base name follows the path put in for operand 1, and its folder's dot is kept.
    EXPECT_EQ(logs.OperationLog().GetBaseName(), "/n/v1.2/new");
    // Operand 3 lost its list; operand 1 keeps its own.
    EXPECT_FALSE(logs.IsFileListOperand(3));
    EXPECT_TRUE(logs.IsFileListOperand(1));
    // The chosen item still comes from operand 1's list, so it differs from the path now in the
    // log.
    EXPECT_EQ(logs.ChosenBatchItems(), (std::map<int, std::string>{{1, "/d/a.tif"}}));
}

TEST(ProjectBatch, RegisteringAListDuringItsOwnPassDoesNotRestartTheBatch) {
    OZO_ProjLogMng logs;
    OZO_ifListOp list;
    list.AddDestinationId(3);
    list.destinationFrames.push_back(Cell(0, 0));
    list.SetFileList({"/d/f0.tif", "/d/f1.tif"});
    // True means the list was newly taken. The operation is registered again below with the same
    // files, as happens when a pass runs the list block itself.
    EXPECT_TRUE(logs.RegisterFileListOperation(list));
    EXPECT_EQ(logs.FileLists().at(3), (std::vector<std::string>{"/d/f0.tif", "/d/f1.tif"}));
    ASSERT_EQ(logs.NextBatchItem(), 0);
    // The first call moves the counter from -1 to 0 and the second to 1, so the batch is at f1
    // when the list is registered again.
    ASSERT_EQ(logs.NextBatchItem(), 0);
    // Taking the same list anew would rewind the counter and choose f0 again, so a batch whose
    // every pass registers its list would never get past its first files.
    EXPECT_FALSE(logs.RegisterFileListOperation(list));
    EXPECT_EQ(logs.BatchCounter(), 1);
    EXPECT_EQ(logs.ChosenBatchItems().at(3), "/d/f1.tif");
    // An operation without a list registers nothing.
    OZO_ifopenOp open(4, "/d/a.tif", Cell(0, 1));
    EXPECT_FALSE(logs.RegisterFileListOperation(open));
    // The old entry shows that GetFileList empties its output for an operand without a list,
    // rather than leaving it as it was.
    std::vector<std::string> out{"stale"};
    logs.GetFileList(4, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace ozotest
