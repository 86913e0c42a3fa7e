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
    open->executed = true;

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
        sources.push_back(ozotest::ImageOperand<uint8_t>(OZOengine::IMG_GREY8, 40, 30, std::vector<uint8_t>(1200, 7)));
        sources.back()->imageRect = {20 + 100 * k, 200, 60 + 100 * k, 230};  // scale 1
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
    made[0]->executed = true;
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
