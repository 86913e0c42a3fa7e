// The project view's arithmetic: cells, keys, printed pages, tooltips and colours.
#include <gtest/gtest.h>

#include "workbench/project_grid.h"

namespace pg = project_grid;

namespace {

// The expected corners follow gap + n * pitch with n = (point - gap) / pitch. For (500, 400) that
// is 440 / 180 = 2 and 355 / 135 = 2, giving (420, 315). At x = -119 the quotient -179 / 180 is
// still 0, while -120 gives exactly -1 and so the corner -120.
TEST(ProjectGrid, SnapsPointsToTheTopLeftOfTheirCell) {
    struct Case {
        QPoint p;
        QPoint corner;
    };
    // Pitch 180 x 135 from the gap (60, 45); division truncates toward zero, so the gap left of and
    // above the first cell snaps to that cell too.
    const Case cases[] = {
        {{60, 45}, {60, 45}},       {{179, 134}, {60, 45}},   {{239, 179}, {60, 45}},
        {{240, 180}, {240, 180}},   {{500, 400}, {420, 315}}, {{0, 0}, {60, 45}},
        {{-119, -89}, {60, 45}},    {{-120, -90}, {-120, -90}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pg::SnapToCell(c.p, pg::kCell, pg::kGap), c.corner) << c.p.x() << "," << c.p.y();
}

TEST(ProjectGrid, FirstCellAndGridExtent) {
    // A frame is given by its edges, not by a size: the first cell starts after the gap and ends
    // at 60 + 120 = 180 and 45 + 90 = 135.
    EXPECT_EQ(pg::FirstCell(pg::kCell, pg::kGap), (OZO_Rect{60, 45, 180, 135}));
    EXPECT_EQ(pg::CellAt({240, 180}, pg::kCell), (OZO_Rect{240, 180, 360, 270}));
    EXPECT_EQ(pg::GridExtent({}), QSize(0, 0));
    // The extent is measured from the origin to the farthest right and bottom edges, so the gap
    // before the first cell counts.
    EXPECT_EQ(pg::GridExtent({{60, 45, 180, 135}, {240, 180, 360, 270}}), QSize(360, 270));
    // The union starts from (0, 0, 1, 1): a frame left of the origin widens it.
    EXPECT_EQ(pg::GridExtent({{-30, 10, 90, 100}}), QSize(120, 100));
}

// A step is one and a half cells, 120 x 90 giving 180 x 135, which is the grid's pitch. A page key
// moves five rows: 800 - 675 = 125 and 800 + 675 = 1475. End takes the point passed in.
TEST(ProjectGrid, KeysScrollByTheirTable) {
    const QPoint p(1000, 800);
    const QPoint end(340, 55);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        pg::KeyScroll::Kind kind;
        QPoint target;
    };
    // Ctrl+G asks for the dialog with Shift held too, while G alone does nothing. Escape is no
    // scroll key here; the view's own key handler deals with it.
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, pg::KeyScroll::Target, {820, 800}},
        {Qt::Key_Right, Qt::NoModifier, pg::KeyScroll::Target, {1180, 800}},
        {Qt::Key_Up, Qt::NoModifier, pg::KeyScroll::Target, {1000, 665}},
        {Qt::Key_Down, Qt::NoModifier, pg::KeyScroll::Target, {1000, 935}},
        {Qt::Key_PageUp, Qt::NoModifier, pg::KeyScroll::Target, {1000, 125}},
        {Qt::Key_PageDown, Qt::NoModifier, pg::KeyScroll::Target, {1000, 1475}},
        {Qt::Key_Home, Qt::NoModifier, pg::KeyScroll::Target, {0, 0}},
        {Qt::Key_End, Qt::NoModifier, pg::KeyScroll::Target, end},
        {Qt::Key_G, Qt::ControlModifier, pg::KeyScroll::OperandDialog, {}},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, pg::KeyScroll::OperandDialog, {}},
        {Qt::Key_G, Qt::NoModifier, pg::KeyScroll::None, {}},
        {Qt::Key_A, Qt::NoModifier, pg::KeyScroll::None, {}},
        {Qt::Key_Escape, Qt::NoModifier, pg::KeyScroll::None, {}},
    };
    for (const Case& c : cases) {
        const pg::KeyScroll s = pg::KeyScrollFor(c.key, c.modifiers, p, pg::kCell, end);
        EXPECT_EQ(s.kind, c.kind) << c.key;
        // Rows of the other kinds leave the target empty, so it is compared for scrolls only.
        if (c.kind == pg::KeyScroll::Target) { EXPECT_EQ(s.target, c.target) << c.key; }
    }
    // The steps follow the cell: one cell and a half.
    EXPECT_EQ(pg::KeyScrollFor(Qt::Key_Right, {}, {0, 0}, QSize(100, 60), end).target, QPoint(150, 0));
}

