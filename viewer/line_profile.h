#pragma once
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_value.h"
#include "operands/display_bitmap.h"

class OZO_LAdustDlg;
class QLabel;
class QLineEdit;
class ViewerClipboard;

// Ids of the line profile window and its line dialog; the controls carry them as object names.
namespace profile_ids {
inline constexpr int kMenu = 232;
inline constexpr int kCopy = 35535;
inline constexpr int kAdjustLine = 32798;
inline constexpr int kStatusBar = 37347;
inline constexpr int kAdjustDialog = 130;
inline constexpr int kStartX = 702;
inline constexpr int kStartY = 703;
inline constexpr int kEndX = 706;
inline constexpr int kEndY = 1006;
inline constexpr int kPlotHeight = 256;
}  // namespace profile_ids

// The largest and the smallest component over the records (both parts of a complex record, all
// three of an RGB or triple one), NaN and infinities left out; an array without such components
// gives -1.7976931348623158e307 and 1.7976931348623157e308.
double PixelValueArrayMax(const OZOengine::PixelValue* values, int64_t count);
double PixelValueArrayMin(const OZOengine::PixelValue* values, int64_t count);

// The plot row of a value, counted from the bottom: trunc((v - minimum) x 255 / (maximum - minimum))
// (the difference taken as 255 when the two are equal), NaN and minus infinity at 0, plus infinity
// at 255, every row within 0 .. 255. Dividing last puts the maximum on row 255 exactly.
int ProfileRow(double value, double minimum, double maximum);

// The run state of one curve over the columns.
struct ProfileJoins {
    explicit ProfileJoins(int columns);
    std::vector<uint8_t> direction;  // 1 rising, 2 falling, 0 not yet known
    std::vector<int> end;            // where the column's run stops
    std::vector<uint8_t> crossing;
};

// Joins inner point k (1 <= k <= N - 2) of a curve with rows a, b, c at k - 1, k, k + 1 to its
// neighbours by vertical runs of the colour in the bitmap's columns (k = 1 draws columns 0 and 1).
void DrawJoin(OZO_BMP& bitmap, ProfileJoins& joins, int k, int a, int b, int c, uint8_t colour);

// The N x 256 8-bit plot of the values of an image of the type code; scale gets the rows per unit.
// Throws std::bad_alloc when the bitmap cannot be made.
std::unique_ptr<OZO_BMP> RenderProfileBitmap(const std::vector<OZOengine::PixelValue>& values, int typeCode,
                                             double* scale = nullptr);

// The clipboard text: one line per point with x, y and the value.
std::string ProfileCopyText(const std::vector<OZOengine::PixelValue>& values, const std::vector<uint32_t>& xs,
                            const std::vector<uint32_t>& ys);

// The line profile window: the values along a line drawn in the viewer window, the point under the
// mouse read out and marked in the image, the line adjustable and the profile copyable.
class OZO_LProf : public QMainWindow {
public:
    // The viewer window takes the window's messages.
    OZO_LProf(int count, int typeCode, QWidget* viewer);
    ~OZO_LProf() override;

    // Plots the values; throws std::bad_alloc.
    void RenderProfile();
    void OnMouseMove(int x);
    void OnAdjustLine();
    void OnCopy();
    // The point under plot column x.
    int PointAt(int x) const;
    QString StatusText(int part) const;
    // Plot area: 512 wide (N when more), 256 high.
    QWidget* Plot() const { return plot_; }
    const OZO_BMP* Bitmap() const { return bitmap_.get(); }
    bool Destroyed() const { return destroyed_; }
    // Entering (true) or leaving the plot.
    void OnHover(bool inside);

    int count = 0;
    int typeCode = 0;
    std::vector<OZOengine::PixelValue> values;
    std::vector<uint32_t> xs;
    std::vector<uint32_t> ys;
    double metresPerPixel = 0.0;
    double scale = 1.0;
    // Tests answer the line dialog here: it gets the dialog set up and answers its result.
    std::function<int(OZO_LAdustDlg&)> runAdjustDialog;
    // Where copies go, asked at each copy (the viewer window's, which may change meanwhile); empty,
    // or null answered: the system clipboard.
    std::function<ViewerClipboard*()> clipboard;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> viewer_;
    QWidget* plot_ = nullptr;
    QLabel* parts_[4] = {};
    std::unique_ptr<OZO_BMP> bitmap_;
    bool mouseInside_ = false;
    bool destroyed_ = false;
};

// "Adjust line position": the line's start and end as integers.
class OZO_LAdustDlg : public QDialog {
public:
    explicit OZO_LAdustDlg(QWidget* parent = nullptr);

    // Places the dialog at the top-level parent's corner plus the offset and shows the values.
    void OnInitDialog();
    // Reads the edits; false (with the message shown, the dialog open) when one is not an integer.
    // An end equal to the start takes back the values the dialog was opened with.
    bool DoDataExchange();
    void accept() override;
    QLineEdit* Edit(int id) const;

    int startX = 0, startY = 0, endX = 0, endY = 0;
    int openedStartX = 0, openedStartY = 0, openedEndX = 0, openedEndY = 0;
    QPoint offset{100, 100};

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* edits_[4] = {};
    bool initialised_ = false;
};
