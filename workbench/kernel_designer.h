#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "platform/events/message_receiver.h"

class OZO_DlgItemEdit;
class OZO_ImgDoc;
class QCheckBox;
class QRadioButton;

// Ids of the kernel designer; the controls carry them as object names.
namespace kernel_designer_ids {
inline constexpr int kDialog = 311;
inline constexpr int kLoad = 1092;
inline constexpr int kCreateText = 1093;
inline constexpr int kWidthLabel = 1091;
inline constexpr int kWidth = 1094;
inline constexpr int kHeightLabel = 1097;
inline constexpr int kHeight = 1096;
inline constexpr int kEqual = 1116;
inline constexpr int kGroup = 1101;
inline constexpr int kFlat = 1100;
inline constexpr int kIntensityLabel = 1102;
inline constexpr int kIntensity = 1103;
inline constexpr int kElliptic = 1119;
inline constexpr int kGaussian = 1104;
inline constexpr int kMaximumLabel = 1105;
inline constexpr int kMaximum = 1106;
inline constexpr int kDeviationLabel = 1107;
inline constexpr int kDeviation = 1108;
inline constexpr int kNormalised = 1120;
inline constexpr int kCreate = 1109;
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
// The sizes a kernel may have.
inline constexpr int kMinSide = 1;
inline constexpr int kMaxSide = 10000;
}  // namespace kernel_designer_ids

// "Convolution Kernel Designer": makes a double kernel image (loaded, or created flat, elliptic or
// Gaussian) and opens it in the pixel editor, staying disabled until the editor closes.
class OZO_DlgKerDsgn : public ozo::MessageTarget<QDialog> {
public:
    explicit OZO_DlgKerDsgn(QWidget* parent = nullptr);
    ~OZO_DlgKerDsgn() override;

    // Save: reads and checks the cells in exchange order; a refusal shows its message and stops
    // (an integer is stored before its range is checked). Otherwise writes the values to the cells.
    bool DoDataExchange(bool save);
    void DisableDistributionControls();
    void OnFlat();
    void OnGaussian();
    void SyncSize(OZO_DlgItemEdit* changed);
    void OnCreateKernel();
    void OnLoadKernel();
    void OpenKernelEditor(const QString& title);
    void OnEditorClosed();
    void accept() override;
    void reject() override;
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    OZO_DlgItemEdit* Cell(int id) const;
    QCheckBox* Check(int id) const;
    QRadioButton* Radio(int id) const;
    OZO_ImgDoc* Kernel() const { return kernel_.get(); }

    // The values as the cells last stored them (a loaded kernel sets the sizes).
    int Height() const { return height; }
    int Width() const { return width; }
    double Maximum() const { return maximum; }
    double Deviation() const { return deviation; }
    double Intensity() const { return intensity; }

private:
    // Palette, grey table and thumbnail of a new kernel; the first failure skips the rest.
    void PrepareDisplay();
    void ShowMessage(const std::string& text);

    int height = 5;
    int width = 5;
    double maximum = 1.0;
    double deviation = 1.0;
    double intensity = 1.0;
    std::unique_ptr<OZO_ImgDoc> kernel_;
    bool guard_ = false;
    bool loading_ = false;
};
