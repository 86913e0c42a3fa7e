/*
 * Checks where operands are put on the grid, how they are looked up, logged and undone, and how
 * they are spread over print pages. Add hands an operand to an OZO_OpdMangr, whose Store() then
 * answers the queries, so the frames and ids registered so far decide the results. Placement runs
 * the other way: the manager reads a FakeOperation's sources and hands ids and frames back to it.
 * A transaction is begun on each manager before its first Add, and undo later goes back by those
 * steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "operands/operand_store.h"
#include "tests/support/images.h"

using OZOengine::PixelValue;

namespace {

// An operation as placement sees it.
class FakeOperation : public OZO_PlacedOperation {
public:
    int destinations = 1;
    std::vector<int> sources;
    std::vector<OZO_Rect> rects;
    std::vector<int> ids;
    std::vector<OZO_Rect> frames;
    int DestinationCount() const override { return destinations; }
    std::vector<int> SourceIds() const override { return sources; }
    std::vector<OZO_Rect> SourceRects() const override { return rects; }
    // Only records the answer, with ids[k] and frames[k] belonging together. Nothing enters the
    // store, so a test that wants the place occupied must Add the frame itself.
    void AppendDestination(int id, const OZO_Rect& frame) override {
        ids.push_back(id);
        frames.push_back(frame);
    }
};

// Cells are 120 x 90 on a grid with steps of 180 across and 135 down, which leaves gaps of 60 and
// 45.
OZO_Rect Cell(int left, int top) { return {left, top, left + 120, top + 90}; }

// The manager takes ownership. The returned pointer does not own the operand and must not be used
// once the operand is removed or undone.
OZO_Operand* Add(OZO_OpdMangr& m, int id, OZO_Rect frame, const char* comment = "") {
    auto v = std::make_unique<OZO_ValDoc>(id, PixelValue::Real(id), frame);
    v->SetComment(comment);
    return m.RegisterOperand(std::move(v));
}

TEST(OperandStoreTest, PlaceNextInAnEmptyProjectAndBelowTheLastOperand) {
    OZO_OpdMangr m;
    EXPECT_EQ(m.Store().PlaceNext(), (OZO_Rect{60, 45, 180, 135}));
    m.BeginTransaction();
    Add(m, 1, m.Store().PlaceNext());
    // One row step below the first operand: 45 + 135 = 180.
    EXPECT_EQ(m.Store().PlaceNext(), (OZO_Rect{60, 180, 180, 270}));
    // Calls the callers never make; a status all the same, should one reach a boundary.
    EXPECT_EQ(ozotest::StatusOf([] { OZO_OpdMangr().RegisterOperand(std::make_unique<OZO_Operand>()); }),
              OZOengine::ST_NO_SOURCE);
    EXPECT_EQ(ozotest::StatusOf([] { OZO_OpdMangr().Store().GetBounds(); }), OZOengine::ST_NO_SOURCE);
}

TEST(OperandStoreTest, DestinationsGoRightOfTheRightmostSource) {
    OZO_OpdMangr m;
    m.BeginTransaction();
    OZO_Operand* a = Add(m, 1, Cell(60, 45));
    FakeOperation op;
    op.sources = {1};
    op.rects = {a->Frame()};
    // The highest id so far is 1, so the destination gets 2; its left edge is 60 + 180 = 240.
    m.PlaceDestinations(op);
    ASSERT_EQ(op.ids, std::vector<int>{2});
    EXPECT_EQ(op.frames[0], Cell(240, 45));
    Add(m, 2, op.frames[0]);
    FakeOperation second;
    second.sources = {1};
    second.rects = {a->Frame()};
    m.PlaceDestinations(second);
    EXPECT_EQ(second.frames[0], Cell(240, 180));  // row 45 taken, no row above with a positive top

    OZO_OpdMangr five;
    five.BeginTransaction();
    // Odd ids stand in column 240 and even ones in column 60, from top 180 down to 720. Column 420
    // stays empty, so the frame expected below keeps the sources' top of 45.
    for (int i = 1; i <= 5; ++i) Add(five, i, Cell(60 + 180 * (i % 2), 45 + 135 * i));
    FakeOperation two;
    two.destinations = 2;
    two.sources = {3, 4};
    two.rects = {Cell(60, 45), Cell(240, 45)};
    five.PlaceDestinations(two);
    EXPECT_EQ(two.ids, (std::vector<int>{6, 7}));
    EXPECT_EQ(two.frames[0], Cell(420, 45));
    // In this mode the new id follows the source, 3 + 1 = 4, although an operand 4 is already
    // stored; the default mode went on from the highest id, 5.
    five.SetPlacementModeForTesting(OZO_EditKind::InsertAfter);
    FakeOperation after;
    after.sources = {3};
    after.rects = {Cell(60, 45)};
    five.PlaceDestinations(after);
    EXPECT_EQ(after.ids, std::vector<int>{4});
    five.SetPlacementModeForTesting(OZO_EditKind::InsertInputBefore);
    FakeOperation none;
    none.rects = {Cell(60, 45)};
    five.PlaceDestinations(none);
    EXPECT_TRUE(none.ids.empty());
    FakeOperation assigned;
    assigned.destinations = 2;
    assigned.rects = {Cell(60, 45)};
    // Ids run on from 10 + 3 = 13.
    five.AssignDestinationIds(assigned, 10, 3);
    EXPECT_EQ(assigned.ids, (std::vector<int>{13, 14}));
}

// Tries the rows in the stated order: the source's row, then one up, one down, two up, two down...,
// never a row whose top is 0 or above.
OZO_Rect BruteForceRightOf(const std::vector<OZO_Rect>& frames, const OZO_Rect& s) {
    // Comparing corners is enough here: the frames share one size and lie on the grid, so two
    // different cells cannot overlap.
    auto taken = [&](int left, int top) {
        for (const OZO_Rect& f : frames) {
            if (f.left == left && f.top == top) return true;
        }
        return false;
    };
    const int left = s.left + 180;
    if (!taken(left, s.top)) return Cell(left, s.top);
    // Ends because the list is finite while the rows below are not. With s.top 180 and that row
    // taken, the tries are 45, 315, then 450, as 180 - 270 is negative.
    for (int d = 1;; ++d) {
        const int up = s.top - 135 * d;
        if (up > 0 && !taken(left, up)) return Cell(left, up);
        const int down = s.top + 135 * d;
        if (!taken(left, down)) return Cell(left, down);
    }
}

TEST(OperandStoreTest, PlaceRightOfMatchesABruteForceSearch) {
    uint32_t seed = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same layouts on each run. The shift
    // drops the low bits, which repeat quickly in a generator of this kind.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 200; ++round) {
        OZO_OpdMangr m;
        m.BeginTransaction();
        std::vector<OZO_Rect> frames;
        const int count = int(next() % 12);
        for (int i = 0; i < count; ++i) {
            // Several operands may land on the same cell, so duplicate frames are covered too.
            const OZO_Rect f = Cell(60 + 180 * int(next() % 3), 45 + 135 * int(next() % 6));
            frames.push_back(f);
            Add(m, i + 1, f);
        }
        // The column searched is 240 or 420, both of which the loop above can fill. The source
        // frame itself need not belong to an operand.
        const OZO_Rect s = Cell(60 + 180 * int(next() % 2), 45 + 135 * int(next() % 5));
        EXPECT_EQ(m.Store().PlaceRightOf(s), BruteForceRightOf(frames, s)) << round;
    }
}

TEST(OperandStoreTest, FindFreePlaceAndMoveDown) {
    OZO_OpdMangr m;
    m.BeginTransaction();
    struct Case {
        std::vector<int> tops;
        // Tops that count as taken in the column without any stored operand there.
        std::vector<int> extra;
        int y;
        int expected;
    };
    // An empty column gives 45 whatever y is, and 500 is kept because it lies clear below the only
    // operand. Between 180 and 450 one cell fits, at 180 + 135 = 315. With 315 passed as extra,
    // the next free top is 315 + 135 = 450.
    const Case cases[] = {
        {{}, {}, 500, 45},
        {{45}, {}, 500, 500},
        {{45, 180, 450}, {}, 100, 315},
        {{180, 450}, {}, 100, 45},
        {{45, 180}, {315}, 100, 450},
        {{100, 200}, {}, 150, 335},  // no gap is looked for between the first two tops
    };
    for (const Case& c : cases) {
        OZO_OpdMangr mm;
        mm.BeginTransaction();
        int id = 1;
        for (int t : c.tops) Add(mm, id++, Cell(240, t));
        Add(mm, id++, Cell(60, 45));  // another column does not count
        EXPECT_EQ(mm.Store().FindFreePlace(c.y, 240, c.extra), Cell(240, c.expected)) << c.y;
    }
    const std::vector<OZO_Rect> frames = {Cell(60, 45), Cell(60, 180)};
    // The store of m is empty, so only the list blocks. The frame moves in steps of 135 from its
    // own top and does not snap to the grid: 45, 180, 315 here, and 100, 235, 370 in the next
    // call.
    EXPECT_EQ(m.Store().MoveDownToFree(Cell(60, 45), frames), Cell(60, 315));
    EXPECT_EQ(m.Store().MoveDownToFree(Cell(60, 100), frames), Cell(60, 370));
}

TEST(OperandStoreTest, LookupsColumnsAndSourcesLeftOfTheLastColumn) {
    OZO_OpdMangr m;
    m.BeginTransaction();
    OZO_Operand* a = Add(m, 1, Cell(60, 45));
    OZO_Operand* b = Add(m, 2, Cell(180, 45));  // touches a's right edge
    EXPECT_EQ(m.Store().FindOperandAt({180, 100}), b);
    EXPECT_EQ(m.Store().FindOperandAt({179, 100}), a);
    b->Mark(true);
    // The right edge counts as inside, so both frames hold x = 180. Operand b wins until it is
    // marked; marked operands are passed over.
    EXPECT_EQ(m.Store().FindOperandAt({180, 100}), a);
    EXPECT_EQ(m.Store().FindOperandAt({10, 10}), nullptr);
    OZO_Operand* c = Add(m, 3, Cell(420, 45));
    OZO_Operand* d = Add(m, 4, Cell(60, 180));
    d->SetOwnerId(1);
    EXPECT_EQ(m.Store().GetBounds(), (OZO_Rect{60, 45, 540, 270}));
    std::vector<int> left;
    // Operand c stands in the last column and is left out. Id 1 comes once although a is passed
    // twice, and d, owned by 1, does not appear as 4.
    EXPECT_TRUE(m.FindSourcesLeftOfLastColumn({a, c, d, b, a}, left));
    EXPECT_EQ(left, (std::vector<int>{2, 1}));
    std::vector<OZO_Rect> plans;
    // Operand 3 is already in column 420, so only 1 and 2 need a copy. The second plan has to
    // treat the first as taken: 45 + 135 = 180, then 180 + 135 = 315.
    EXPECT_EQ(m.Store().PlanColumnCopies({1, 3, 2}, plans), 2);
    EXPECT_EQ(plans, (std::vector<OZO_Rect>{Cell(420, 180), Cell(420, 315)}));
    // Ordered by left edge, later equal edges first.
    std::vector<int> order;
    for (const auto& o : m.Store().Operands()) order.push_back(o->Id());
    EXPECT_EQ(order, (std::vector<int>{4, 1, 2, 3}));
}

TEST(OperandStoreTest, OperandLogsWrittenAndApplied) {
    OZO_OpdMangr m;
    m.BeginTransaction();
    Add(m, 1, Cell(60, 45));
    EXPECT_TRUE(m.Tips().back().text.isEmpty());
    Add(m, 2, Cell(60, 180), "second");
    Add(m, 3, Cell(240, 45), "third");
    for (const auto& o : m.Store().Operands()) o->UpdateRecord();
    TextLines log;
    // Operand 1 has no comment and so gets no entry.
    m.Store().WriteOperandLog(log);
    EXPECT_EQ(log, (TextLines{"<Opd>", "<OpdId>2</OpdId>", "<OpdCommt>second</OpdCommt>", "</Opd>", "<Opd>",
                              "<OpdId>3</OpdId>", "<OpdCommt>third</OpdCommt>", "</Opd>"}));

    OZO_OpdMangr fresh;
    fresh.BeginTransaction();
    Add(fresh, 1, Cell(60, 45));
    Add(fresh, 2, Cell(60, 180));
    Add(fresh, 3, Cell(240, 45));
    TextLines bad = {"<Opd>", "<OpdCommt>no id</OpdCommt>", "</Opd>", "<Opd>", "<OpdId>x</OpdId>",
                     "<OpdCommt>bad</OpdCommt>", "</Opd>", "<Opd>", "<OpdId>99</OpdId>",
                     "<OpdCommt>unknown</OpdCommt>", "</Opd>", "<Opd>", "<OpdId>1.5</OpdId>",
                     "<OpdCommt>half</OpdCommt>", "</Opd>"};
    TextLines all = bad;
    all.insert(all.end(), log.begin(), log.end());
    // One bad entry makes the result false, but the good entries after it are still applied.
    EXPECT_FALSE(fresh.ApplyOperandLog(all));
    // The id 1.5 must not be cut down to 1, or this operand would now read "half".
    EXPECT_EQ(fresh.Store().FindById(1)->Comment(), "");
    EXPECT_EQ(fresh.Store().FindById(2)->Comment(), "second");
    EXPECT_EQ(fresh.Store().FindById(3)->Comment(), "third");
    EXPECT_EQ(fresh.Tips()[2].text, "third");
    TextLines again;
    for (const auto& o : fresh.Store().Operands()) o->UpdateRecord();
    fresh.Store().WriteOperandLog(again);
    EXPECT_EQ(again, log);

    TextLines shifted{"stale"};
    // The old content of the output is dropped. Id 2 stays and 3 becomes 3 + 10 = 13, in the
    // written lines only.
    m.Store().WriteOperandLogShifted(2, 10, shifted);
    EXPECT_EQ(shifted[1], "<OpdId>2</OpdId>");
    EXPECT_EQ(shifted[5], "<OpdId>13</OpdId>");
    EXPECT_EQ(m.Store().FindById(3)->RecordLines()[0], "<OpdId>3</OpdId>");  // restored
    OZO_OpdMangr shiftedApply;
    shiftedApply.BeginTransaction();
    Add(shiftedApply, 2, Cell(60, 45));
    Add(shiftedApply, 13, Cell(240, 45));
    shiftedApply.ApplyOperandLog(shifted);
    EXPECT_EQ(shiftedApply.Store().FindById(13)->Comment(), "third");

    TextLines replaced{"head"};
    // Unlike the shifted write, this one appends, so "head" stays. Operand 2's lines come without
    // their Opd tags and are followed by the given lines; 3 becomes 3 + 5 = 8.
    m.Store().WriteOperandLogReplacing(2, 5, {"<X>1</X>"}, replaced);
    EXPECT_EQ(replaced, (TextLines{"head", "<OpdId>2</OpdId>", "<OpdCommt>second</OpdCommt>", "<X>1</X>", "<Opd>",
                                   "<OpdId>8</OpdId>", "<OpdCommt>third</OpdCommt>", "</Opd>"}));
}

TEST(OperandStoreTest, UndoRemovesTheStepsOperandsEvenWhenAnEditRemovedSome) {
    OZO_OpdMangr m;
    m.BeginTransaction();
    Add(m, 1, Cell(60, 45));
    m.BeginTransaction();
    OZO_Operand* b = Add(m, 2, Cell(240, 45));
    Add(m, 3, Cell(240, 180));
    EXPECT_EQ(m.Transactions().back().number, 2);
    // A project edit removes operand 2 first; undo must not touch it again.
    ASSERT_TRUE(m.RemoveOperandForTesting(m.Transactions().back().added[0]));
    (void)b;
    // Of the step's operands only 3 is left to remove, which brings the count to 1.
    m.UndoTransaction();
    EXPECT_EQ(m.Store().Count(), 1u);
    EXPECT_NE(m.Store().FindById(1), nullptr);
    m.UndoTransaction();
    EXPECT_EQ(m.Store().Count(), 0u);
    m.UndoTransaction();  // nothing left: nothing happens
}

TEST(OperandStoreTest, PrintPagesThroughTheDeviceMapping) {
    OZO_OpdMangr m;
    m.BeginTransaction();
    Add(m, 1, Cell(60, 45));
    Add(m, 2, Cell(240, 45));
    Add(m, 3, Cell(60, 900));
    std::vector<prnPageOpdList> pages;
    // Logical units to device units at twice the size, y pointing up as in a metric mapping.
    const auto toDevice = [](QPoint p) { return QPoint(2 * p.x(), -2 * p.y()); };
    // In device units operand 2 spans x 480 to 720 and so crosses the page edge at 500, while
    // operand 3 starts at y 1800, on the second row. Pages come column by column, and the empty
    // page (1,1) is left out, giving 3 of 4.
    EXPECT_EQ(m.Store().BuildPrintPages(pages, 2, 2, QSize(500, 1000), toDevice), 3);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].operands.size(), 2u);  // page (0,0): operands 1 and 2
    // The rectangle is in logical units and encloses both whole frames, even the part of operand 2
    // beyond the page: 240 + 120 = 360.
    EXPECT_EQ(pages[0].rectangle, (OZO_Rect{60, 45, 360, 135}));
    EXPECT_EQ(pages[1].operands.size(), 1u);  // page (0,1): operand 3
    EXPECT_EQ(pages[2].operands.size(), 1u);  // page (1,0): operand 2 reaches past 500
    EXPECT_EQ(pages[2].operands[0].lock()->Id(), 2);
}

}  // namespace
