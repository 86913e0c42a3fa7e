/*
 * Views a display bitmap's rows as a QImage and paints them upright; drawing goes through the same
 * wrapper, so a bitmap that cannot be wrapped draws nothing.
 */
#include "operand_views/bitmap_image.h"

#include <QPainter>
#include <QTransform>

#include "operands/display_bitmap.h"

QImage WrapBitmap(const OZO_BMP& bitmap) {
    if (!bitmap.Pixels() || bitmap.Width() <= 0 || bitmap.Height() <= 0) return QImage();
    const auto stride = qsizetype(bitmap.Stride());
    if (bitmap.Bits() == 24)
        return QImage(bitmap.Pixels(), bitmap.Width(), bitmap.Height(), stride, QImage::Format_BGR888);
    QImage image(bitmap.Pixels(), bitmap.Width(), bitmap.Height(), stride, QImage::Format_Indexed8);
    QList<QRgb> colours(OZO_BMP::kTableEntries);
    const uint8_t* t = bitmap.ColourTable();
    // Table entries take four bytes, blue first: entry 1 has red at t[6], green at t[5], blue at
    // t[4].
    for (int i = 0; i < OZO_BMP::kTableEntries; ++i) colours[i] = qRgb(t[4 * i + 2], t[4 * i + 1], t[4 * i]);
    image.setColorTable(colours);
    return image;
}

void DrawBitmap(QPainter& painter, const QRect& target, const OZO_BMP& bitmap) {
    const QImage image = WrapBitmap(bitmap);
    if (image.isNull()) return;
    // For y 10 and height 100 the mirror swaps 10 and 110; restore keeps it off the caller's later
    // drawing.
    painter.save();
    // Stored row 0 is the picture's bottom row: mirror about the target's horizontal middle.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, 2.0 * target.y() + target.height()), true);
    painter.drawImage(target, image);
    painter.restore();
}
