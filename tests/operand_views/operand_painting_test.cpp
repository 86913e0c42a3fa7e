// What the project view shows of an operand: the painting of value and image operands.
#include "operand_views/operand_painting.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operands/operand.h"
#include "tests/operands/displayed_operand.h"
#include "tests/platform/qt_application.h"
#include "tests/support/images.h"

using ozotest::MakeImage;
using ozotest::MakeOperand;

namespace {

const OZO_Rect kFrame = ozotest::kOperandFrame;

TEST(OperandPaintingTest, ValueFillsTheFrameAndMarkedUsesTheShadow) {
    TestApplication();
    QImage canvas(240, 180, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    OZO_ValDoc v(1, OZOengine::PixelValue::Real(2), kFrame);
    {
        QPainter p(&canvas);
        DrawOperand(p, v);
    }
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(canvas.pixel(175, 130), palette.color(QPalette::Button).rgb());
    EXPECT_EQ(canvas.pixel(10, 10), qRgb(255, 255, 255));
    v.Mark(true);
    {
        QPainter p(&canvas);
        DrawOperand(p, v);
    }
    EXPECT_EQ(canvas.pixel(175, 130), palette.color(QPalette::Dark).rgb());
}

// A value's text is drawn whole and centred in the painter's font, on the screen and on a page,
// whose painter is scaled from logical units: its ink spans what the font's metrics give it and
// stays off the frame's edges. (A page once drew it in a font twice the size, cut at the right.)
TEST(OperandPaintingTest, ValueTextsAreWholeAtEveryScale) {
    TestApplication();
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    for (const double scale : {1.0, 3.125}) {
        for (const double value : {102.2222, 1602.513, -12345.67}) {
            SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(value));
            const QRgb face = QGuiApplication::palette().color(QPalette::Button).rgb();
            QImage canvas(int(240 * scale), int(180 * scale), QImage::Format_RGB32);
            canvas.fill(face);
            OZO_ValDoc v(1, OZOengine::PixelValue::Real(value), kFrame);
            QString text;
            {
                QPainter p(&canvas);
                p.setFont(font);
                p.scale(scale, scale);
                DrawOperand(p, v);
                text = QString::fromStdString(v.DisplayLines()[0]);
            }
            const QFontMetrics metrics(font);
            // The value's line is the middle of the frame; the caption is at its top.
            const int top = int((kFrame.top + kFrame.Height() / 2 - metrics.height() / 2) * scale);
            const int bottom = int((kFrame.top + kFrame.Height() / 2 + metrics.height() / 2) * scale);
            int left = canvas.width(), right = -1;
            for (int y = top; y < bottom; ++y)
                for (int x = int(kFrame.left * scale); x < int(kFrame.right * scale); ++x)
                    if (canvas.pixel(x, y) != face) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_GE(right, left);
            const double inked = (right - left + 1) / scale;
            const QRect tight = metrics.tightBoundingRect(text);
            EXPECT_NEAR(inked, tight.width(), 2.0) << text.toStdString();
            EXPECT_GT(left, int(kFrame.left * scale) + 1);
            EXPECT_LT(right, int(kFrame.right * scale) - 2);
            // Centred: as much room each side, within a pixel or two.
            EXPECT_NEAR((left - kFrame.left * scale) / scale, (kFrame.right * scale - 1 - right) / scale, 3.0);
        }
    }
}

TEST(OperandPaintingTest, ImageShowsTheBitmapXorsWhenMarkedAndNothingWhenNotReady) {
    TestApplication();
    auto op = MakeOperand<uint8_t>(2, 4, 2, {0, 50, 100, 150, 200, 250, 255, 10});
    const OZO_Rect r = op->ImageRect();
    ASSERT_EQ(r, (OZO_Rect{118, 89, 122, 91}));
    QImage canvas(240, 180, QImage::Format_RGB32);
    const QRgb background = qRgb(1, 2, 3);
    canvas.fill(background);
    {
        QPainter p(&canvas);
        DrawOperand(p, *op);
    }
    // Grey palette: pixel (x, y) of the image shows its level.
    const uint8_t levels[2][4] = {{0, 50, 100, 150}, {200, 250, 255, 10}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.pixel(r.left + x, r.top + y), qRgb(levels[y][x], levels[y][x], levels[y][x]));
    }
    const QRgb face = QGuiApplication::palette().color(QPalette::Button).rgb();
    EXPECT_EQ(canvas.pixel(170, 130), face);

    op->Mark(true);
    {
        QPainter p(&canvas);
        DrawOperand(p, *op);
    }
    const QRgb shadow = QGuiApplication::palette().color(QPalette::Dark).rgb();
    EXPECT_EQ(canvas.pixel(170, 130), shadow);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int v = levels[y][x];
            EXPECT_EQ(canvas.pixel(r.left + x, r.top + y) & 0xFFFFFF, (qRgb(v, v, v) ^ shadow) & 0xFFFFFF);
        }
    }

    canvas.fill(background);
    op->DisplayBitmap()->SetReady(false);
    {
        QPainter p(&canvas);
        DrawOperand(p, *op);
    }
    EXPECT_EQ(canvas.pixel(170, 130), background);
    EXPECT_EQ(canvas.pixel(r.left, r.top), background);
}

}  // namespace
