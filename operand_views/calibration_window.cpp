/*
 * Shows an image file in a scrolling window and lets the right button draw a line over it, whose
 * point count goes to the owner. LoadImage has to succeed before there is anything to paint: it
 * reads the pixels, picks a line pen and renders a bitmap that painting then takes its visible
 * part from. The line is kept in picture coordinates, so the mouse handlers add the scroll
 * position and painting subtracts it. The owner is held by a QPointer, so messages stop once it is
 * destroyed.
 */
#include "operand_views/calibration_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <new>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "engine/image_factory.h"
#include "engine/kernels/bline.h"
#include "io/image_formats.h"
#include "operand_views/image_fsv.h"
#include "operands/display_range.h"
#include "operands/image_operand.h"
#include "operands/palettizer.h"
#include "platform/events/message_receiver.h"

using namespace OZOengine::status_codes;

namespace calibration_window {

int LinePointCount(QPoint start, QPoint end) {
    const OZOengine::OZO_BLine line({start.x(), start.y()}, {end.x(), end.y()});
    return line.count;
}

void PlaceOnScreen(QWidget& window, QRect client) {
    // The frame is known once the platform window exists.
    window.winId();
    const QWindow* handle = window.windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Taking the frame off the available area first lets the client rectangle be fitted alone,
        // with room left for its frame.
        const QRect area = screen->availableGeometry().marginsRemoved(frame);
        client.setWidth(std::max(1, std::min(client.width(), area.width())));
        client.setHeight(std::max(1, std::min(client.height(), area.height())));
        // The size is cut before the position because the right limit depends on it: an area from
        // 0 to 999 and a width of 640 allow a left edge up to 360. The inner max keeps the upper
        // bound from falling below the lower one, which clamp requires.
        client.moveLeft(std::clamp(client.left(), area.left(), std::max(area.left(), area.right() + 1 - client.width())));
        client.moveTop(std::clamp(client.top(), area.top(), std::max(area.top(), area.bottom() + 1 - client.height())));
    }
    window.setGeometry(client);
}

}  // namespace calibration_window

OZO_CalibImg::OZO_CalibImg(const QString& path, QObject* owner, QWidget* parent)
    : CScrollWind(parent), path_(path), owner_(owner) {
    // With a parent the widget would otherwise be embedded in it instead of being a window of its
    // own.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Draw line of known length"));
    // Moves have to arrive with no button held too, since mouseMoveEvent reports the count on each
    // of them.
    viewport()->setMouseTracking(true);
}

OZO_CalibImg::~OZO_CalibImg() = default;

int OZO_CalibImg::LoadImage() {
    // A file's sizes can ask for more than memory holds.
    try {
        return Load();
    } catch (const std::bad_alloc&) {
        // Dropping a partly made bitmap leaves OnPaint with nothing to draw.
        bitmap_.reset();
        return ST_NO_MEMORY;
    }
}

