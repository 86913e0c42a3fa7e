/*
 * Line edits that double as numeric cells, together with the helpers that parse and measure their
 * text. Each text change, typed or set, refreshes the cell's number through LeadingDouble. A key
 * release may then rewrite the text, and only afterwards is the parent told, so it reads a number
 * that matches the text. Focus and mouse release share one flag, which lets a click select the
 * whole text.
 */
#include "operand_views/item_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <charconv>
#include <string>

#include "platform/events/message_receiver.h"

double LeadingDouble(const QString& text) {
    std::string s = text.toStdString();
    const size_t i = s.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) return 0;
    s.erase(0, i);
    // std::from_chars accepts a minus sign but no plus, so "+5" would otherwise read as 0.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Parsing stops at the first character that cannot continue the number, so "12abc" gives 12. A
    // number too large for a double gives 0, the same as no number.
    return ec == std::errc() ? value : 0.0;
}

int WholeTextWidth(const QLineEdit& edit, const QString& text) {
    // As the line edit sizes its own hint: the text, its fixed inner margin of 2 on each side and
    // the text margins, grown by the style's frame.
    constexpr int kInnerMargin = 2;
    const QMargins margins = edit.textMargins();
    const int content = edit.fontMetrics().horizontalAdvance(text) + 2 * kInnerMargin + margins.left() + margins.right();
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QSize size(content, edit.fontMetrics().height());
    return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, size, &edit).width() + 1;
}

void WidenToTexts(QLineEdit& edit) {
    QObject::connect(&edit, &QLineEdit::textChanged, &edit, [&edit](const QString& text) {
        const int width = WholeTextWidth(edit, text);
        if (width <= edit.minimumWidth()) return;
        edit.setMinimumWidth(width);
        // The maximum goes up with the minimum, so an earlier width cap cannot end up below it.
        edit.setMaximumWidth(std::max(edit.maximumWidth(), width));
    });
}

OZO_DlgItemEdit::OZO_DlgItemEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { value = LeadingDouble(t); });
}

void OZO_DlgItemEdit::SetBackground(QColor colour) {
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Disabled, QPalette::Base, colour);
    setPalette(p);
    update();
}

void OZO_DlgItemEdit::SetTextColour(QColor colour) {
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::Disabled, QPalette::Text, colour);
    setPalette(p);
    update();
}

void OZO_DlgItemEdit::SetEditable(bool editable) {
    SetTextColour(QColor::fromRgb(editable ? kText : kReadOnlyText));
    SetBackground(QColor::fromRgb(editable ? kEnabled : kDisabled));
    setReadOnly(!editable);
    setEnabled(editable);
}

void OZO_DlgItemEdit::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    if (!text().isEmpty() && kind == 0 && normalising) {
        const double x = LeadingDouble(text());
        const QString g = QString::asprintf("%g", x);
        // Rewrites only when "%g" loses digits: 0.1234567 becomes "0.123457", while "0.50" stays
        // as typed because both read as 0.5. setText emits textChanged at once, so value is
        // already the rounded number when the message below goes out.
        if (LeadingDouble(g) != x) setText(g);
    }
    if (parentWidget()) ozo::SendMessage(parentWidget(), ozo::UM_ITEM_EDITED, uint64_t(index), 0);
}

void OZO_DlgItemEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!selectOnFocus) return;
    selectAll();
    // The click that brought the focus would place the cursor and drop the selection.
    justFocused_ = event->reason() == Qt::MouseFocusReason;
}

void OZO_DlgItemEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // A drag that selected part of the text keeps that part; only a plain click selects
    // everything.
    if (justFocused_ && !hasSelectedText()) selectAll();
    justFocused_ = false;
}
