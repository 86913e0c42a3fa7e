/*
 * Checks a log of operations kept as plain text lines, where each block is a record between an
 * opening and a closing tag. Small logs are built by hand or by appending records, then asked for
 * line positions, edited, and read back into operations. Positions tie the calls together: a
 * lookup that finds a block tends to give the closing line before it, or 0 for the first block,
 * and the reading calls search forward from such a line. Work counters show that lookups reuse
 * what was indexed until the lines change. Edits that are refused must leave the lines as they
 * were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "engine/core/status_codes.h"
#include "operations/operation_families.h"
#include "operations/record_numbers.h"
#include "project/operation_log.h"

using namespace OZOengine::status_codes;

namespace {

// An open-file record as the open operation writes it.
TextLines OpenRecord(int id, const std::string& path) {
    return {"<OpCode>1</OpCode>",          "<OpdIdDest1>" + std::to_string(id) + "</OpdIdDest1>",
            "<OpdPathDest1>" + path + "</OpdPathDest1>", "<OpdTopDest1>10</OpdTopDest1>",
            "<OpdLeftDest1>10</OpdLeftDest1>",         "<OpdBotDest1>100</OpdBotDest1>",
            "<OpdRghtDest1>130</OpdRghtDest1>"};
}

// The two-block example log: open → 1 (lines 0-3), invert 1 → 2 (lines 4-8).
OZO_OperLog ExampleLog() {
    // These records carry no frames, so this log serves the finders and line edits; loading an
    // operation from it would need the frame elements too.
    OZO_OperLog log;
    log.SetLines({"<Op>", "<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "</Op>", "<Op>",
                 "<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>", "</Op>"});
    return log;
}

// The example log with a complete open record in its first block (lines 0-8, then 9-13).
OZO_OperLog ExampleLogWithPath() {
    // Built through AppendBlock, so the tags come from the log itself. The second record still has
    // ids without frames, which the loading test relies on for a refusal.
    OZO_OperLog log;
    log.AppendBlock(OpenRecord(1, "/img/a.tif"));
    log.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>"});
    return log;
}

TEST(OperationLog, AppendBlockWrapsTheRecordAndEndsTheRevertCopy) {
    // The saved lines stand for a revert copy; they are set first so that the append has something
    // to drop. The result 3 is neither the new size, 5, nor the closing line, 4.
    OZO_OperLog log;
    log.SetSavedLines({"<Op>", "</Op>"});
    EXPECT_EQ(log.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>"}), 3);
    ASSERT_EQ(log.Lines().size(), 5u);
    EXPECT_EQ(log.Lines().front(), "<Op>");
    EXPECT_EQ(log.Lines().back(), "</Op>");
    EXPECT_TRUE(log.SavedLines().empty());
}

// The file's order: the first blocks in the order given, the lines after them as they stand; an order
// that does not fit the log leaves it as it is, and an edit of the log forgets the order.
TEST(OperationLog, FileLinesPutTheRebuiltBlocksInTheFileOrder) {
    OZO_OperLog log;
    log.SetLines({"<Op>", "a", "</Op>", "<Op>", "b", "b", "</Op>", "<Op>", "c", "</Op>", "<Op>", "d", "</Op>"});
    const TextLines lines = log.Lines();
    struct Case {
        std::vector<int> order;
        TextLines file;
    };
    // Entries are block numbers from 0. {1, 0, 2} gives b, a, c and leaves d after them, since it
    // is not named. The last three orders do not fit: 0 comes twice, block 4 does not exist, and
    // five entries are too many for four blocks, so the file gets the plain lines.
    const Case cases[] = {
        {{}, lines},
        {{0, 1, 2}, lines},
        {{1, 0, 2}, {"<Op>", "b", "b", "</Op>", "<Op>", "a", "</Op>", "<Op>", "c", "</Op>", "<Op>", "d", "</Op>"}},
        {{2, 0, 1, 3}, {"<Op>", "c", "</Op>", "<Op>", "a", "</Op>", "<Op>", "b", "b", "</Op>", "<Op>", "d", "</Op>"}},
        {{0, 0, 1}, lines},
        {{0, 4, 1}, lines},
        {{4, 3, 2, 1, 0}, lines},
    };
    for (const Case& c : cases) {
        // The same log takes one order after another, so each call must replace the order before
        // it. Lines() stays the run order whatever the file order is.
        log.KeepFileOrder(c.order);
        EXPECT_EQ(log.FileLines(), c.file) << ::testing::PrintToString(c.order);
        EXPECT_EQ(log.Lines(), lines);
    }
    EXPECT_EQ(log.BlocksThrough(-1), 0);
    EXPECT_EQ(log.BlocksThrough(1), 0);
    EXPECT_EQ(log.BlocksThrough(2), 1);
    EXPECT_EQ(log.BlocksThrough(9), 3);
    EXPECT_EQ(log.BlocksThrough(99), 4);
    EXPECT_EQ(log.CloseOfBlock(0), -1);
    EXPECT_EQ(log.CloseOfBlock(2), 6);
    EXPECT_EQ(log.CloseOfBlock(5), -1);

    // The order is set again before each edit, because the edit before has already cleared it;
    // without that the later checks would pass on an order that was empty anyway.
    log.KeepFileOrder({1, 0});
    log.AppendBlock({"e"});
    EXPECT_TRUE(log.FileOrder().empty());
    log.KeepFileOrder({1, 0});
    log.TruncateAfter(9);
    EXPECT_TRUE(log.FileOrder().empty());
    log.KeepFileOrder({1, 0});
    EXPECT_TRUE(log.DeleteBlock(0));
    EXPECT_TRUE(log.FileOrder().empty());
}

TEST(OperationLog, FindersOnTheExampleLog) {
    const OZO_OperLog log = ExampleLog();
    struct Case {
        const char* what;
        int got;
        int expected;
    } cases[] = {
        {"FindProducer(1)", log.FindProducer(1), 0},
        {"FindProducer(2)", log.FindProducer(2), 3},
        {"FindProducer(3)", log.FindProducer(3), -1},
        {"FindConsumerByCode(1, 5)", log.FindConsumerByCode(1, 5), 3},
        {"FindConsumerByCode(1, 2)", log.FindConsumerByCode(1, 2), -1},
        {"GetOpCode(3)", log.GetOpCode(3), 5},
        {"GetOpCode(4)", log.GetOpCode(4), 5},
        {"GetOpCode(0)", log.GetOpCode(0), 1},
        {"GetOpCode(8): no block follows", log.GetOpCode(8), 0},
        {"GetOpCode(-1)", log.GetOpCode(-1), 0},
        {"GetOpCode(40)", log.GetOpCode(40), 0},
        {"FindLastOp", log.FindLastOp(), 4},
        {"FindPrecedingBlock(7)", log.FindPrecedingBlock(7), 3},
        {"FindPrecedingBlock(2): first block", log.FindPrecedingBlock(2), -1},
        {"FindPrecedingBlock(8): last line", log.FindPrecedingBlock(8), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // With no lines there is no last block, and the answer is -1, not 0, which would name a first
    // line.
    EXPECT_EQ(OZO_OperLog().FindLastOp(), -1);
    OZO_OperLog one;
    one.SetLines({"<Op>"});
    EXPECT_EQ(one.FindProducer(1), -1) << "fewer than two lines are not walked";
}

// The finders answer from what was read once per state of the lines: asked again, they read no line;
// an input's path rewritten in place reads its one block again; an appended block adds its lines to
// what was indexed.
TEST(OperationLog, FindersReadTheLinesOncePerChange) {
    // Two hundred chained blocks: the open makes 1, and each invert reads the id before its own.
    // The log is long enough that reading it again for a lookup would show clearly in the
    // counters.
    OZO_OperLog log;
    log.AppendBlock(OpenRecord(1, "/img/a.tif"));
    for (int id = 2; id <= 200; ++id)
        log.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>" + std::to_string(id - 1) + "</OpdIdSrc1>",
                         "<OpdIdDest1>" + std::to_string(id) + "</OpdIdDest1>"});
    // 9 lines for the open block, 5 for each invert.
    const int lastClose = 9 + 199 * 5 - 1;
    // 9 + 199 * 5 - 1 = 1003, so the log has 1004 lines and its last block spans 999-1003.
    ASSERT_EQ(int(log.Lines().size()), lastClose + 1);
    // The counters run on across the whole process, so the checks below compare differences
    // between two readings, never the totals.
    auto work = [] { return ozo::Work().Now(); };
    const ozo::WorkCounts start = work();
    EXPECT_EQ(log.FindProducer(200), lastClose - 5);
    const ozo::WorkCounts first = work();
    EXPECT_EQ(first.linesIndexed - start.linesIndexed, log.Lines().size()) << "indexed when first asked";
    EXPECT_EQ(first.blocksRead - start.blocksRead, 200u);
    // From here to the next reading of the counters, hits, misses and other kinds of lookup must
    // be answered from that index. A miss such as 201 must not start a new walk through the lines.
    EXPECT_EQ(log.FindProducer(1), 0);
    EXPECT_EQ(log.FindProducer(201), -1);
    EXPECT_EQ(log.FindConsumerByCode(1, 5), 8);
    EXPECT_EQ(log.FindConsumerByCode(1, 2), -1);
    EXPECT_EQ(log.GetOpCode(lastClose - 5), 5);
    EXPECT_EQ(log.BlockIds(8, "OpdIdDest"), std::vector<int>{2});
    EXPECT_EQ(log.BlocksThrough(lastClose), 200);
    EXPECT_EQ(log.CloseOfBlock(2), 13);
    EXPECT_EQ(log.FindLastOp(), lastClose - 4);
    const ozo::WorkCounts again = work();
    EXPECT_EQ(again.blocksRead, first.blocksRead);
    EXPECT_EQ(again.linesRead, first.linesRead);
    EXPECT_EQ(again.linesIndexed, first.linesIndexed);

    // Rewriting the path keeps the line count and the tags in place, so the positions found before
    // still hold and no line is indexed again.
    EXPECT_EQ(log.SetInputFilePath(1, "/img/b.tif"), 0);
    EXPECT_EQ(log.FindProducer(200), lastClose - 5);
    const ozo::WorkCounts rewritten = work();
    EXPECT_EQ(rewritten.linesIndexed, again.linesIndexed);
    EXPECT_LE(rewritten.blocksRead - again.blocksRead, 2u) << "the input's block, read and read back";

    log.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>200</OpdIdSrc1>", "<OpdIdDest1>201</OpdIdDest1>"});
    EXPECT_EQ(log.FindProducer(201), lastClose);
    const ozo::WorkCounts appended = work();
    EXPECT_EQ(appended.linesIndexed - rewritten.linesIndexed, 5u);
    // A line set by hand is read as the file would be: the whole log indexed again.
    TextLines text = log.Lines();
    text[size_t(lastClose + 4)] = "<OpdIdDest1>7</OpdIdDest1>";
    log.SetLines(text);
    EXPECT_EQ(log.FindProducer(201), -1);
    EXPECT_EQ(work().linesIndexed - appended.linesIndexed, text.size());
}

TEST(OperationLog, OpCodeIsTheBlocksOwnWhateverItsShape) {
    // The code belongs to the first block that opens at or after the position, and the search does
    // not go on to a later block when that one has no code.
    OZO_OperLog log;
    log.SetLines({"<Proj>",
                 "<Op>", "<Dest1>3</Dest1>", "</Op>",                                  // 1: no code
                 "<Op>", "<OpCode>21</OpCode>", "</Op>",                               // 4
                 "<Op><OpCode>7</OpCode></Op>",                                        // 7: on one line
                 "<Op>", "<ListDest1>", "/a.tif", "/b.tif", "</ListDest1>", "<OpCode>122</OpCode>", "</Op>",  // 8
                 "<Op>", "<OpCode>9</OpCode>"});                                        // 15: never closed
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 21}, {4, 21}, {5, 7}, {7, 7}, {8, 122}, {10, 9}, {14, 9}, {15, 9}};
    for (const auto& [position, code] : cases) EXPECT_EQ(log.GetOpCode(position), code) << position;
}

TEST(OperationLog, RedoEndTakesCopiesWithTheNextBlock) {
    // A redo runs from the current line to the closing line of the next block, and -1 as the
    // current line means nothing has run yet. After the last block the answer is -1.
    OZO_OperLog log = ExampleLog();
    const std::pair<int, int> plain[] = {{-1, 3}, {3, 8}, {8, -1}};
    for (auto [current, end] : plain) {
        log.SetCurrentLine(current);
        EXPECT_EQ(log.FindRedoEnd(), end) << "from " << current;
    }
    // Blocks closing at 3, 8 (a copy) and 14.
    OZO_OperLog copies;
    // Code 4 is the copy. The third record has four lines, so its block takes six, 9-14, and
    // closes on 14 rather than 13.
    copies.AppendBlock({"<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>"});
    copies.AppendBlock({"<OpCode>4</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>"});
    copies.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>2</OpdIdSrc1>", "<OpdIdDest1>3</OpdIdDest1>",
                        "<OpdIdSrc2>1</OpdIdSrc2>"});
    ASSERT_EQ(copies.Lines().size(), 15u);
    // From 3 the next block is the copy closing on 8; it cannot end the step, so the end moves on
    // to 14. From -1 the next block is the open, which is no copy, and the end is 3.
    copies.SetCurrentLine(3);
    EXPECT_EQ(copies.FindRedoEnd(), 14);
    copies.SetCurrentLine(-1);
    EXPECT_EQ(copies.FindRedoEnd(), 3);
    // A log ending with a copy runs to its end.
    copies.TruncateAfter(8);
    copies.SetCurrentLine(3);
    EXPECT_GT(copies.FindRedoEnd(), 8);
    // A loose line after the last block makes the log longer than the current line without adding
    // a block, so the end must be judged by blocks and not by lines left.
    TextLines text = copies.Lines();
    text.push_back("<OpCode>9</OpCode>");
    copies.SetLines(text);
    copies.SetCurrentLine(8);
    EXPECT_EQ(copies.FindRedoEnd(), -1) << "no block after the current line";
}

TEST(OperationLog, PrecedingBlockPassesOverCopies) {
    OZO_OperLog log;
    log.AppendBlock({"<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>"});                                 // 0-3
    log.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>"});     // 4-8
    log.AppendBlock({"<OpCode>4</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>3</OpdIdDest1>"});     // 9-13
    log.AppendBlock({"<OpCode>2</OpCode>", "<OpdIdSrc1>3</OpdIdSrc1>"});                                   // 14-17
    log.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>3</OpdIdSrc1>", "<OpdIdDest1>4</OpdIdDest1>"});     // 18-22
    EXPECT_EQ(log.FindPrecedingBlock(12), 3) << "the walk passes over the copy to the block before it";
    EXPECT_EQ(log.FindPrecedingBlock(16), 13);
}

TEST(OperationLog, TruncateAfterKeepsUpToTheLine) {
    const std::pair<int, size_t> cases[] = {{3, 4}, {8, 9}, {20, 9}, {-1, 0}};
    for (auto [line, kept] : cases) {
        OZO_OperLog log = ExampleLog();
        log.TruncateAfter(line);
        EXPECT_EQ(log.Lines().size(), kept) << line;
    }
}

TEST(OperationLog, OverwriteAndReplaceCheckTheTagsAndLeaveLinesOnFailure) {
    const TextLines two = {"<OpCode>6</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>"};
    const TextLines three = {"<OpCode>6</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>"};
    struct Case {
        const char* what;
        int result;
        TextLines lines;
    };
    // A fresh example log gives the expected lines, since each refused edit below works on its own
    // log.
    const TextLines before = ExampleLog().Lines();
    std::vector<Case> cases;
    {
        OZO_OperLog log = ExampleLog();
        // The closing tag is looked for at 4 + 2 + 1 = 7, which is still content, hence the end
        // tag status. Braced values are evaluated left to right, so the lines are taken after the
        // edit has been tried.
        cases.push_back({"overwrite two lines at 4", log.OverwriteBlock(two, 4), log.Lines()});
    }
    {
        OZO_OperLog log = ExampleLog();
        cases.push_back({"overwrite at a content line", log.OverwriteBlock(three, 5), log.Lines()});
    }
    {
        OZO_OperLog log = ExampleLog();
        cases.push_back({"overwrite beyond the end", log.OverwriteBlock(three, 40), log.Lines()});
    }
    {
        OZO_OperLog log = ExampleLog();
        cases.push_back({"replace with a wrong old count", log.ReplaceBlock(two, 2, 4), log.Lines()});
    }
    {
        OZO_OperLog log = ExampleLog();
        cases.push_back({"replace at a closing line", log.ReplaceBlock(two, 3, 3), log.Lines()});
    }
    // In the order the cases were pushed; the loop pairs the two lists by index.
    const int expected[] = {ST_PROJECT_NO_END_TAG, ST_PROJECT_NO_START_TAG, ST_PROJECT_NO_START_TAG,
                            ST_PROJECT_NO_END_TAG, ST_PROJECT_NO_START_TAG};
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
        EXPECT_EQ(cases[i].lines, before) << cases[i].what;
    }

    OZO_OperLog log = ExampleLog();
    // Three lines for three keep the size at 9. The replacement then names the old count 3 and
    // gives two lines, so the log shrinks to 8.
    EXPECT_EQ(log.OverwriteBlock(three, 4), 0);
    EXPECT_EQ(log.Lines().size(), 9u);
    EXPECT_EQ(log.Lines()[5], "<OpCode>6</OpCode>");
    EXPECT_EQ(log.ReplaceBlock(two, 3, 4), 0);
    EXPECT_EQ(log.Lines(), (TextLines{"<Op>", "<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "</Op>", "<Op>",
                                    "<OpCode>6</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "</Op>"}));
}

TEST(OperationLog, DeleteBlockFromEitherPositionForm) {
    // Both the closing line before the block, 3, and its own opening line, 4, name the second
    // block, so a finder's answer can be handed straight to DeleteBlock.
    for (int position : {3, 4}) {
        OZO_OperLog log = ExampleLog();
        EXPECT_TRUE(log.DeleteBlock(position));
        EXPECT_EQ(log.Lines(), (TextLines{"<Op>", "<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "</Op>"}));
    }
    OZO_OperLog log = ExampleLog();
    EXPECT_FALSE(log.DeleteBlock(8));
    EXPECT_FALSE(log.DeleteBlock(-2));
    EXPECT_EQ(log.Lines().size(), 9u);
    OZO_OperLog open;
    open.SetLines({"<Op>", "<OpCode>1</OpCode>"});
    EXPECT_FALSE(open.DeleteBlock(0)) << "a block that never closes is not cut";
}

// What a record read from the log in place holds against what the same record read from a copy
// of its lines holds.
void ExpectSameRecord(const OZO_Oper& inPlace, const OZO_Oper& copied) {
    // Ties compare whole lists by reference, without copying them. The record lines the operations
    // hold are left out of the comparison.
    EXPECT_EQ(std::tie(inPlace.sourceIds, inPlace.destinationIds), std::tie(copied.sourceIds, copied.destinationIds));
    EXPECT_EQ(std::tie(inPlace.sourceFrames, inPlace.destinationFrames),
              std::tie(copied.sourceFrames, copied.destinationFrames));
    EXPECT_EQ(inPlace.destinationNames, copied.destinationNames);
    std::vector<std::string> inPlaceFiles, copiedFiles;
    inPlace.GetFileList(inPlaceFiles);
    copied.GetFileList(copiedFiles);
    EXPECT_EQ(inPlaceFiles, copiedFiles);
}

TEST(OperationLog, LoadOperationParametersReadsTheBlockOrRefuses) {
    // Position 0 finds the open record, and position 8, its closing line, finds the invert, which
    // has ids but no frame and is refused for its top edge.
    OZO_OperLog log = ExampleLogWithPath();
    std::unique_ptr<OZO_Oper> op(CreateOperation(1));
    EXPECT_EQ(log.LoadOperationParameters(0, op.get()), 0);
    EXPECT_EQ(op->destinationNames.at(0), "/img/a.tif");
    std::unique_ptr<OZO_Oper> invert(CreateOperation(5));
    EXPECT_EQ(log.LoadOperationParameters(8, invert.get()), ST_PROJECT_NO_RECT_TOP) << "the record's own code";
    EXPECT_EQ(log.LoadOperationParameters(40, op.get()), 534);
    // A record that reads but asks for a frame no cell holds is refused before anything is made.
    OZO_OperLog wide;
    // The right edge is the last line of the record. With left at 10 the record still reads, but
    // the frame would be 9999990 wide, so the check after the reading refuses it.
    TextLines record = OpenRecord(1, "/img/a.tif");
    record.back() = "<OpdRghtDest1>10000000</OpdRghtDest1>";
    wide.AppendBlock(record);
    EXPECT_EQ(wide.LoadOperationParameters(0, op.get()), ST_PROJECT_INVALID);
    EXPECT_EQ(OZO_OperLog().LoadOperationParameters(0, op.get()), 534);
}

TEST(OperationLog, ARecordReadInPlaceReadsAsTheBlocksCopy) {
    // Blocks as a log can hold them: whole, on one line, never closed, with a stray tag or a list.
    const TextLines invert = {"<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>",
                              "<OpdTopSrc1>10</OpdTopSrc1>", "<OpdLeftSrc1>10</OpdLeftSrc1>", "<OpdBotSrc1>100</OpdBotSrc1>",
                              "<OpdRghtSrc1>130</OpdRghtSrc1>", "<OpdTopDest1>10</OpdTopDest1>",
                              "<OpdLeftDest1>180</OpdLeftDest1>", "<OpdBotDest1>100</OpdBotDest1>",
                              "<OpdRghtDest1>300</OpdRghtDest1>"};
    // Puts the tags round a record; with close false the block runs to the end of the log, or into
    // whatever follows it.
    const auto block = [](TextLines record, bool close = true) {
        record.insert(record.begin(), "<Op>");
        if (close) record.push_back("</Op>");
        return record;
    };
    // Strings the parts into one list of lines, so blocks and loose tags can stand side by side.
    const auto join = [](std::initializer_list<TextLines> parts) {
        TextLines out;
        for (const TextLines& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The stray line comes before the real destination id and has text in front of its tag, so a
    // search for the tag anywhere in a line would find 7 where the element says 2.
    TextLines stray = invert;
    stray.insert(stray.begin() + 2, "x <OpdIdDest1>7</OpdIdDest1>");
    TextLines list = OpenRecord(3, "/img/a.tif");
    list[0] = "<OpCode>122</OpCode>";
    // The list goes in after the path, and its second name holds an escaped character, so reading
    // in place must treat the text as the copy's reading does.
    list.insert(list.begin() + 3, {"<OpdListDest1>", "/img/a.tif", "/img/b&lt;.tif", "</OpdListDest1>"});
    const TextLines logs[] = {
        join({block(invert), block(list)}),
        join({block(invert), block(invert, false)}),
        join({{"<Op><OpCode>5</OpCode></Op>"}, block(invert)}),
        join({block(stray), block({"<OpCode>5</OpCode>", "<Op>", "<OpdIdSrc1>4</OpdIdSrc1>"})}),
        join({block(OpenRecord(1, "/img/a.tif")), {"<Op>"}}),
    };
    for (const TextLines& lines : logs) {
        OZO_OperLog log;
        log.SetLines(lines);
        // Starting from each line, not just from opening tags, covers positions inside a block,
        // where the next block is meant, and positions after the last one, where none is found.
        for (int position = 0; position < int(lines.size()); ++position) {
            SCOPED_TRACE(::testing::PrintToString(lines) + " from " + std::to_string(position));
            TextLines copy;
            ExtractElementLines(lines, "Op", position, copy);
            // A position with no block gives an empty copy; the floor of 1 still yields an
            // operation on both sides, so the refusal can be compared as well.
            const int code = std::max(1, OperationCodeOf(copy));
            std::unique_ptr<OZO_Oper> inPlace(CreateOperation(code)), copied(CreateOperation(code));
            ASSERT_TRUE(inPlace && copied);
            // The expected status is built in two steps, reading first and the check only when the
            // reading succeeds, so a reading error is the one reported.
            int status = copied->ReadRecord(copy);
            if (status == 0) status = CheckBlockRecord(copy);
            EXPECT_EQ(log.LoadOperationParameters(position, inPlace.get()), status);
            ExpectSameRecord(*inPlace, *copied);
        }
    }
}

TEST(OperationLog, ABlockReadAgainReadsItsLinesAsTheyNowStand) {
    // Each read after the first may reuse what the reads before worked out (the third what the
    // second read); each rewrite in place (the same line count, no tag moved) must be seen, in the
    // block rewritten and not in its neighbour.
    const TextLines invert = {"<OpCode>5</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>",
                              "<OpdTopSrc1>10</OpdTopSrc1>", "<OpdLeftSrc1>10</OpdLeftSrc1>", "<OpdBotSrc1>100</OpdBotSrc1>",
                              "<OpdRghtSrc1>130</OpdRghtSrc1>", "<OpdTopDest1>10</OpdTopDest1>",
                              "<OpdLeftDest1>180</OpdLeftDest1>", "<OpdBotDest1>100</OpdBotDest1>",
                              "<OpdRghtDest1>300</OpdRghtDest1>"};
    struct Edit {
        const char* what;
        int line;  // of the invert block's content, from 0
        const char* text;
    };
    // The edits add up, as each works on the lines the one before left. The left edge moves to
    // 200, so a right edge of 900 asks for a frame 700 wide, and 310 brings it back to 110.
    const Edit edits[] = {
        {"a frame moved", 8, "<OpdLeftDest1>200</OpdLeftDest1>"},
        {"a frame wider than a cell, which the check refuses", 10, "<OpdRghtDest1>900</OpdRghtDest1>"},
        {"the frame narrowed again", 10, "<OpdRghtDest1>310</OpdRghtDest1>"},
        {"a source renumbered", 1, "<OpdIdSrc1>4</OpdIdSrc1>"},
        {"a name met twice, the first line answering", 3, "<OpdIdSrc1>6</OpdIdSrc1>"},
        {"the twice-met name gone again", 3, "<OpdTopSrc1>20</OpdTopSrc1>"},
        {"a line no table answers", 2, "x <OpdIdDest1>7</OpdIdDest1>"},
        {"the line an element again", 2, "<OpdIdDest1>3</OpdIdDest1>"},
        {"a value missing its close", 5, "<OpdBotSrc1>90"},
    };
    OZO_OperLog log;
    log.AppendBlock(OpenRecord(1, "/img/a.tif"));
    const int open = int(log.Lines().size());
    log.AppendBlock(invert);
    TextLines now = invert;
    const auto readsAsCopy = [&log](const std::string& when) {
        const TextLines lines = log.Lines();
        // Both blocks are read after each edit, so a change that leaked into the unedited
        // neighbour would show there.
        for (int position : {0, 9}) {
            SCOPED_TRACE(when + ", block from " + std::to_string(position));
            TextLines copy;
            ExtractElementLines(lines, "Op", position, copy);
            const int code = OperationCodeOf(copy);
            std::unique_ptr<OZO_Oper> copied(CreateOperation(code));
            int status = copied->ReadRecord(copy);
            if (status == 0) status = CheckBlockRecord(copy);
            // Each read fills a new operation, so nothing left over from the read before can hide
            // a value that was not read.
            for (int read = 0; read < 3; ++read) {
                std::unique_ptr<OZO_Oper> inPlace(CreateOperation(code));
                EXPECT_EQ(log.LoadOperationParameters(position, inPlace.get()), status);
                ExpectSameRecord(*inPlace, *copied);
            }
        }
    };
    readsAsCopy("as appended");
    for (const Edit& e : edits) {
        now[size_t(e.line)] = e.text;
        ASSERT_EQ(log.OverwriteBlock(now, open), 0) << e.what;
        readsAsCopy(e.what);
    }
    // The open block's path rewritten, as a pass does, and a block appended after both were read.
    log.SetInputFilePath(1, "/img/b.tif");
    // The path belongs to the first block; the second still has the unclosed value from the last
    // edit, so its status must stay as it was too.
    readsAsCopy("a new path");
    log.AppendBlock({"<OpCode>5</OpCode>"});
    readsAsCopy("a block appended");
}

TEST(OperationLog, InputsAreListedAndRewritten) {
    OZO_OperLog log = ExampleLogWithPath();
    log.AppendBlock({"<OpCode>21</OpCode>", "<OpdIdDest1>3</OpdIdDest1>", "<OpdVal>2.5</OpdVal>",
                     "<OpdTopDest1>100</OpdTopDest1>", "<OpdLeftDest1>10</OpdLeftDest1>",
                     "<OpdBotDest1>190</OpdBotDest1>", "<OpdRghtDest1>130</OpdRghtDest1>"});
    // The stale entry must be gone afterwards: the list is replaced, not added to.
    std::vector<InputFileInfo> files{{9, "stale"}};
    std::vector<InputValInfo> values;
    log.GetOperationInputs(files, values);
    // Of the three blocks, the open gives a file and code 21 a value; the invert reads another
    // operand and appears in neither list.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].id, 1);
    EXPECT_EQ(files[0].path, "/img/a.tif");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].id, 3);
    EXPECT_DOUBLE_EQ(values[0].value.Modulus(), 2.5);

    // Failure is told by a line number at or past the last line, and success by 0. An empty log
    // also gives 0, so 0 alone does not prove that a path was written.
    const size_t count = log.Lines().size();
    EXPECT_EQ(log.SetInputFilePath(1, "/img/b c.tif"), 0);
    EXPECT_EQ(log.Lines().size(), count);
    EXPECT_EQ(log.Lines()[3], "<OpdPathDest1>/img/b c.tif</OpdPathDest1>");
    EXPECT_GE(log.SetInputFilePath(2, "/x.tif"), static_cast<int>(count) - 1) << "no input block makes 2";
    EXPECT_EQ(OZO_OperLog().SetInputFilePath(1, "/x.tif"), 0);
    OZO_OperLog broken;
    // Three record lines and two tags make five lines, so 4 is the last line. The lines are
    // compared as well, since a path written before the frame was found wanting would stay in the
    // log.
    broken.AppendBlock({"<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "<OpdPathDest1>/a.tif</OpdPathDest1>"});
    const TextLines before = broken.Lines();
    EXPECT_GE(broken.SetInputFilePath(1, "/b.tif"), 4) << "a record without its frame is not rewritten";
    EXPECT_EQ(broken.Lines(), before);
}

TEST(OperationLog, ConvertToFileListKeepsIdAndFrame) {
    OZO_OperLog log = ExampleLogWithPath();
    // The open block turns into a file list block, code 122, under the same id, so operations that
    // read operand 1 need no change.
    EXPECT_EQ(log.ConvertToFileList(1, {"/img/a.tif", "/img/b.tif"}), 0);
    std::unique_ptr<OZO_Oper> list(CreateOperation(122));
    ASSERT_EQ(log.GetOpCode(0), 122);
    ASSERT_EQ(log.LoadOperationParameters(0, list.get()), 0);
    EXPECT_EQ(list->destinationIds.at(0), 1);
    EXPECT_EQ(list->destinationFrames.at(0), (OZO_Rect{10, 10, 130, 100}));
    std::vector<std::string> files;
    list->GetFileList(files);
    EXPECT_EQ(files, (std::vector<std::string>{"/img/a.tif", "/img/b.tif"}));
    // The block may change its length here, so the expected position is looked up as the first
    // closing tag instead of being written as a number.
    EXPECT_EQ(log.FindProducer(2), FindLineContaining(log.Lines(), "</Op>", 0, false)) << "the next block is still found";
}

TEST(OperationLog, ExtractFromProjectAppendsOrKeepsTheStart) {
    OZO_OperLog log = ExampleLog();
    const TextLines noLog = {"<?xml version=\"1.0\" ?>", "<Proj>", "</Proj>"};
    // With no log in the project the given start line comes back and the nine lines stay.
    EXPECT_EQ(log.ExtractFromProject(noLog, 1), 1);
    EXPECT_EQ(log.Lines().size(), 9u);
    const TextLines project = {"<Proj>", "<OpLog>", "<Op>", "<OpCode>7</OpCode>", "</Op>", "</OpLog>", "</Proj>"};
    // The result 5 is the line of the log's closing tag in the project. The three lines between
    // the log tags are added, 9 + 3 = 12.
    EXPECT_EQ(log.ExtractFromProject(project, 0), 5);
    EXPECT_EQ(log.Lines().size(), 12u) << "appended, not replaced";
}

}  // namespace
