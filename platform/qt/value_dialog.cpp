/*
 * Lets a person enter or edit one pixel value as a scalar, an RGB triple or a complex number. The
 * first show fills the kind list and lays out the edits from value, so the caller sets value,
 * position and kindSelectable before that. The numbers pass from value into edit[], from there
 * into the text fields, and come back only when OK passes every check. The index in the kind list
 * doubles as the layout number throughout.
 */
#include "platform/qt/value_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <cmath>

#include "platform/numbers.h"

using OZOengine::PixelValue;
using namespace value_dialog_ids;

namespace {

QString IdName(int id) { return QString::number(id); }

// The class library's number check: the whole text must be a number.
bool ReadNumber(const QLineEdit* edit, double& out) {
    // isfinite also turns away an infinity or NaN, should the parser accept one.
    return ozo::ParseDouble(edit->text().toStdString(), out) && std::isfinite(out);
}

}  // namespace

// Only the first label and edit start visible; the layout chosen later decides how many show.
OZO_ValDlg::OZO_ValDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(IdName(kResource));
    auto* grid = new QGridLayout(this);
    combo_ = new QComboBox(this);
    combo_->setObjectName(IdName(kKindCombo));
    grid->addWidget(combo_, 0, 0, 1, 3);
    const int editIds[3] = {kEdit1, kEdit2, kEdit3};
    const int labelIds[3] = {kLabel1, kLabel2, kLabel3};
    for (int i = 0; i < 3; ++i) {
        labels_[i] = new QLabel(this);
        labels_[i]->setObjectName(IdName(labelIds[i]));
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(IdName(editIds[i]));
        grid->addWidget(labels_[i], 1, i);
        grid->addWidget(edits_[i], 2, i);
    }
    labels_[1]->hide();
    labels_[2]->hide();
    edits_[1]->hide();
    edits_[2]->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(IdName(kOk));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(IdName(kCancel));
    grid->addWidget(buttons, 3, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &OZO_ValDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OZO_ValDlg::reject);
    // activated fires for a person's choice only, so the setCurrentIndex in ShowLayout does not
    // come back through OnKindChanged.
    connect(combo_, &QComboBox::activated, this, [this](int) { OnKindChanged(); });
}

// Runs once per dialog: position is turned from parent to screen coordinates in place, and a
// second run would add the parent's offset again. With the parent's client area at (300, 200), a
// position of (10, 20) becomes (310, 220).
bool OZO_ValDlg::OnInitDialog() {
    initialised_ = true;
    combo_->clear();
    // Added unsorted; the list sorts them: 0 "Complex", 1 "RGB", 2 "Scalar".
    QStringList kinds = {QStringLiteral("RGB"), QStringLiteral("Complex"), QStringLiteral("Scalar")};
    // The sorted order must match the Layout enum, because ShowLayout and ExchangeData use the
    // list index as a Layout.
    kinds.sort();
    combo_->addItems(kinds);
    if (parentWidget()) position += parentWidget()->mapToGlobal(QPoint(0, 0));
    ShowLayoutForValue();
    combo_->setEnabled(kindSelectable != 0);
    // Typing goes into the value, replacing it: the kind list, made first, would take the keys.
    edits_[0]->setFocus();
    edits_[0]->selectAll();
    return true;
}

