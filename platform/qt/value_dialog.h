#pragma once
#include <QDialog>
#include <QPoint>
#include <QString>

#include "engine/core/pixel_value.h"

class QComboBox;
class QLabel;
class QLineEdit;

// Resource and control ids of the value entry dialog; the controls carry them as object names.
namespace value_dialog_ids {
inline constexpr int kResource = 154;
inline constexpr int kKindCombo = 1145;
inline constexpr int kEdit1 = 1000;
inline constexpr int kEdit2 = 1001;
inline constexpr int kEdit3 = 1002;
inline constexpr int kLabel1 = -1;
inline constexpr int kLabel2 = 1143;
inline constexpr int kLabel3 = 1144;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace value_dialog_ids

// Entry of a new value or editing of an existing one: a scalar, an RGB triple or a complex number.
class OZO_ValDlg : public QDialog {
public:
    explicit OZO_ValDlg(QWidget* parent = nullptr);

    // Fills the kind list and shows the layout of the value; the caller sets the members first.
    // (The dialog calls it itself when shown; tests may call it directly.)
    bool OnInitDialog();
    void ShowLayoutForValue();
    void OnKindChanged();

    // Reads the edits as OK does; false (with the refusal shown and the dialog open) when an entry
    // is not a number or out of range.
    bool ExchangeData();
    void accept() override;

    OZOengine::PixelValue value;
    double edit[3] = {0.0, 0.0, 0.0};
    QPoint position;
    int kindSelectable = 1;

    QComboBox* KindCombo() const { return combo_; }
    QLineEdit* Edit(int i) const { return edits_[i]; }
    QLabel* Label(int i) const { return labels_[i]; }

protected:
    void showEvent(QShowEvent* event) override;
    // Shows why an entry is refused; a message box unless replaced.
    virtual void ShowRefusal(const QString& text);

private:
    enum Layout { LAYOUT_COMPLEX = 0, LAYOUT_RGB = 1, LAYOUT_SCALAR = 2 };
    void ShowLayout(int layout);

    QComboBox* combo_;
    QLineEdit* edits_[3];
    QLabel* labels_[3];
    bool initialised_ = false;
};
