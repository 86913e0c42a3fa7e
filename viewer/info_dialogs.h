#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <string>

class OZO_NeighbBMP;
class QCheckBox;
class QLabel;
class QLineEdit;

// Ids of the viewer's neighbourhood view and information dialogs; the controls carry them as
// object names.
namespace info_ids {
inline constexpr int kNeighbourDialog = 262;
inline constexpr int kClose = 1044;
inline constexpr int kPicture = 1045;
inline constexpr int kHiddenCancel = 1117;
inline constexpr int kHiddenHint = 1118;
inline constexpr int kColumnHeaders[5] = {1039, 1040, 1041, 1042, 1043};
inline constexpr int kRowHeaders[5] = {1013, 1012, 1009, 1010, 1011};
// Row by row from y - 2, within a row from x - 2.
inline constexpr int kValueEdits[25] = {1014, 1015, 1016, 1017, 1018, 1020, 1021, 1022, 1023,
                                        1024, 1025, 1026, 1027, 1028, 1029, 1019, 1030, 1031,
                                        1032, 1033, 1034, 1035, 1036, 1037, 1038};
inline constexpr int kInfoDialog = 220;
inline constexpr int kUse4Connected = 700;
inline constexpr int kInfoText = 701;
// The view's cursor while the neighbourhood view is open.
inline constexpr int kNeighbourCursor = 265;
}  // namespace info_ids

// The numbers of a pixel's probe text (" i=123", " Re=1.5, Im=2", " r=10; g=20; b=30"): "123",
// "1.5,2", "10;20;30".
QString DigitsOfPixelText(const std::string& text);

namespace OZOengine { class OZO_Image; }

// The information text the viewer shows of its image: the image's own, with the luminance of an RGB
// image taken as the histogram and the Intensity component take it (the integer mean of a pixel's
// channels; the image's own text means the channels' extremes) and the object labels of a binary
// image naming the connectivity counted with.
QString ViewerInfoText(OZOengine::OZO_Image& image, bool fourConnected = false);

// "Neighbourhood View": the values of the 5 x 5 pixels about the pixel under the mouse, with their
// row and column numbers and their picture. Shows values only.
class OZO_NeighbDlg : public QDialog {
public:
    explicit OZO_NeighbDlg(QWidget* viewer);

    // "Close", and Esc: tells the viewer window, then the dialog window goes.
    void OnClose();
    // Whether the dialog's window is still there (not closed).
    bool IsWindow() const { return !gone_; }

    QLabel* ColumnHeader(int i) const { return columns_[size_t(i)]; }
    QLabel* RowHeader(int i) const { return rows_[size_t(i)]; }
    // Cell i: row i / 5 from y - 2, column i % 5 from x - 2.
    QLineEdit* Cell(int i) const { return cells_[size_t(i)]; }
    OZO_NeighbBMP* Picture() const { return picture_; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> viewer_;
    std::array<QLabel*, 5> columns_{};
    std::array<QLabel*, 5> rows_{};
    std::array<QLineEdit*, 25> cells_{};
    OZO_NeighbBMP* picture_ = nullptr;
    bool gone_ = false;
};

// "Image Info": the image's information text; for binary images a check box recounts the objects
// with 4-connected neighbours.
class OZO_InfoDlg : public QDialog {
public:
    explicit OZO_InfoDlg(QWidget* parent);

    void SetText(const QString& text);
    QString Text() const;
    // Posts UM_CONNECTIVITY_4 when checked, else UM_CONNECTIVITY_8, to the parent.
    void OnUse4Connected();
    QCheckBox* CheckBox() const { return check_; }

private:
    QLabel* text_ = nullptr;
    QCheckBox* check_ = nullptr;
};