void OZO_ValDlg::showEvent(QShowEvent* event) {
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

// Writes only the components the kind has; the rest of edit[] keeps its earlier numbers. A kind
// without a case gets the scalar layout with edit[0] as it stands.
void OZO_ValDlg::ShowLayoutForValue() {
    switch (value.kind) {
        case OZOengine::VALUE_REAL:
            edit[0] = value.d1;
            ShowLayout(LAYOUT_SCALAR);
            break;
        case OZOengine::VALUE_RGB:
            edit[0] = OZOengine::ClampToByte(value.d1);
            edit[1] = OZOengine::ClampToByte(value.d2);
            edit[2] = OZOengine::ClampToByte(value.d3);
            ShowLayout(LAYOUT_RGB);
            break;
        case OZOengine::VALUE_COMPLEX:
            edit[0] = value.d1;
            edit[1] = value.d2;
            ShowLayout(LAYOUT_COMPLEX);
            break;
        default:
            ShowLayout(LAYOUT_SCALAR);
            break;
    }
}

void OZO_ValDlg::ShowLayout(int layout) {
    combo_->setCurrentIndex(layout);
    // Seven significant digits: 0.123456789 shows as 0.1234568.
    auto g = [](double v) { return QString::fromStdString(ozo::FormatC("%.7g", v)); };
    // RGB components show as whole numbers with the fraction cut off, 12.9 as 12.
    auto d = [](double v) { return QString::number(int(v)); };
    const int visible = layout == LAYOUT_SCALAR ? 1 : layout == LAYOUT_COMPLEX ? 2 : 3;
    if (layout == LAYOUT_SCALAR) {
        labels_[0]->setText(QStringLiteral("Value"));
        edits_[0]->setText(g(edit[0]));
    } else if (layout == LAYOUT_RGB) {
        const char* names[3] = {"Red", "Green", "Blue"};
        for (int i = 0; i < 3; ++i) {
            labels_[i]->setText(QString::fromLatin1(names[i]));
            edits_[i]->setText(d(edit[i]));
        }
    } else {
        labels_[0]->setText(QStringLiteral("Real"));
        labels_[1]->setText(QStringLiteral("Imaginary"));
        edits_[0]->setText(g(edit[0]));
        edits_[1]->setText(g(edit[1]));
    }
    for (int i = 0; i < 3; ++i) {
        labels_[i]->setVisible(i < visible);
        edits_[i]->setVisible(i < visible);
    }
    // The width is a little more than the visible columns need: with an edit hint of 100 pixels,
    // the complex layout becomes 210 wide. The height stays.
    const double factor = layout == LAYOUT_SCALAR ? 1.1 : layout == LAYOUT_COMPLEX ? 2.1 : 3.1;
    const int base = layout == LAYOUT_SCALAR ? combo_->sizeHint().width() : edits_[0]->sizeHint().width();
    move(position);
    resize(int(factor * base), height());
    update();
}

// The new layout is filled from edit[], not from the text on screen, so typing that ExchangeData
// has not taken over is replaced.
void OZO_ValDlg::OnKindChanged() {
    ShowLayout(combo_->currentIndex());
    edits_[0]->setFocus();
    edits_[0]->selectAll();
}

// Entries are gathered in n first, so a refusal at the second or third one leaves value and edit[]
// untouched. Hidden edits are not read.
bool OZO_ValDlg::ExchangeData() {
    double n[3] = {0.0, 0.0, 0.0};
    const int selection = combo_->currentIndex();
    const int count = selection == LAYOUT_RGB ? 3 : selection == LAYOUT_COMPLEX ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        if (!ReadNumber(edits_[i], n[i])) {
            edits_[i]->setFocus();
            ShowRefusal(selection == LAYOUT_RGB ? QStringLiteral("Please enter a number between 0 and 255.")
                                                : QStringLiteral("Please enter a number."));
            return false;
        }
        // The range is checked before truncation: 255.5 is refused, while 254.9 passes and is
        // stored in value as 254.
        if (selection == LAYOUT_RGB && (n[i] < 0.0 || n[i] > 255.0)) {
            edits_[i]->setFocus();
            ShowRefusal(QStringLiteral("Please enter a number between 0 and 255."));
            return false;
        }
    }
    for (int i = 0; i < count; ++i) edit[i] = n[i];
    if (selection == LAYOUT_RGB)
        value = PixelValue::Rgb(std::trunc(n[0]), std::trunc(n[1]), std::trunc(n[2]));
    else if (selection == LAYOUT_COMPLEX)
        value = PixelValue::Complex(n[0], n[1]);
    else
        value = PixelValue::Real(n[0]);
    return true;
}

// A refused entry skips the base class's accept, which keeps the dialog open for a correction.
void OZO_ValDlg::accept() {
    if (ExchangeData()) QDialog::accept();
}

void OZO_ValDlg::ShowRefusal(const QString& text) {
    QMessageBox::warning(this, windowTitle(), text);
}
