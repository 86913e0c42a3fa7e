/*
 * Paints a single operand into its frame, choosing the routine by the operand's dynamic type.
 * DrawOperand first tells the optional observer, then hands over to the value or the image
 * routine; an operand of neither type is observed but not painted. Both routines save and restore
 * the painter, so pen, clip and composition mode do not leak into the next operand.
 */
#include "operand_views/operand_painting.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <mutex>
#include <string>
#include <vector>

#include "operand_views/bitmap_image.h"
#include "operand_views/system_colours.h"
#include "operands/image_operand.h"
#include "operands/operand.h"

namespace {

// Guards drawObserver, which is set and read through separate functions.
std::mutex observerMutex;
std::function<void(const OZO_Operand&)> drawObserver;

void DrawValue(QPainter& painter, const OZO_ValDoc& operand) {
    const OZO_Rect& frame = operand.Frame();
    const QRect box(frame.left, frame.top, frame.Width(), frame.Height());
    painter.save();
    painter.fillRect(box, SystemColourOf(operand.Marked() ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    painter.setClipRect(box);
    // A page shows the texts as the screen does, in the painter's font (the print path gives it the
    // screen's size in its logical units), centred whole.
    const std::vector<std::string> lines = operand.DisplayLines();
    // Dividing by one more than the line count leaves equal gaps above, between and below: two
    // lines in a frame 90 high are centred 30 and 60 below its top. It also keeps the divisor
    // above zero when there are no lines.
    const int step = frame.Height() / int(lines.size() + 1);
    const QFontMetrics metrics = painter.fontMetrics();
    painter.setPen(SystemColourOf(operand.Marked() ? COLOR_3DLIGHT : COLOR_INFOTEXT));
    for (int i = 1; i <= int(lines.size()); ++i) {
        const QString text = QString::fromStdString(lines[i - 1]);
        const int w = metrics.horizontalAdvance(text);
        const int h = metrics.height();
        // A text wider than the frame gets an x left of it and loses both ends evenly to the clip.
        const int x = frame.left + (frame.right - frame.left - w) / 2;
        const int y = frame.top + i * step - h / 2;
        painter.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter.setPen(SystemColourOf(COLOR_ACTIVECAPTION));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, operand.CaptionText());
    painter.restore();
}

void DrawImage(QPainter& painter, const OZO_ImgOpd& operand) {
    if (!operand.HasDisplay()) return;
    // Held until the function returns, so the bitmap stays locked for the whole of the drawing and
    // not just the readiness check.
    std::lock_guard lock(operand.DisplayMutex());
    OZO_BMP* bitmap = operand.DisplayBitmap();
    if (!bitmap || !bitmap->Ready()) return;
    const OZO_Rect& frame = operand.Frame();
    const OZO_Rect& imageRect = operand.ImageRect();
    const QRect box(frame.left, frame.top, frame.Width(), frame.Height());
    painter.save();
    painter.fillRect(box, SystemColourOf(operand.Marked() ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    const QRect target(imageRect.left, imageRect.top, imageRect.Width(), imageRect.Height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // XOR combines the bitmap with what is already painted, so the background fill has to come
    // first.
    if (operand.Marked()) painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    DrawBitmap(painter, target, *bitmap);
    // Back to normal painting before the caption, which would otherwise be XORed too.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The clip starts here and so bounds the caption, not the bitmap.
    painter.setClipRect(box);
    const QString caption = operand.CaptionText();
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(SystemColourOf(operand.Marked() ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    painter.setPen(SystemColourOf(operand.Marked() ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, caption);
    painter.restore();
}

}  // namespace

void DrawOperand(QPainter& painter, OZO_Operand& operand) {
    std::function<void(const OZO_Operand&)> observer;
    {
        std::lock_guard lock(observerMutex);
        // Copied under the lock and called outside it: an observer that calls
        // SetOperandDrawObserver would otherwise deadlock on the non-recursive mutex.
        observer = drawObserver;
    }
    if (observer) observer(operand);
    if (const auto* value = dynamic_cast<const OZO_ValDoc*>(&operand)) {
        DrawValue(painter, *value);
    } else if (const auto* image = dynamic_cast<const OZO_ImgOpd*>(&operand)) {
        DrawImage(painter, *image);
    }
}

void SetOperandDrawObserver(std::function<void(const OZO_Operand&)> observer) {
    std::lock_guard lock(observerMutex);
    drawObserver = std::move(observer);
}
