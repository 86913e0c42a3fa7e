#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "operand_views/operand_painting.h"
#include "operands/image_operand.h"
#include "tests/platform/qt_application.h"

namespace {

// The worker refreshes the thumbnail while the GUI thread paints it: a paint shows either the old or
// the new picture, never a mix, and nothing races.
TEST(ThumbnailThreadsTest, RefreshOnAWorkerWhilePainting) {
    TestApplication();
    OZO_ImgDoc op(OZO_Rect{0, 0, 120, 90}, 64, 48, 2, true);
    op.AssignId(1);
    auto fill = [&](uint8_t v) {
        uint8_t* px = op.Image()->store->Pin();
        std::memset(px, v, size_t(op.Image()->store->byteSize));
        op.Image()->store->Unpin();
        op.Image()->PixelsChanged();
        op.DisplayImage()->ResampleFrom(op.Image());
    };
    fill(10);
    op.RebuildPalettizer(*op.DisplayImage());
    ASSERT_EQ(op.RefreshThumbnail(), 0);
    std::atomic<bool> done{false};
    std::atomic<int> paints{0};
    // Keep refreshing until the painter has drawn a few times, so the two overlap on a loaded machine.
    std::thread worker([&] {
        for (int i = 0; i < 200 || paints.load() < 20; ++i) {
            fill(uint8_t(i % 2 ? 200 : 10));
            op.RefreshThumbnail();
        }
        done = true;
    });
    QImage canvas(120, 90, QImage::Format_RGB32);
    while (!done) {
        canvas.fill(Qt::black);
        {
            QPainter p(&canvas);
            DrawOperand(p, op);
        }
        const QRgb first = canvas.pixel(op.ImageRect().left, op.ImageRect().top);
        const QRgb last = canvas.pixel(op.ImageRect().right - 1, op.ImageRect().bottom - 1);
        EXPECT_EQ(first, last);
        ++paints;
    }
    worker.join();
    EXPECT_GE(paints.load(), 20);
}

}  // namespace
