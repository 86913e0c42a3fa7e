// How the project view paints operations: the links in their colours and the sub-image selection's
// frame on its source's thumbnail.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/image.h"
#include "operand_views/system_colours.h"
#include "operations/selection_operation.h"
#include "tests/operations/operand_fixtures.h"
#include "tests/platform/qt_application.h"
#include "workbench/operation_painting.h"

using namespace ozotest;
using OZOengine::IMG_GREY8;

namespace {

// A 40 x 30 8-bit source.
std::unique_ptr<OZO_ImgDoc> Plate() {
    return ImageOperand<uint8_t>(IMG_GREY8, 40, 30, std::vector<uint8_t>(40 * 30, 7), 1, "plate");
}

// The frame drawn into a QImage: the rectangle scaled by the thumbnail's width over the image's,
// one pixel wide, in the tooltip background colour.
TEST(OperationPainting, DrawsTheSelectionAsAFrameOnTheSourceThumbnail) {
    TestApplication();
    // A 160 x 120 image framed at 80 x 60 has its thumbnail fill the frame: scale 1/2.
    const auto model = MakeImage<uint8_t>(IMG_GREY8, 160, 120, std::vector<uint8_t>(160 * 120, 7));
    auto source = std::make_unique<OZO_ImgDoc>(OZO_Rect{100, 50, 180, 110}, *model);
    ASSERT_EQ(source->ImageRect(), (OZO_Rect{100, 50, 180, 110}));
    auto op = BoundOperation(47, {source.get()});
    static_cast<OZO_iselctOp*>(op.get())->selection = {40, 20, 100, 48};
    QImage canvas(300, 200, QImage::Format_RGB32);
    const QColor background(1, 2, 3);
    canvas.fill(background);
    {
        QPainter painter(&canvas);
        DrawOnSource(painter, *op);
    }
    const QColor frame = SystemColourOf(COLOR_INFOBK);
    ASSERT_NE(frame.rgb(), background.rgb());
    // Left 120, right 150, top 60, bottom 74: the frame's pixels are 120..149 by 60..73.
    EXPECT_EQ(canvas.pixelColor(120, 60).rgb(), frame.rgb());
    EXPECT_EQ(canvas.pixelColor(149, 73).rgb(), frame.rgb());
    EXPECT_EQ(canvas.pixelColor(135, 60).rgb(), frame.rgb());
    EXPECT_EQ(canvas.pixelColor(120, 66).rgb(), frame.rgb());
    EXPECT_EQ(canvas.pixelColor(135, 66).rgb(), background.rgb());
    EXPECT_EQ(canvas.pixelColor(119, 60).rgb(), background.rgb());
    EXPECT_EQ(canvas.pixelColor(150, 73).rgb(), background.rgb());
    EXPECT_EQ(canvas.pixelColor(149, 74).rgb(), background.rgb());
    // Nothing without a source, nor for an operation of another kind on the same source.
    const QImage untouched = canvas;
    auto other = BoundOperation(5, {source.get()});
    op->sources.clear();
    {
        QPainter painter(&canvas);
        DrawOnSource(painter, *op);
        DrawOnSource(painter, *other);
    }
    EXPECT_EQ(canvas, untouched);
}

// Each link a one-pixel line in its own colour (r | g << 8 | b << 16); the pen stays the caller's.
TEST(OperationPainting, LinksAreLinesInTheirColoursAndLeaveThePen) {
    TestApplication();
    auto source = Plate();
    auto op = BoundOperation(47, {source.get()});
    op->links.clear();
    op->AddLink({10, 20}, {60, 20});
    op->AddLink({30, 5}, {30, 45});
    op->links[0]->colour = 0x030201;
    op->links[1]->colour = 0x405060;
    QImage canvas(80, 50, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const QPen caller(QColor(9, 9, 9), 3);
    painter.setPen(caller);
    DrawOperationLinks(painter, *op);
    EXPECT_EQ(painter.pen(), caller);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(15, 20).rgb(), QColor(1, 2, 3).rgb());
    EXPECT_EQ(canvas.pixelColor(55, 20).rgb(), QColor(1, 2, 3).rgb());
    EXPECT_EQ(canvas.pixelColor(15, 21).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(canvas.pixelColor(30, 10).rgb(), QColor(0x60, 0x50, 0x40).rgb());
    EXPECT_EQ(canvas.pixelColor(31, 10).rgb(), QColor(Qt::white).rgb());
}

}  // namespace
