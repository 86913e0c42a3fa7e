/*
 * Turns an icon id into a small picture. The id is looked up in the descriptor table for its
 * label, the label is shortened to a glyph of at most three characters, and the glyph is painted
 * on a coloured tile. One lock covers the search, the drawing and the insertion into the cache, so
 * two threads asking for the same id cannot both draw it.
 */
#include "workbench/operation_icons.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <mutex>

#include "operations/catalogue/operation_descriptor.h"

namespace {

// The label of the first descriptor row that shows the icon id; empty when none does.
QString LabelOf(int iconId) {
    if (iconId <= 0) return {};
    for (const OperationDescriptor& d : OperationDescriptorTable()) {
        for (int i = 0; i < d.iconCount && i < 4; ++i)
            if (d.iconIds[i] == iconId) return QString::fromUtf8(d.iconLabels[i]);
    }
    return {};
}

QImage Draw(int iconId, const QString& glyph) {
    QImage image(kOperationIconSize, kOperationIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Neighbouring ids get hues far apart, so icons side by side in the diagram differ.
    const QColor tile = QColor::fromHsv((iconId * 47) % 360, 150, 185);
    QPainterPath path;
    // The inset leaves room for the outline, whose pen reaches half a pixel beyond the path.
    path.addRoundedRect(QRectF(1, 1, kOperationIconSize - 2, kOperationIconSize - 2), 6, 6);
    painter.fillPath(path, tile);
    painter.setPen(QPen(tile.darker(150), 1));
    painter.drawPath(path);
    QFont font;
    font.setPixelSize(glyph.size() > 2 ? 10 : 13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kOperationIconSize, kOperationIconSize), Qt::AlignCenter, glyph);
    return image;
}

}  // namespace

// One word gives its first three letters, "copy" becoming "Cop"; several give initials, "add two
// images" becoming "ATI". A label of spaces gives an empty glyph.
QString OperationIconGlyph(int iconId) {
    const QString label = LabelOf(iconId);
    if (label.isEmpty()) return {};
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString glyph;
    if (words.size() == 1) {
        glyph = words[0].left(3);
        glyph[0] = glyph[0].toUpper();
    } else {
        for (int i = 0; i < words.size() && glyph.size() < 3; ++i) glyph += words[i][0].toUpper();
    }
    return glyph;
}

QImage OperationIcon(int iconId) {
    static std::mutex mutex;
    static std::map<int, QImage> made;
    std::lock_guard lock(mutex);
    auto it = made.find(iconId);
    if (it != made.end()) return it->second;
    const QString glyph = OperationIconGlyph(iconId);
    // The null image is cached too, which spares a second table search.
    QImage image = glyph.isEmpty() ? QImage() : Draw(iconId, glyph);
    made.emplace(iconId, image);
    return image;
}
