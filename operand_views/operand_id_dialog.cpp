/*
 * Asks for an operand id and lets the dialog close with OK only on a valid one. OK runs accept,
 * which calls ExchangeData; a refusal shows a message and leaves the dialog open for another try.
 * Cancel bypasses the check and leaves id as it was.
 */
#include "operand_views/operand_id_dialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "platform/numbers.h"

OZO_OpdIdDlg::OZO_OpdIdDlg(int initialId, QWidget* parent) : QDialog(parent), id(initialId) {
    setObjectName(QString::number(kResource));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(QString::number(initialId), this);
    edit_->setObjectName(QString::number(kEdit));
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &OZO_OpdIdDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OZO_OpdIdDlg::reject);
    edit_->setFocus();
    edit_->selectAll();
}

bool OZO_OpdIdDlg::ExchangeData() {
    double v = 0;
    const std::string text = edit_->text().toStdString();
    // The text is searched as well as the value, so "5.0" and "1e3" are refused although both are
    // whole numbers.
    if (!ozo::ParseDouble(text, v) || v != double(long(v)) || text.find_first_of(".eE") != std::string::npos) {
        ShowRefusal(QStringLiteral("Please enter an integer between 1 and 100000."));
        return false;
    }
    if (v < 1 || v > 100000) {
        ShowRefusal(QStringLiteral("Please enter an integer between 1 and 100000."));
        return false;
    }
    // Reached only after both checks, so a refused entry never changes id.
    id = int(v);
    return true;
}

void OZO_OpdIdDlg::accept() {
    if (ExchangeData()) QDialog::accept();
}

// Virtual, so a derived class can take the refusal without opening a modal box.
void OZO_OpdIdDlg::ShowRefusal(const QString& text) { QMessageBox::warning(this, windowTitle(), text); }
