#include "operand_views/item_edit.h"

#include <QKeyEvent>
#include <charconv>
#include <string>

#include "platform/events/message_receiver.h"

double LeadingDouble(const QString& text) {
    std::string s = text.toStdString();
    const size_t i = s.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) return 0;
    s.erase(0, i);
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() ? value : 0.0;
}

OZO_DlgItemEdit::OZO_DlgItemEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { value = LeadingDouble(t); });
}

void OZO_DlgItemEdit::SetBackground(QColor colour) {
    background_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Disabled, QPalette::Base, colour);
    setPalette(p);
    update();
}

void OZO_DlgItemEdit::SetTextColour(QColor colour) {
    text_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::Disabled, QPalette::Text, colour);
    setPalette(p);
    update();
}

void OZO_DlgItemEdit::SetEditable(bool editable) {
    SetTextColour(QColor::fromRgb(editable ? kText : 0x7F7F7F));
    SetBackground(QColor::fromRgb(editable ? kEnabled : kDisabled));
    setReadOnly(!editable);
    setEnabled(editable);
}

void OZO_DlgItemEdit::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    if (!text().isEmpty() && kind == 0 && normalising) {
        const double x = LeadingDouble(text());
        const QString g = QString::asprintf("%g", x);
        if (LeadingDouble(g) != x) setText(g);
    }
    if (parentWidget()) ozo::SendMessage(parentWidget(), ozo::UM_ITEM_EDITED, uint64_t(index), 0);
}
