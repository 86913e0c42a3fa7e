/*
 * Checks that an operation store finds operations by operand id, describes and paints their icons,
 * and writes project logs whose ids make room for an edit. Made, Open and Save build operations
 * whose frames lie on the grid of Cell, and the tests hand them to a store. Log text is compared
 * through Blocks, which shrinks a block to its code and ids. The tests of whole logs share the
 * StoredChain fixture, which takes a Snapshot after filling its store and compares it again at the
 * end. Tests that paint call TestApplication before they touch an image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "operations/operation_families.h"
#include "tests/platform/qt_application.h"
#include "workbench/operation_icons.h"
#include "workbench/operation_store.h"

using namespace OZOengine::status_codes;

namespace {

// The frame of grid cell (column, row): 120 x 90 thumbnails 40 apart.
OZO_Rect Cell(int column, int row) {
    // The steps are thumbnail plus gap: 120 + 40 across and 90 + 40 down. Cell(1, 0) is {200, 40,
    // 320, 130}, and the middle of row 0 is y = 85.
    const int left = 40 + column * 160, top = 40 + row * 130;
    return {left, top, left + 120, top + 90};
}

// An operation of the code with its ids and frames given as the operand manager gives them.
std::unique_ptr<OZO_Oper> Made(int code, std::vector<int> sources, std::vector<int> destinations) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    for (size_t k = 0; k < sources.size(); ++k) {
        op->AddSourceId(sources[k]);
        // Operand ids start at 1, so id 1 lies in column 0. The row is the source's position in
        // the list: sources {2, 1} get Cell(1, 0) and Cell(0, 1), while destinations all lie in
        // row 0.
        op->sourceFrames.push_back(Cell(sources[k] - 1, int(k)));
    }
    for (int d : destinations) op->AppendDestination(d, Cell(d - 1, 0));
    // Comes last, once the ids and frames are in place, because tests compare the record lines as
    // well as the ids.
    op->WriteRecord();
    return op;
}

std::unique_ptr<OZO_Oper> Open(int id) {
    return std::make_unique<OZO_ifopenOp>(id, "/img/cell" + std::to_string(id) + ".tif", Cell(id - 1, 0));
}

// The file type decides the operation code, as the lookup test shows: type 1 gives code 2, type 10
// gives 43 and type 11 gives 188.
std::unique_ptr<OZO_Oper> Save(int source, int fileType = 1) {
    return std::unique_ptr<OZO_Oper>(CreateSaveOperation(source, "/img/out", Cell(source - 1, 0), fileType));
}

// release() gives up the unique_ptr's ownership, so the operation is not deleted here when the
// parameter goes out of scope.
OZO_OperStore::Position Add(OZO_OperStore& store, std::unique_ptr<OZO_Oper> op) { return store.Add(op.release()); }

// The blocks of log lines as "code:sources>destination", e.g. "5:1>2", "2:3>" for a save.
std::vector<std::string> Blocks(const TextLines& lines) {
    // Collects the lines between the block tags and builds the text at the closing tag. Lines
    // outside a block are skipped, and a block that is never closed adds nothing.
    std::vector<std::string> out;
    TextLines content;
    bool inBlock = false;
    for (const std::string& line : lines) {
        if (line == "<Op>") {
            inBlock = true;
            content.clear();
        } else if (line == "</Op>") {
            std::string text = GetElementText(content, "OpCode") + ":";
            for (int k = 1; k <= 4; ++k) {
                const std::string s = GetElementText(content, "OpdIdSrc" + std::to_string(k));
                // Sources are numbered without gaps, so the first empty one ends the list. An
                // operation without sources, such as an open, gives "1:>1".
                if (s.empty()) break;
                text += (k > 1 ? "," : "") + s;
            }
            text += ">" + GetElementText(content, "OpdIdDest1");
            out.push_back(text);
            inBlock = false;
        } else if (inBlock) {
            content.push_back(line);
        }
    }
    return out;
}

// Every stored operation's ids, frames and record lines, to see that writing left them alone.
std::vector<std::string> Snapshot(const OZO_OperStore& store) {
    // Flattens an operation into one string, so a changed id, frame corner or record line shows up
    // as a plain difference between two vectors.
    std::vector<std::string> out;
    for (const auto& op : store.operations) {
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

// Operand 1 is saved and afterwards also read by the invert and the add, yet its save must still
// be found. Operand 3 is read by another invert but by no save, so its code is 0. Operand 9 has
// neither producer nor save, and a null operand must give the same empty answers.
TEST(OperationStore, LookupsOfProducersAndSaves) {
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
        // A new operand with nothing but its id set: the store has never seen this object, so a
        // match can only come from the id.
        OZO_Operand operand;
        operand.id = c.id;
        EXPECT_EQ(store.FindByOperand(&operand), c.producer);
        EXPECT_EQ(store.GetSaveOperationCode(&operand), c.saveCode);
        EXPECT_EQ(store.IsOperandSaved(&operand), c.saveCode != 0);
    }
    EXPECT_EQ(store.FindByOperand(nullptr), nullptr);
    EXPECT_EQ(store.GetSaveOperationCode(nullptr), 0);
    EXPECT_FALSE(store.IsOperandSaved(nullptr));
}

TEST(OperationStore, TooltipsNameTheLabelsAndSourcesOfEveryIcon) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<OZO_Oper>()> make;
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
        // The stale entry must be gone afterwards: DescribeLinks replaces the contents of its
        // vector, while GetOperationTipRect adds to it.
        std::vector<TipInfo> tips{{"stale", {}}};
        store.DescribeLinks(tips);
        std::vector<OZO_Rect> rects;
        store.GetOperationTipRect(rects);
        // Asserted, not just expected, because the loop below indexes both vectors and the
        // expected texts by the same number. For the copy all three are empty and the loop does
        // not run.
        ASSERT_EQ(tips.size(), c.texts.size());
        ASSERT_EQ(rects.size(), c.texts.size());
        for (size_t i = 0; i < tips.size(); ++i) {
            EXPECT_EQ(tips[i].text, c.texts[i]);
            const OZO_Point p = op->GetIconPosition(int(i));
            const OZO_Rect icon{p.x, p.y, p.x + 32, p.y + 32};
            EXPECT_EQ(tips[i].rect, icon);
            EXPECT_EQ(rects[i], icon);
        }
    }
}

// Operand 1 is both sources of the subtraction, and the two icons still get a tip each. With the
// one of the open that makes three, in the order of adding. The subtraction has not run, which
// keeps it from being drawn but not from being described.
TEST(OperationStore, TooltipsFollowStoreOrderAndCoverOperationsNotYetRun) {
    OZO_OperStore store;
    OZO_Oper* open = store.Add(Open(1).release());
    open->executed = true;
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
    // The caller's one rectangle stays in front and the three icons follow it.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], (OZO_Rect{1, 2, 3, 4}));
    EXPECT_EQ(rects[1], tips[0].rect);
}

TEST(OperationIcons, EveryShownIdHasItsOwnTileAndUnknownIdsNone) {
    TestApplication();
    const QImage open = OperationIcon(150), invert = OperationIcon(164);
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(open.size(), QSize(32, 32));
    EXPECT_EQ(invert.size(), QSize(32, 32));
    EXPECT_NE(open, invert);
    EXPECT_EQ(OperationIconGlyph(150), "OF");
    EXPECT_EQ(OperationIconGlyph(164), "Inv");
    // The ids of the whole table draw; 0 and ids no operation shows do not.
    for (const OperationDescriptor& d : OperationDescriptorTable())
        for (int i = 0; i < d.iconCount; ++i) EXPECT_FALSE(OperationIcon(d.iconIds[i]).isNull()) << d.code;
    EXPECT_TRUE(OperationIcon(0).isNull());
    EXPECT_TRUE(OperationIcon(99999).isNull());
}

TEST(OperationStore, DrawsOnlyFinishedOperations) {
    TestApplication();
    OZO_OperStore store;
    OZO_Oper* open = store.Add(Open(1).release());
    OZO_Oper* invert = store.Add(Made(5, {1}, {2}).release());
    // The invert's link as its Execute would have made it; it has not finished.
    invert->AddLink({160, 85}, {168, 85});
    open->executed = true;

    QImage canvas(500, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        store.DrawOperations(painter);
    }
    // The open-file icon left of operand 1's frame: (40 - 32, 85 - 16).
    const QImage icon = OperationIcon(150);
    EXPECT_EQ(canvas.pixel(8 + 16, 69 + 16), icon.pixel(16, 16));
    EXPECT_EQ(canvas.pixel(8 + 4, 69 + 16), icon.pixel(4, 16));
    // The scan visits the whole canvas, so a mark outside the icon's square, x 8 to 39 and y 69 to
    // 100, fails. The unfinished invert's link at x 160 to 168 would be such a mark. The count
    // keeps the loop from passing on a blank canvas.
    int marked = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != qRgb(255, 255, 255)) {
                ++marked;
                EXPECT_TRUE(x >= 8 && x < 40 && y >= 69 && y < 101) << x << "," << y;
            }
    EXPECT_GT(marked, 0);
}

TEST(OperationStore, EmptyStoreDrawsNothing) {
    TestApplication();
    OZO_OperStore store;
    QImage canvas(50, 50, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    store.DrawOperations(painter);
    painter.end();
    QImage white(50, 50, QImage::Format_ARGB32);
    white.fill(Qt::white);
    EXPECT_EQ(canvas, white);
}

// An id equal to fromId is raised too: from 5 by 1, source 4 stays and destination 5 becomes 6.
// From 3 by 2, source 1 stays while 4 and 5 become 6 and 7. A shift of zero or below changes
// nothing.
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
        const TextLines record = op->recordLines;
        // A block already in the output must survive, since the shifted one is appended. It has no
        // ids, so Blocks reads it as "1:>".
        TextLines out{"<Op>", "<OpCode>1</OpCode>", "</Op>"};
        store.WriteShiftedBlock(c.fromId, op.get(), c.shift, out);
        EXPECT_EQ(Blocks(out), (std::vector<std::string>{"1:>", c.block}));
        EXPECT_EQ(op->sourceIds, (std::vector<int>{1, 4}));
        EXPECT_EQ(op->destinationIds, (std::vector<int>{5}));
        EXPECT_EQ(op->recordLines, record);
    }
}

// The list has a destination name but no files to list, so writing throws an int status code.
// Destination 2 would have become 5 in the shifted block; after the failure both the id and the
// record must read 2.
TEST(OperationStore, ShiftedBlockThatCannotBeWrittenKeepsTheOperationsIds) {
    OZO_OperStore store;
    OZO_ifListOp list;
    list.AppendDestination(2, Cell(1, 0));
    list.AddDestinationName("/img/a.tif");
    TextLines out;
    try {
        store.WriteShiftedBlock(1, &list, 3, out);
        ADD_FAILURE() << "an empty file list was written";
    } catch (int code) {
        EXPECT_EQ(code, ST_PROJECT_NO_BATCH_LIST);
    }
    EXPECT_EQ(list.destinationIds, (std::vector<int>{2}));
    EXPECT_EQ(GetElementText(list.recordLines, "OpdIdDest1"), "2");
}

// open → 1, invert 1 → 2, invert 2 → 3, save of 3.
class StoredChain : public ::testing::Test {
protected:
    void SetUp() override {
        open = store.Add(Open(1).release());
        first = store.Add(Made(5, {1}, {2}).release());
        second = store.Add(Made(5, {2}, {3}).release());
        save = store.Add(Save(3).release());
        // Taken after the last Add, so it covers the whole chain.
        before = Snapshot(store);
    }
    // Runs after each test of the fixture, also when an assertion has ended the test early, so the
    // edits below need no check of their own for this.
    void TearDown() override { EXPECT_EQ(Snapshot(store), before) << "writing changed a stored operation"; }

    OZO_OperStore store;
    OZO_Oper *open = nullptr, *first = nullptr, *second = nullptr, *save = nullptr;
    std::vector<std::string> before;
};

TEST_F(StoredChain, WholeLogShiftedForInsertionIntoAnotherProject) {
    // This line must not survive: the whole-log writer starts its output afresh, as the check that
    // the first line is "<Op>" confirms.
    TextLines out{"left over"};
    store.WriteOperationLogShifted(10, QPoint(5, 300), out);
    EXPECT_EQ(Blocks(out), (std::vector<std::string>{"1:>11", "5:11>12", "5:12>13", "2:13>"}));
    TextLines content;
    // Index 0 picks the first block, the open. Its frame starts at (40, 40), so the offset of (5,
    // 300) must give left 45 and top 340.
    ExtractElementLines(out, "Op", 0, content);
    EXPECT_EQ(GetElementText(content, "OpdLeftDest1"), std::to_string(Cell(0, 0).left + 5));
    EXPECT_EQ(GetElementText(content, "OpdTopDest1"), std::to_string(Cell(0, 0).top + 300));
    EXPECT_EQ(out.front(), "<Op>");
}

TEST_F(StoredChain, LogsForTheEdits) {
    // The new operations already carry the ids they have in the finished log and are written
    // unchanged; the stored ones make room. With three ids inserted after operand 2, the second
    // invert's 2>3 becomes 2>6 and the save reads 6.
    auto inserted = Open(3);
    TextLines insertedLines;
    inserted->AppendRecordTo(insertedLines);
    auto input = Open(2);
    auto firstInput = Open(1);
    auto after = Made(5, {2}, {3});
    // The copy's block goes in front of the operation it belongs to, because that one may read its
    // result: the sum below takes operand 3, which the copy makes. The sum and one copy add two
    // ids, so the old operand 3 becomes 5.
    TextLines copyLines;
    auto copy = Made(4, {1}, {3});
    copy->AppendRecordTo(copyLines);
    auto sum = Made(11, {2, 3}, {4});
    // Takes over id 2 from the first invert, so without a copy the later ids stay as they are.
    // With one copy, ids from 2 up in the later operations rise by 1: 2>3 becomes 3>4.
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
    // The cases can share one store because writing must leave it as it was; each starts again
    // from the same four operations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextLines out;
        c.write(out);
        EXPECT_EQ(Blocks(out), c.blocks);
    }
}

}  // namespace
