/*
 * Paints a long text in a band at a cost tied to the visible part rather than to the whole text.
 * Draw works out how many lines and how much width the painter can reach, and calls Measure only
 * when the cached cut no longer serves. Measure copies the leading part of each line into the
 * cached string, which Draw then paints.
 */
#include "workbench/project_comment.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

void OZO_ProjectComment::Measure(const QString& comment, const QFont& font, int lineCount, int width) {
    ++measurements_;
    text_ = comment;
    font_ = font;
    lineCount_ = lineCount;
    cutWidth_ = width;
    measured_ = true;
    const QFontMetrics metrics(font);
    shown_.clear();
    qsizetype from = 0;
    // from may equal the size, so a text ending in a line break still yields its empty last line.
    for (int line = 0; line < lineCount && from <= comment.size(); ++line) {
        qsizetype end = comment.indexOf(QLatin1Char('\n'), from);
        if (end < 0) end = comment.size();
        const QStringView whole = QStringView(comment).mid(from, end - from);
        // The shortest prefix, in doubling steps, that reaches the width the view can show.
        qsizetype take = std::min<qsizetype>(whole.size(), 256);
        while (take < whole.size() && metrics.horizontalAdvance(whole.left(take).toString()) < width)
            take = std::min(whole.size(), take * 2);
        if (line > 0) shown_ += QLatin1Char('\n');
        shown_ += whole.left(take);
        if (end == comment.size()) break;
        from = end + 1;
    }
}

void OZO_ProjectComment::Draw(QPainter& painter, QRect rect, const QString& comment) {
    if (comment.isEmpty()) {
        return;
    }
    const QFont& font = painter.font();
    const QFontMetrics metrics(font);
    const int lineCount = std::max(1, int(std::ceil(double(rect.height()) / std::max(1, metrics.lineSpacing()))) + 1);
    // Multiplied in 64 bits, since a long text times the widest character can pass the int range.
    const int wide = int(std::min<qint64>(qint64(comment.size()) * metrics.maxWidth(), INT_MAX / 2));
    if (rect.width() < wide) rect.setWidth(wide);
    // What the painter can show, in the band's coordinates: beyond it nothing need be laid out.
    QRectF visible(rect);
    if (const QPaintDevice* device = painter.device()) {
        bool invertible = false;
        const QTransform inverse = painter.combinedTransform().inverted(&invertible);
        if (invertible) visible &= inverse.mapRect(QRectF(0, 0, device->width(), device->height()));
    }
    if (painter.hasClipping()) visible &= painter.clipBoundingRect();
    // With the band's left at 10 and the visible part ending at 810 this is 801; Measure then gets
    // 1602, which serves until scrolling needs more.
    const int needed = visible.isEmpty() ? 0 : int(std::ceil(visible.right() - rect.left())) + 1;
    // Equal pointers mean the same shared buffer, which spares comparing the full text.
    const bool sameText = text_.constData() == comment.constData() || text_ == comment;
    if (!measured_ || !sameText || font_ != font || lineCount_ != lineCount || cutWidth_ < needed) {
        // Room to scroll on without measuring again.
        const int width = needed > INT_MAX / 2 ? INT_MAX : std::max(needed * 2, 1024);
        Measure(comment, font, lineCount, width);
    }
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, shown_);
}
