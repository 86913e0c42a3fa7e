#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "operand_views/system_colours.h"
#include "operations/operation_families.h"
#include "operations/selection_operation.h"
#include "project/operation_store.h"
#include "tests/operations/operand_fixtures.h"
#include "tests/project/operation_fixtures.h"
#include "tests/platform/qt_application.h"
#include "workbench/operation_boxes.h"
#include "workbench/operation_icons.h"
#include "workbench/operation_store_painting.h"

using ozotest::StoreCell;
using ozotest::Made;
using ozotest::Open;

namespace {

}  // namespace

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
    OZO_OperPainter painter;
    OZO_Oper* open = store.Add(Open(1).release());
    OZO_Oper* invert = store.Add(Made(5, {1}, {2}).release());
    // The invert's link as its Execute would have made it; it has not finished.
    invert->AddLink({160, 85}, {168, 85});
    open->MarkExecuted();

    QImage canvas(500, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter on(&canvas);
        painter.DrawOperations(store, on);
    }
    // The open-file icon left of operand 1's frame: (40 - 32, 85 - 16).
    const QImage icon = OperationIcon(150);
    EXPECT_EQ(canvas.pixel(8 + 16, 69 + 16), icon.pixel(16, 16));
    EXPECT_EQ(canvas.pixel(8 + 4, 69 + 16), icon.pixel(4, 16));
    int marked = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != qRgb(255, 255, 255)) {
                ++marked;
                EXPECT_TRUE(x >= 8 && x < 40 && y >= 69 && y < 101) << x << "," << y;
            }
    EXPECT_GT(marked, 0);
}

