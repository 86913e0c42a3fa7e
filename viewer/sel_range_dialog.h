#pragma once
#include <QDialog>

class QLineEdit;

// "Mapping intensity range": the start and finish of the levels mapped into the palette, each kept
// within the limits (start in [lower, upper], finish in [start, upper]). Only finite numbers pass:
// other text shows the validation message and keeps the dialog open. Cancel restores both values.
class OZO_SelRangeDlg : public QDialog {
public:
    static constexpr int kDialogId = 320;
    static constexpr int kStartEdit = 37350;
    static constexpr int kFinishEdit = 37351;

    explicit OZO_SelRangeDlg(QWidget* parent = nullptr);

    // Before running: the values and limits; the dialog remembers them for Cancel.
    void Setup(int bits, double start, double finish, double lower, double upper);
    // Reads both edits into start and finish (clamped); false after showing the validation message.
    bool DoDataExchange();
    void accept() override;
    void reject() override;

    QLineEdit* StartEdit() const { return startEdit_; }
    QLineEdit* FinishEdit() const { return finishEdit_; }

    double start = 0;
    double finish = 0;
    int bitsPerPixel = 16;
    double lowerLimit = 0;
    double upperLimit = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* startEdit_ = nullptr;
    QLineEdit* finishEdit_ = nullptr;
    double savedStart_ = 0;
    double savedFinish_ = 0;
};
