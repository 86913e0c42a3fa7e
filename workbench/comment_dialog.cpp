#include "workbench/comment_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Keeps the box at kMaxLength characters, as the edit control's text limit does: typing or pasting
// past it is cut back.
void LimitLength(QPlainTextEdit* edit) {
    const QString text = edit->toPlainText();
    if (text.size() <= OZO_CommntDlg::kMaxLength) return;
    QTextCursor cursor = edit->textCursor();
    const int position = std::min<int>(cursor.position(), OZO_CommntDlg::kMaxLength);
    const QSignalBlocker block(edit);
    edit->setPlainText(text.left(OZO_CommntDlg::kMaxLength));
    cursor = edit->textCursor();
    cursor.setPosition(position);
    edit->setTextCursor(cursor);
}

}  // namespace

OZO_CommntDlg::OZO_CommntDlg(QWidget* ownerView) : OZO_CommntDlg(QString(), ownerView) {}

OZO_CommntDlg::OZO_CommntDlg(const QString& title, QWidget* owner) : QDialog(owner), title(title), owner_(owner) {
    setObjectName(QStringLiteral("OZO_CommntDlg_%1").arg(kResource));
    setWindowTitle(QStringLiteral("Enter/edit operand comment"));
    // No system menu: no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("edit%1").arg(kEdit));
    edit_->setTabChangesFocus(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("button%1").arg(kCloseButton));
    close->setAutoDefault(false);
    layout->addWidget(edit_);
    layout->addWidget(close);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { LimitLength(edit_); });
    connect(close, &QPushButton::clicked, this, &OZO_CommntDlg::OnCloseButton);
}

bool OZO_CommntDlg::DoDataExchange(bool save) {
    if (!save) {
        edit_->setPlainText(comment.left(kMaxLength));
        return true;
    }
    const QString text = edit_->toPlainText();
    if (text.size() > kMaxLength) return false;
    comment = text;
    return true;
}

void OZO_CommntDlg::OnCloseButton() {
    if (!DoDataExchange(true)) return;
    // "Close" ends the dialog as cancelled; the opener reads the comment whatever the result.
    reject();
}

void OZO_CommntDlg::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        DoDataExchange(false);
        if (!title.isEmpty()) setWindowTitle(title);
        if (owner_) move(owner_->mapToGlobal(QPoint(0, 0)) + QPoint(offsetX, offsetY));
    }
    QDialog::showEvent(event);
}
