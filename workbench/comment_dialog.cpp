#include "workbench/comment_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "platform/events/question_hook.h"

namespace {

// Keeps typing within kMaxLength characters, as the edit control's text limit does: what grows the
// text past it is cut back. A longer text given to the box (a project file's comment) stays whole
// until the user shortens it, so nothing is lost unseen.
void LimitLength(QPlainTextEdit* edit, qsizetype& previousLength) {
    const QString text = edit->toPlainText();
    const qsizetype previous = previousLength;
    previousLength = text.size();
    if (text.size() <= OZO_CommntDlg::kMaxLength || text.size() <= previous) return;
    const qsizetype keep = std::max<qsizetype>(previous, OZO_CommntDlg::kMaxLength);
    QTextCursor cursor = edit->textCursor();
    const int position = int(std::min<qsizetype>(cursor.position(), keep));
    const QSignalBlocker block(edit);
    previousLength = keep;
    edit->setPlainText(text.left(keep));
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
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { LimitLength(edit_, shownLength_); });
    connect(close, &QPushButton::clicked, this, &OZO_CommntDlg::OnCloseButton);
}

bool OZO_CommntDlg::DoDataExchange(bool save) {
    if (!save) {
        const QSignalBlocker block(edit_);
        edit_->setPlainText(comment);
        shownLength_ = comment.size();
        return true;
    }
    const QString text = edit_->toPlainText();
    if (text.size() > kMaxLength) {
        OZO_Question tooLong;
        tooLong.text = "Please enter no more than " + std::to_string(kMaxLength) + " characters.";
        tooLong.flags = OZO_Question::kExclamation;
        tooLong.owner = this;
        Ask(tooLong);
        return false;
    }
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
