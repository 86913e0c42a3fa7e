#pragma once
#include <QDialog>
#include <QPoint>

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

    // What differs between the dialogs of this form.
    struct Form {
        int dialogId;
        const char* title;
        const char* text;  // empty: no text above the edits
        const char* startLabel;
        int startId;
        const char* finishLabel;
        int finishId;
        QPoint offset;  // from the top-level parent's top-left corner
    };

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
    // As typed, before they were kept within the limits.
    double typedStart = 0;
    double typedFinish = 0;
    int bitsPerPixel = 16;
    double lowerLimit = 0;
    double upperLimit = 0;

protected:
    OZO_SelRangeDlg(const Form& form, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* startEdit_ = nullptr;
    QLineEdit* finishEdit_ = nullptr;
    double savedStart_ = 0;
    double savedFinish_ = 0;
    QPoint offset_;
};

// "Select Histogram Display Range": the same dialog over the histogram's lowest and highest level,
// placed 100 pixels right and down of the top-level parent's corner.
class OZO_HistDlg : public OZO_SelRangeDlg {
public:
    static constexpr int kDialogId = 228;
    static constexpr int kStartEdit = 1005;
    static constexpr int kFinishEdit = 1006;

    explicit OZO_HistDlg(QWidget* parent = nullptr);
};
