#include "platform/qt/window_titles.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/platform/qt_application.h"

namespace {

int BoldTitleAdvance(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title);
}

// A small dialog with a long title opens wide enough for its title and the bar's buttons; one that
// is already wider keeps its width, one that may not grow stays as it is, and a plain window is left
// alone.
TEST(WindowTitles, ShownDialogsAreWidenedToTheirTitles) {
    TestApplication();
    ozo::WidenDialogsToTheirTitles();
    const QString title = QStringLiteral("Enter/edit operand comment");
    QDialog small;
    small.setWindowTitle(title);
    small.resize(120, 80);
    small.show();
    EXPECT_GE(small.width(), BoldTitleAdvance(title) + 4 * small.fontMetrics().height());
    EXPECT_EQ(small.width(), ozo::TitleBarWidth(small));
    EXPECT_EQ(small.height(), 80);

    QDialog wide;
    wide.setWindowTitle(title);
    wide.resize(ozo::TitleBarWidth(wide) + 50, 80);
    const int before = wide.width();
    wide.show();
    EXPECT_EQ(wide.width(), before);

    QDialog fixed;
    fixed.setWindowTitle(title);
    fixed.setFixedSize(100, 60);
    fixed.show();
    EXPECT_EQ(fixed.width(), 100);

    QWidget window;
    window.setWindowTitle(title);
    window.resize(120, 80);
    window.show();
    EXPECT_EQ(window.width(), 120);
}

}  // namespace
