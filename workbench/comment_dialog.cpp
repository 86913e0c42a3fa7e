#include "workbench/comment_dialog.h"

#include <QPlainTextEdit>

OZO_CommntDlg::OZO_CommntDlg(QWidget* ownerView) : QDialog(ownerView), owner_(ownerView) {}

OZO_CommntDlg::OZO_CommntDlg(const QString& title, QWidget* owner) : QDialog(owner), title(title), owner_(owner) {}

bool OZO_CommntDlg::DoDataExchange(bool) { return true; }

void OZO_CommntDlg::OnCloseButton() {}

void OZO_CommntDlg::showEvent(QShowEvent* event) { QDialog::showEvent(event); }
