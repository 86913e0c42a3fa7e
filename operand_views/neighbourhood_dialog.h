#pragma once
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <array>
#include <cstdint>
#include <vector>

#include "operand_views/item_edit.h"

class OZO_BMP;
class QLabel;
class QPushButton;

// Ids of the neighbourhood dialog; the controls carry them as object names.
namespace neighbourhood_ids {
inline constexpr int kDialog = 262;
inline constexpr int kStore = 1044;  // "Close" in the template, "Store" at run time
inline constexpr int kPicture = 1045;
inline constexpr int kCancel = 1117;
inline constexpr int kHint = 1118;
inline constexpr int kColumnLabels[5] = {1039, 1040, 1041, 1042, 1043};
inline constexpr int kRowLabels[5] = {1013, 1012, 1009, 1010, 1011};
}  // namespace neighbourhood_ids

// The 5 x 5 picture: a bitmap block (header, for 8 bits a 256-entry colour table, rows bottom-up)
// stretched over the control.
class OZO_NeighbBMP : public QFrame {
public:
    explicit OZO_NeighbBMP(QWidget* parent = nullptr);

    // A block for 24 bits when bits > 8, else for 8 bits, every pixel byte 127.
    bool CreateBitmap(int bits);
    // The display bitmap's 5 x 5 pixels about (x, y); those outside it are left as they are.
    // ST_BITMAP_BPP_DIFFERS (380) when the bit counts differ.
    int CopyNeighbourhood(const OZO_BMP& display, int x, int y);
    void FillPixels(uint8_t level);
    // Copies the display bitmap's colour table (8-bit pictures).
    void SetColourTable(const OZO_BMP& display);
    // The 5 x 5 picture as an image, row 0 at the top.
    QImage Picture() const;

    int bitsSize = 0;
    int bitsOffset = 0;
    int rowLength = 0;
    std::vector<uint8_t> block;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Bits() const { return bitsSize == 80 ? 24 : 8; }
};

// The modeless "Neighbourhood View" beside the pixel editor: a 5 x 5 grid of values about a point
// and their picture; cells inside the image become editable for Store or Cancel.
class OZO_NeigWrDlg : public QDialog {
public:
    explicit OZO_NeigWrDlg(QWidget* editor);

    void SetCellIds();
    void DoDataExchange();
    int EnableCellsAround(int x, int y, int width, int height);
    void DisableAllCells();
    // Every cell at least as wide as the sample text needs, so that the values it stands for show
    // whole; cells never narrow. A shown dialog that grew stays on the screen.
    void FitCellsTo(const QString& sample);
    // FitCellsTo the widest text the cells hold.
    void FitCellsToTexts();
    // The column and row labels for a centre (x, y).
    void ShowCentre(int x, int y);
    void OnStore();
    void OnCancelButton();

    OZO_DlgItemEdit* Cell(int i) const { return cells_[size_t(i)]; }
    OZO_NeighbBMP* PictureControl() const { return picture_; }
    // Whether cells are open for editing (from a click in the editor up to Store or Cancel).
    bool Editing() const { return editing_; }
    // Closed with Esc or its close box: the editor goes on without it.
    bool WindowClosed() const { return closed_; }

    std::array<double, 25> firstValues{};
    std::array<double, 25> secondValues{};
    std::array<int, 25> cellIds{};
    double minimum = 0, maximum = 0;
    bool check = false;

protected:
    void reject() override;

private:
    QPointer<QWidget> editor_;
    OZO_NeighbBMP* picture_ = nullptr;
    std::array<OZO_DlgItemEdit*, 25> cells_{};
    bool editing_ = false;
    bool closed_ = false;
};

// The first and second value of a cell text "first,second" (a comma at position 0 does not split);
// an empty part gives the smallest positive normal double.
std::pair<double, double> ParseCellText(const QString& text);
