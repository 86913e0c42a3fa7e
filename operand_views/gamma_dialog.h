#pragma once
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPoint>
#include <QPointer>
#include <optional>
#include <vector>

#include "platform/events/message_receiver.h"

class QSlider;

// Ids of the gamma dialog; the controls carry them as object names.
namespace gamma_ids {
inline constexpr int kDialog = 289;
inline constexpr int kEdit = 1050;
inline constexpr int kSlider = 1049;
inline constexpr int kLabelTop = 1054;
inline constexpr int kLabelMiddle = 1053;
inline constexpr int kLabelBottom = 1052;
inline constexpr int kCurve = 1051;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace gamma_ids

// The gamma dialog's arithmetic, apart from any widget.
namespace gamma_rules {
// Slider position 0 (top) .. 100 (bottom) to gamma 10 .. 0.1.
double GammaFromSlider(int position);
int SliderFromGamma(double gamma);
// Within 0.0001 .. 10000.
double ClampGamma(double gamma);
// The curve's n points for a gamma: (k, n - trunc(n x (k/n)^(1/gamma))), the first at height n.
std::vector<QPoint> CurvePoints(int n, double gamma);
// The whole text as a number of the kind (0 integer, 1 real): leading blanks and a sign allowed;
// empty is valid; a real must be finite. nullopt when the text is not such a number.
bool IsNumberText(const QString& text, int kind);
// The number the text begins with, 0 when none (as the C library's leading conversion).
double LeadingNumber(const QString& text);
}  // namespace gamma_rules

// A number edit: keeps only texts that read completely as a number of its kind (restoring the last
// valid text and selection otherwise), and posts Enter to its parent as UM_EDIT_ENTER.
class OZO_EditBox : public QLineEdit {
public:
    explicit OZO_EditBox(QWidget* parent = nullptr);

    int kind = 1;  // 0 integer, 1 real

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnTextChanged(const QString& text);

    QString lastValid_;
    int savedStart_ = 0;
    int savedLength_ = 0;
    int savedCursor_ = 0;
    bool guard_ = false;
};

// The transfer curve of a gamma, white on blue.
class OZO_gCurve : public QFrame {
public:
    explicit OZO_gCurve(QWidget* parent = nullptr);

    void ComputePoints();
    const std::vector<QPoint>& Points() const { return points_; }

    bool hidden = true;
    double gamma = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QPoint> points_;
};

// "Set Gamma": a slider and a number box; every change is posted to the owner as
// UM_GAMMA_CHANGED (the gamma's 32-bit float bits), Cancel posting the start gamma again.
class OZO_GammaDlg : public ozo::MessageTarget<QDialog> {
public:
    explicit OZO_GammaDlg(QObject* owner, QWidget* parent = nullptr);

    void SetSliderFromGamma(double g);
    void ShowGamma(double g);
    void OnSliderReleased();
    void OnEditEnter(float typed);
    void reject() override;
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    OZO_EditBox* Edit() const { return edit_; }
    QSlider* Slider() const { return slider_; }
    OZO_gCurve* Curve() const { return curve_; }

    double gamma = 1.0;
    int sliderPosition = 0;
    double initialGamma = 1.0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    QPointer<QObject> owner_;
    OZO_EditBox* edit_ = nullptr;
    QSlider* slider_ = nullptr;
    OZO_gCurve* curve_ = nullptr;
    bool initialised_ = false;
};