TEST(ProjectGrid, PrintedPagesHoldWholeCellsAndAtLeastOne) {
    const QSize pitch(180, 135);
    struct Case {
        QSize printable;
        QSize extent;
    };
    // The extent is the whole number of pitches that fit, times the pitch: 1000 / 180 = 5 gives
    // 900, and 700 / 135 = 5 gives 675.
    const Case cases[] = {
        {{1000, 700}, {900, 675}},  // 5 x 5 cells, the rest cut off
        {{900, 675}, {900, 675}},   // exactly whole
        {{179, 134}, {180, 135}},   // smaller than a cell: one cell
        {{0, 0}, {180, 135}},
        {{400, -700}, {360, 675}},  // a negative height counts by its size
    };
    for (const Case& c : cases) {
        const QSize e = pg::PrintPageExtent(c.printable, pitch);
        EXPECT_EQ(e, c.extent) << c.printable.width() << "x" << c.printable.height();
        EXPECT_EQ(e.width() % pitch.width(), 0);
        EXPECT_EQ(e.height() % pitch.height(), 0);
    }
    // The count is the quotient plus one, so an exact multiple still opens a further column and
    // row: 540 / 180 + 1 = 4 and 270 / 135 + 1 = 3.
    EXPECT_EQ(pg::PrintPageGrid({540, 270}, {180, 135}), QSize(4, 3));
    EXPECT_EQ(pg::PrintPageGrid({0, 0}, {900, 675}), QSize(1, 1));
    // A page extent of zero must yield one page rather than a division by zero.
    EXPECT_EQ(pg::PrintPageGrid({500, 500}, {0, 0}), QSize(1, 1));
}

// The view's drop test expects the same text and caption in its box, so a change of wording has to
// be made in both places.
TEST(ProjectGrid, TheLargeDropQuestionPutsTheNumberAgainstTheWord) {
    EXPECT_EQ(pg::LargeDropText(21), "Are you sure you want to open all21 files in this project");
    EXPECT_EQ(pg::LargeDropText(1000), "Are you sure you want to open all1000 files in this project");
    EXPECT_STREQ(pg::LargeDropCaption(), "Large number of simultaneously open files");
}

TEST(ProjectGrid, TooltipsPreferOperandCommentsAndSkipEmptyTexts) {
    const std::vector<OperandTip> operands = {{1, {0, 0, 100, 100}, "first"}, {2, {200, 0, 300, 100}, ""}};
    const std::vector<TipInfo> operations = {{"add", {90, 0, 122, 32}}, {"icon", {250, 50, 282, 82}}};
    // The point lies in operand 1's frame and in the "add" icon, which overlap from x = 90 to 100;
    // the operand's comment wins.
    EXPECT_EQ(pg::TipTextAt(operands, operations, {95, 10}), "first");
    EXPECT_EQ(pg::TipTextAt(operands, operations, {110, 10}), "add");
    // Operand 2 covers this point as well, but its empty text lets the search go on to the icon.
    // With no icon there, as at (210, 10), the result stays empty.
    EXPECT_EQ(pg::TipTextAt(operands, operations, {260, 60}), "icon");
    EXPECT_EQ(pg::TipTextAt(operands, operations, {210, 10}), "");
    EXPECT_EQ(pg::TipTextAt(operands, operations, {500, 500}), "");
}

TEST(ProjectGrid, BackgroundsAreTheColourRefsOfTheDefaults) {
    EXPECT_EQ(pg::BackgroundColour(false), QColor(255, 255, 224));
    EXPECT_EQ(pg::BackgroundColour(true), QColor(208, 255, 255));
    // A colour ref keeps red in its lowest byte and blue in its third, so 0x200000 is blue 0x20.
    EXPECT_EQ(pg::ColourRef(0x200000), QColor(0, 0, 0x20));
}

}  // namespace
