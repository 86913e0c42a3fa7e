/*
 * Asks for a start and a finish value in two line edits and hands back a pair kept within limits.
 * The caller runs Setup first, which stores the values, a saved copy and the limits, and fills the
 * edits. OK goes through accept to DoDataExchange, and the dialog closes only when both texts
 * pass; Cancel goes through reject, which puts the saved copy back. The public start and finish
 * are the result to read afterwards, whichever way the dialog closed.
 */
#include "viewer/sel_range_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/numbers.h"
#include "platform/events/question_hook.h"

namespace {

// %g gives six significant digits: 0.1234567 shows as 0.123457.
QString NumberText(double v) { return QString::fromStdString(ozo::FormatC("%g", v)); }

// The whole text as a finite number (blanks around it allowed).
bool ReadNumber(const QString& text, double& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = ozo::StrToD(s.c_str(), &end);
    // The parse must stop exactly at the end of the text, so 12x is refused, and a result that is
    // not finite is refused too. The caller's value is written only after both tests.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

OZO_SelRangeDlg::OZO_SelRangeDlg(QWidget* parent)
    : OZO_SelRangeDlg(Form{kDialogId, "Mapping intensity range",
                           "Map the following intensity range into current palette:", "Start", kStartEdit, "Finish",
                           kFinishEdit, QPoint(0, 0)},
                      parent) {}

OZO_SelRangeDlg::OZO_SelRangeDlg(const Form& f, QWidget* parent) : QDialog(parent), offset_(f.offset) {
    setWindowTitle(f.title);
    setProperty("dialogId", f.dialogId);
    auto* layout = new QVBoxLayout(this);
    // An empty text adds no label, so the form begins with the edits.
    if (f.text[0]) layout->addWidget(new QLabel(f.text, this));
    auto* form = new QFormLayout;
    startEdit_ = new QLineEdit(this);
    startEdit_->setObjectName(QString::number(f.startId));
    finishEdit_ = new QLineEdit(this);
    finishEdit_->setObjectName(QString::number(f.finishId));
    form->addRow(f.startLabel, startEdit_);
    form->addRow(f.finishLabel, finishEdit_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    layout->addWidget(buttons);
}

void OZO_SelRangeDlg::Setup(int bits, double startValue, double finishValue, double lower, double upper) {
    bitsPerPixel = bits;
    start = savedStart_ = typedStart = startValue;
    finish = savedFinish_ = typedFinish = finishValue;
    lowerLimit = lower;
    upperLimit = upper;
    startEdit_->setText(NumberText(start));
    finishEdit_->setText(NumberText(finish));
}

bool OZO_SelRangeDlg::DoDataExchange() {
    double s = 0, f = 0;
    struct Field {
        QLineEdit* edit;
        double shown;  // the value the dialog opened with
        double* value;
    };
    // The finish is checked first, so when both texts are bad the message and the focus go to the
    // finish. Results stay in s and f until both pass; a failure leaves the members untouched.
    for (const Field& field : {Field{finishEdit_, savedFinish_, &f}, Field{startEdit_, savedStart_, &s}}) {
        QLineEdit* edit = field.edit;
        // A histogram of an image holding NaN or infinities opens with them as its ends: left as
        // shown, they pass, so OK on the dialog's own values never asks for a number.
        if (!std::isfinite(field.shown) && edit->text() == NumberText(field.shown)) {
            *field.value = field.shown;
            continue;
        }
        if (!ReadNumber(edit->text(), *field.value)) {
            OZO_Question q;
            q.text = "Please enter a number.";
            q.owner = this;
            Ask(q);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    typedStart = s;
    typedFinish = f;
    // The start is clamped first because it is the finish's lower bound. With limits 0 to 100,
    // typing 40 and 20 gives 40 and 40, while typedStart and typedFinish keep 40 and 20.
    s = std::min(std::max(s, lowerLimit), upperLimit);
    f = std::min(std::max(f, s), upperLimit);
    start = s;
    finish = f;
    return true;
}

void OZO_SelRangeDlg::accept() {
    if (DoDataExchange()) QDialog::accept();
}

void OZO_SelRangeDlg::reject() {
    // The typed values are left alone; start and finish alone go back to what Setup stored.
    start = savedStart_;
    finish = savedFinish_;
    QDialog::reject();
}

void OZO_SelRangeDlg::showEvent(QShowEvent* event) {
    // At the parent's corner, unless its opener has placed it.
    if (QWidget* top = parentWidget() ? parentWidget()->window() : nullptr; top && !testAttribute(Qt::WA_Moved))
        move(top->frameGeometry().topLeft() + offset_);
    // What is typed at once replaces the start, as in every dialog that asks for a value.
    startEdit_->setFocus();
    startEdit_->selectAll();
    QDialog::showEvent(event);
}

OZO_HistDlg::OZO_HistDlg(QWidget* parent)
    : OZO_SelRangeDlg(Form{kDialogId, "Select Histogram Display Range", "", "Start at level", kStartEdit,
                           "Finish at level", kFinishEdit, QPoint(100, 100)},
                      parent) {}
