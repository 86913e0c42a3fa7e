#pragma once
// Checks that a window shows its texts whole at its font.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

// The edit shows its whole text: with the cursor at the start, the point at its right edge lies at
// the text's end (a cut text ends further right), and the text's advance fits its width. Paints
// the edit first: it scrolls its text only when painted.
inline ::testing::AssertionResult ShowsWholeText(QLineEdit& edit) {
    edit.setCursorPosition(0);
    edit.grab();
    const QString text = edit.text();
    const int advance = edit.fontMetrics().horizontalAdvance(text);
    const int atRightEdge = edit.cursorPositionAt(QPoint(edit.width() - 1, edit.height() / 2));
    if (advance <= edit.width() && atRightEdge == text.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" (" << advance << " px) in "
                                         << edit.objectName().toStdString() << " of width " << edit.width()
                                         << " shows up to character " << atRightEdge;
}

// Every shown label and button of the window is at least as large as its text needs.
inline void ExpectWholeLabelsAndButtons(QWidget& window) {
    window.grab();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) continue;
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        if ((!label || label->text().isEmpty()) && (!button || button->text().isEmpty())) continue;
        const QString text = label ? label->text() : button->text();
        // A wrapping label needs its height for its width; one line needs its whole width.
        const bool wraps = label && label->wordWrap();
        if (wraps) {
            EXPECT_GE(w->height(), w->heightForWidth(w->width())) << text.toStdString();
        } else {
            EXPECT_GE(w->width(), w->sizeHint().width()) << text.toStdString();
            EXPECT_GE(w->height(), w->sizeHint().height()) << text.toStdString();
        }
    }
}
