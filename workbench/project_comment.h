#pragma once
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// The project comment as drawn above the operand grid (top-left in its band, line breaks honoured,
// clipped to the band, the band widened to the comment's length times the font's widest character).
// A comment may be megabytes long: it is measured once for its text and font, and each repaint lays
// out only the lines the band shows, each cut just past what the painter can show.
class OZO_ProjectComment {
public:
    void Draw(QPainter& painter, QRect rect, const QString& comment);
    // How often the comment was measured (a new text, font or band, or a wider view than before).
    int Measurements() const { return measurements_; }

private:
    void Measure(const QString& comment, const QFont& font, int lineCount, int width);

    QString text_;
    QFont font_;
    int lineCount_ = 0;
    int cutWidth_ = -1;  // every shown line reaches this width or is whole
    bool measured_ = false;
    QString shown_;
    int measurements_ = 0;
};
