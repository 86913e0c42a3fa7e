#include "viewer/image_view.h"

#include <QCloseEvent>
#include <QPainter>

#include "operands/bitmap_image.h"
#include "platform/qt/viewer_channel.h"
#include "platform/qt/window_messages.h"

OZO_ImgView::OZO_ImgView(std::unique_ptr<OZO_BMP> bitmap, OZOengine::OZO_Image* image, QWidget* parent)
    : CScrollWind(parent), bitmap_(std::move(bitmap)), image_(image) {
    const QSize size(bitmap_ ? bitmap_->Width() : 0, bitmap_ ? bitmap_->Height() : 0);
    SetScrollSizes(size, QSize(0, 0));
}

OZO_ImgView::~OZO_ImgView() = default;

void OZO_ImgView::OnDraw(QPainter& painter) {
    if (!bitmap_) return;
    const QPoint scroll = GetDeviceScrollPosition();
    DrawBitmap(painter, QRect(-scroll, QSize(bitmap_->Width(), bitmap_->Height())), *bitmap_);
}

void OZO_ImgView::paintEvent(QPaintEvent* event) {
    CScrollWind::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        if (onFirstPaint) onFirstPaint();
    }
}

void OZO_ImgView::closeEvent(QCloseEvent* event) {
    // Once, whatever closes the window.
    if (!closedPosted_ && notifier) notifier->Post(ozo::UM_VIEWER_CLOSED, uint64_t(int64_t(operandId)), 0);
    closedPosted_ = true;
    CScrollWind::closeEvent(event);
}
