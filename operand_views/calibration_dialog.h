#pragma once
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <array>

#include "platform/events/message_receiver.h"

class QLineEdit;
class OZO_CalibImg;

// Ids of the calibration dialog; the controls carry them as object names.
namespace calibration_ids {
inline constexpr int kDialog = 308;
inline constexpr int kLength = 1062;
inline constexpr int kUnits = 1063;
inline constexpr int kPixelCount = 1064;
inline constexpr int kEqualsLabel = 1065;
inline constexpr int kPixelsLabel = 1066;
inline constexpr int kMetresLabel = 1067;
inline constexpr int kFromImage = 1068;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace calibration_ids

// The units of the calibration, as metres per unit: 0, then 10^i for i = -10 .. 10, each entry
// shown as "%g" formats it, in that order.
class OZO_MPUList : public QListWidget {
public:
    static constexpr int kEntries = 22;

    explicit OZO_MPUList(QWidget* parent = nullptr);

    // Fills the list and chooses the entry at the index (the dialog's initialisation does it).
    void PreSubclassWindow();
    void FillList();
    // index := the first entry within 1e-22 of x, else 0; returns it.
    int SelectValue(double x);
    void OnSelChange();
    static QString EntryText(double value);

    int index = 0;
    const std::array<double, kEntries>& Values() const { return values_; }

private:
    std::array<double, kEntries> values_{};
    bool filled_ = false;
};

// "Calibrate image": a pixel count equals a length times a unit of metres. The pixel count is typed
// or measured in the calibration window ("Pixel count from image").
class OZO_CalibDlg : public ozo::MessageTarget<QDialog> {
public:
    explicit OZO_CalibDlg(QWidget* parent = nullptr);
    ~OZO_CalibDlg() override;

    // The dialog calls it itself when shown; tests may call it directly.
    bool OnInitDialog();
    // Writes the members into the controls (toControls) or reads and checks them: a refused entry
    // shows the range message through the question hook, takes the focus and answers false.
    bool DoDataExchange(bool save);
    void OnPixelCountFromImage();
    void accept() override;
    void reject() override;
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    QLineEdit* Edit(int id) const;
    OZO_MPUList* UnitsList() const { return units_; }
    OZO_CalibImg* CalibrationWindow() const;

    double length = 0.0;
    QString unitText = QStringLiteral("0");
    int pixelCount = 1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DeleteCalibrationWindow();

    OZO_MPUList* units_ = nullptr;
    QPointer<OZO_CalibImg> window_;
    bool initialised_ = false;
};
