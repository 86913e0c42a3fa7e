// The project comment above the grid: drawn as the whole comment would be, measured once.
#include "workbench/project_comment.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "tests/platform/qt_application.h"

namespace {

QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The band as the whole comment draws it, and as the comment object draws it, scrolled by dx.
std::pair<QImage, QImage> BothDrawings(const QString& comment, int dx, OZO_ProjectComment& drawer) {
    const QRect band(0, 0, 300, 45);
    QImage whole = Blank(400, 80), cut = Blank(400, 80);
    for (QImage* image : {&whole, &cut}) {
        QPainter painter(image);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        painter.translate(-dx, 0);
        if (image == &whole) {
            QRect rect = band;
            rect.setWidth(std::max(rect.width(), int(comment.size()) * QFontMetrics(painter.font()).maxWidth()));
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, comment);
        } else {
            drawer.Draw(painter, band, comment);
        }
    }
    return {whole, cut};
}

TEST(ProjectComment, DrawsWhatTheWholeCommentDraws) {
    TestApplication();
    QString longLine;
    for (int i = 0; i < 4000; ++i) longLine += QStringLiteral("word%1 ").arg(i);
    const QString cases[] = {QStringLiteral("short"), QStringLiteral("first line\nsecond line\nthird\nfourth\nfifth"),
                             longLine, longLine + QStringLiteral("\n") + longLine + QStringLiteral("\nend")};
    for (const QString& comment : cases) {
        for (int dx : {0, 5000}) {
            OZO_ProjectComment drawer;
            const auto [whole, cut] = BothDrawings(comment, dx, drawer);
            EXPECT_EQ(whole, cut) << comment.left(40).toStdString() << " scrolled by " << dx;
        }
    }
}

TEST(ProjectComment, IsMeasuredOnceForEachTextAndWiderView) {
    TestApplication();
    const QString megabyte = QString(1 << 20, QLatin1Char('x'));
    OZO_ProjectComment drawer;
    QImage image = Blank(800, 60);
    QPainter painter(&image);
    for (int repaint = 0; repaint < 5; ++repaint) drawer.Draw(painter, QRect(0, 0, 800, 45), megabyte);
    EXPECT_EQ(drawer.Measurements(), 1);
    // A copy of the same text is the same comment.
    const QString copy = QString(megabyte.constData(), megabyte.size());
    drawer.Draw(painter, QRect(0, 0, 800, 45), copy);
    EXPECT_EQ(drawer.Measurements(), 1);
    drawer.Draw(painter, QRect(0, 0, 800, 45), megabyte + QLatin1Char('y'));
    EXPECT_EQ(drawer.Measurements(), 2);
    // Scrolled far to the right, more of the line must be laid out.
    painter.translate(-100000, 0);
    drawer.Draw(painter, QRect(0, 0, 800, 45), megabyte + QLatin1Char('y'));
    EXPECT_EQ(drawer.Measurements(), 3);
    drawer.Draw(painter, QRect(0, 0, 800, 45), megabyte + QLatin1Char('y'));
    EXPECT_EQ(drawer.Measurements(), 3);
    // Nothing to draw for an empty comment.
    drawer.Draw(painter, QRect(0, 0, 800, 45), QString());
    EXPECT_EQ(drawer.Measurements(), 3);
}

}  // namespace