// Each selection frames its rectangle on its own source's thumbnail, the running one not yet.
TEST(OperationStore, FinishedSelectionsAlsoDrawTheirFrameInTheSource) {
    TestApplication();
    std::vector<std::unique_ptr<OZO_ImgDoc>> sources;
    for (int k = 0; k < 2; ++k) {
        // Framed at its own size, the thumbnail fills the frame: scale 1.
        const OZO_Rect frame{20 + 100 * k, 200, 60 + 100 * k, 230};
        const auto model = ozotest::MakeImage<uint8_t>(OZOengine::IMG_GREY8, 40, 30, std::vector<uint8_t>(1200, 7));
        sources.push_back(std::make_unique<OZO_ImgDoc>(frame, *model));
        ASSERT_EQ(sources.back()->ImageRect(), frame);
    }
    OZO_OperStore store;
    OZO_OperPainter painter;
    OZO_iselctOp* made[2];
    for (int k = 0; k < 2; ++k) {
        auto* op = made[k] = new OZO_iselctOp;
        op->AddSource(sources[size_t(k)].get());
        op->AddSourceId(1);
        op->sourceFrames.push_back(StoreCell(0, 0));
        op->AppendDestination(2, StoreCell(1, 0));
        op->selection = {5, 5, 15, 15};
        store.Add(op);
    }
    made[0]->MarkExecuted();
    QImage canvas(400, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter on(&canvas);
    painter.DrawOperations(store, on);
    on.end();
    const QRgb frame = SystemColourOf(COLOR_INFOBK).rgb();
    EXPECT_EQ(canvas.pixel(25, 205), frame);
    EXPECT_EQ(canvas.pixel(34, 214), frame);
    EXPECT_EQ(canvas.pixel(125, 205), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(134, 214), qRgb(255, 255, 255));
}

TEST(OperationStore, EmptyStoreDrawsNothing) {
    TestApplication();
    OZO_OperStore store;
    OZO_OperPainter painter;
    QImage canvas(50, 50, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter on(&canvas);
    painter.DrawOperations(store, on);
    on.end();
    QImage white(50, 50, QImage::Format_ARGB32);
    white.fill(Qt::white);
    EXPECT_EQ(canvas, white);
}

// A save's box beside its source keeps the diagram's place while nothing is there, and otherwise
// takes the nearest place up or down the gap that no box and no link touches.
TEST(SaveBoxes, MoveOffOtherBoxesAndLinks) {
    using operation_boxes::Crosses;
    using operation_boxes::SaveBox;
    const OZO_Rect s{60, 45, 180, 135};  // middle 90; the next column starts at 240
    const QRect home(180, 74, 32, 32);
    EXPECT_EQ(SaveBox(s, {}, {}), home);
    // Boxes and links elsewhere change nothing.
    EXPECT_EQ(SaveBox(s, {QRect(400, 74, 32, 32), QRect(208, 130, 32, 32)}, {QLine(180, 225, 208, 225), QLine(0, 60, 179, 60)}), home);

    struct Case {
        const char* what;
        std::vector<QRect> boxes;
        std::vector<QLine> links;
    };
    const QLine straight(180, 90, 208, 90);
    const Case cases[] = {
        {"the next operation's box and its link", {QRect(208, 74, 32, 32)}, {straight}},
        {"a two-box operation", {QRect(208, 57, 32, 32), QRect(208, 90, 32, 32)}, {straight, QLine(180, 225, 208, 106)}},
        {"a link alone", {}, {straight}},
        {"a link down to the next row", {QRect(208, 74, 32, 32)}, {straight, QLine(180, 90, 208, 225)}},
        {"a save placed before", {home}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect box = SaveBox(s, c.boxes, c.links);
        EXPECT_EQ(box.size(), QSize(32, 32));
        EXPECT_EQ(box.left(), s.right);
        EXPECT_TRUE(operation_boxes::SearchArea(s).contains(box));
        for (const QRect& other : c.boxes) EXPECT_FALSE(box.intersects(other));
        for (const QLine& line : c.links) EXPECT_FALSE(Crosses(line, box));
        // The nearest such place: one pixel nearer the middle is taken.
        const int step = box.top() < home.top() ? 1 : -1;
        const QRect nearer = box.translated(0, step);
        bool taken = false;
        for (const QRect& other : c.boxes) taken |= nearer.intersects(other);
        for (const QLine& line : c.links) taken |= Crosses(line, nearer);
        EXPECT_TRUE(taken);
    }
    // No free place beside the source: an operand whose results go to the rows above, beside and
    // below (a Blob count placed a row up, then area and mean), each with its box. The save's box
    // goes under the source's right end: on no link, no box and not on the image.
    const std::vector<QRect> results = {QRect(208, -61, 32, 32), QRect(208, 74, 32, 32), QRect(208, 209, 32, 32)};
    const std::vector<QLine> fence = {straight, QLine(180, 90, 208, -45), QLine(180, 90, 208, 225)};
    for (const std::vector<QRect>& boxes : {std::vector<QRect>{}, results}) {
        const QRect fenced = SaveBox(s, boxes, fence);
        EXPECT_TRUE(operation_boxes::SearchArea(s).contains(fenced));
        EXPECT_FALSE(fenced.intersects(QRect(s.left, s.top, s.Width(), s.Height())));
        for (const QRect& other : boxes) EXPECT_FALSE(fenced.intersects(other));
        for (const QLine& line : fence) EXPECT_FALSE(Crosses(line, fenced));
        EXPECT_EQ(fenced, QRect(148, 136, 32, 32));
    }
    // Under it taken too: over it.
    const QRect over = SaveBox(s, {QRect(148, 136, 32, 32), QRect(148, 147, 32, 32)}, fence);
    EXPECT_EQ(over, QRect(148, 12, 32, 32));
}

TEST(SaveBoxes, ALineCrossesABoxOnlyThroughItsInside) {
    const QRect box(100, 100, 32, 32);
    struct Case {
        QLine line;
        bool crosses;
    };
    const Case cases[] = {
        {{90, 116, 140, 116}, true},   // straight through
        {{100, 116, 110, 116}, true},  // from its left edge inwards
        {{90, 90, 140, 140}, true},    // corner to corner
        {{116, 50, 116, 99}, false},   // ends short of it
        {{90, 100, 140, 100}, false},  // along its top row
        {{90, 131, 140, 131}, false},  // along its bottom row
        {{133, 90, 133, 140}, false},  // beside it
        {{60, 130, 101, 160}, false},  // past its corner
        {{110, 110, 120, 120}, true},  // wholly inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(operation_boxes::Crosses(c.line, box), c.crosses)
            << c.line.x1() << "," << c.line.y1() << " - " << c.line.x2() << "," << c.line.y2();
}