int OZO_CalibImg::Load() {
    int error = 0;
    const std::unique_ptr<OZOio::OZO_ImgFile> file = OZOio::OpenImageFile(path_.toStdString(), &error, 0);
    // Every failure to open gives this one status, whatever the opener put in error.
    if (!file) return ST_CALIBRATION_IMAGE_CANNOT_OPEN;
    imageWidth_ = file->width;
    imageHeight_ = file->height;
    std::unique_ptr<OZOengine::OZO_Image> image(
        OZOengine::CreateImageOfType(file->width, file->height, file->format.typeCode));
    if (!image) return ST_BPP_NOT_SUPPORTED;
    std::vector<OZOio::RgbQuad> table(256);
    int status = OZOengine::GuardedStatus([&] {
        file->SetPixelBuffer(image->store->Pin());
        // Only images of up to 8 bits per pixel get the table; it has to be set before ReadPixels
        // and outlive the palettizer's use of it below.
        if (file->format.bpp <= 8) file->palette = table.data();
        const int read = file->ReadPixels(path_.toStdString(), 0);
        image->store->Unpin();
        return read;
    });
    if (status != 0) return status;
    image->PixelsChanged();

    // The pen depends on the picture's mean, so it can be chosen only once the pixels are in.
    const int64_t mean = image->GetMean().ToInteger();
    linePen_ = image_window::ContrastPen(mean, image->PixelCount());

    const int bits = image->format.bpp;
    std::unique_ptr<OZO_Palettizer> palettizer;
    // These depths use a fixed 256 entries; any other depth takes its entry count from the image's
    // display levels and its range from the image's values.
    if (bits == 1 || bits == 8 || bits == 24) {
        palettizer = std::make_unique<OZO_Palettizer>(bits, 256);
    } else {
        palettizer = std::make_unique<OZO_Palettizer>(bits, int(image->CountDisplayLevels()));
        (void)SetRangeFromImage(*palettizer, *image);
    }
    if (palettizer->TableKind() == TABLE_FOUR_BYTE && file->paletteEntries > 0)
        palettizer->SetCustomPalette(reinterpret_cast<const uint8_t*>(table.data()), file->paletteEntries);

    bitmap_.reset(CreateDisplayBitmap(imageWidth_, imageHeight_, bits, int(palettizer->Entries())));
    // A bitmap made with a colour table leaves it to be filled: the palettizer's is the picture's.
    if (palettizer->TableKind() == TABLE_FOUR_BYTE)
        bitmap_->SetPalette(palettizer->Palette(), int64_t(palettizer->Entries()));
    status = RenderImageToBitmap(palettizer.get(), *bitmap_, *image);
    if (status != 0) return status;
    // Set only after rendering succeeded: OnPaint skips a bitmap that is not ready, so a failed
    // load shows no half-drawn picture.
    bitmap_->SetReady(true);
    SetSizes();
    return 0;
}

void OZO_CalibImg::SetSizes() { SetScrollSizes(QSize(imageWidth_, imageHeight_), ClientSize()); }

void OZO_CalibImg::OnSize() {
    SetSizes();
    CScrollWind::OnSize();
}

void OZO_CalibImg::OnPaint(QPainter& painter) {
    if (!bitmap_ || !bitmap_->Ready()) return;
    painter.save();
    // From here on coordinates are the picture's: scrolled by (100, 50), picture point (120, 80)
    // lands at (20, 30) in the window.
    painter.translate(-GetDeviceScrollPosition());
    // Only the part in view is converted for drawing.
    const QRect image(0, 0, imageWidth_, imageHeight_);
    const QRect visible = QRect(GetDeviceScrollPosition(), ClientSize()).intersected(image);
    if (!visible.isEmpty())
        painter.drawImage(visible.topLeft(), image_window::StretchBitmapPart(*bitmap_, image.size(), visible));
    // Equal ends mean no line, as at the start and just after a press.
    if (lineStart_ != lineEnd_) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(linePen_);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(lineStart_, lineEnd_);
    }
    painter.restore();
}

void OZO_CalibImg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const QPoint p = ViewportToClient(event->position().toPoint()) + GetDeviceScrollPosition();
        // A press outside the picture leaves the present line as it is; one inside starts a new
        // line of no length.
        if (p.x() >= 0 && p.x() < imageWidth_ && p.y() >= 0 && p.y() < imageHeight_) {
            lineStart_ = lineEnd_ = p;
            viewport()->update();
        }
    }
    CScrollWind::mousePressEvent(event);
}

void OZO_CalibImg::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::RightButton) {
        // The end may leave the image: the line goes on growing.
        lineEnd_ = ViewportToClient(event->position().toPoint()) + GetDeviceScrollPosition();
        viewport()->update();
    }
    // Sent even when no button is down, so the owner gets the current line's count again; the 0 of
    // a missing line is ignored by the calibration dialog.
    if (owner_)
        ozo::PostMessage(owner_, ozo::UM_CALIB_LINE_LENGTH,
                         uint64_t(calibration_window::LinePointCount(lineStart_, lineEnd_)), 0);
    CScrollWind::mouseMoveEvent(event);
}

void OZO_CalibImg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && owner_) ozo::PostMessage(owner_, ozo::UM_CALIB_LINE_DONE, 0, 0);
    CScrollWind::mouseReleaseEvent(event);
}

void OZO_CalibImg::closeEvent(QCloseEvent* event) {
    // The dialog forgets the window on this message only if it is no longer visible. Deleting the
    // window directly skips this handler and sends nothing.
    if (owner_) ozo::PostMessage(owner_, ozo::UM_CALIB_WINDOW_CLOSED, 0, 0);
    CScrollWind::closeEvent(event);
}
