#include "viewer/image_view.h"

#include <QCloseEvent>
#include <QPainter>
#include <QTransform>

#include "platform/qt/viewer_channel.h"
#include "platform/qt/window_messages.h"

OZO_ImgView::OZO_ImgView(std::unique_ptr<OZO_BMP> bitmap, OZOengine::OZO_Image* image, QWidget* parent)
    : CScrollWind(parent), bitmap_(std::move(bitmap)), image_(image) {
    const QSize size(bitmap_ ? bitmap_->Width() : 0, bitmap_ ? bitmap_->Height() : 0);
    SetScrollSizes(size, QSize(0, 0));
}

OZO_ImgView::~OZO_ImgView() = default;

void OZO_ImgView::OnDraw(QPainter& painter) {
    if (!bitmap_ || !bitmap_->Pixels()) return;
    // Only the part the viewport shows: a large bitmap is never converted whole.
    const QPoint scroll = GetDeviceScrollPosition();
    const int w = bitmap_->Width(), h = bitmap_->Height();
    const QRect visible = QRect(scroll, viewport()->size()) & QRect(0, 0, w, h);
    if (visible.isEmpty()) return;
    const bool colour = bitmap_->Bits() == 24;
    // Picture row y is stored row h - 1 - y: the band's lowest stored row is the visible bottom.
    const uint8_t* first = bitmap_->StoredRow(h - 1 - visible.bottom()) + int64_t(visible.left()) * (colour ? 3 : 1);
    QImage band(first, visible.width(), visible.height(), qsizetype(bitmap_->Stride()),
                colour ? QImage::Format_BGR888 : QImage::Format_Indexed8);
    if (!colour) {
        QList<QRgb> table(OZO_BMP::kTableEntries);
        const uint8_t* t = bitmap_->ColourTable();
        for (int i = 0; i < OZO_BMP::kTableEntries; ++i) table[i] = qRgb(t[4 * i + 2], t[4 * i + 1], t[4 * i]);
        band.setColorTable(table);
    }
    const QRect target(visible.topLeft() - scroll, visible.size());
    painter.save();
    painter.setTransform(QTransform(1, 0, 0, -1, 0, 2.0 * target.y() + target.height()), true);
    painter.drawImage(target, band);
    painter.restore();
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
