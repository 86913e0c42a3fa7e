#pragma once
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QString>
#include <memory>

#include "operand_views/scroll_wind.h"
#include "operands/display_bitmap.h"

// Where the calibration window stands when its image is shown.
namespace calibration_window {
inline constexpr int kLeft = 20;
inline constexpr int kTop = 10;
// Gives the window the client rectangle, moved and shrunk so that the window with its frame stays
// on its screen's available area.
void PlaceOnScreen(QWidget& window, QRect client);
// The digital straight line's point count from start to end, both ends included; 0 for one point.
int LinePointCount(QPoint start, QPoint end);
}  // namespace calibration_window

// "Draw line of known length": an image file drawn once into a bitmap, over which the user drags a
// line with the right button; every mouse move posts the line's point count to the owner dialog
// (UM_CALIB_LINE_LENGTH), the release UM_CALIB_LINE_DONE, closing UM_CALIB_WINDOW_CLOSED.
class OZO_CalibImg : public CScrollWind {
public:
    // The owner receives the messages; a parent keeps the window above it and usable while the
    // parent runs modally.
    OZO_CalibImg(const QString& path, QObject* owner, QWidget* parent = nullptr);
    ~OZO_CalibImg() override;

    // Reads the file and renders it into the display bitmap: 0, or the status (540 when the file
    // cannot be opened, 95 when no image of its type can be made, the reader's or the rendering's
    // code, 408 when memory runs out).
    int LoadImage();
    void SetSizes();

    void OnDraw(QPainter&) override {}
    void OnPaint(QPainter& painter) override;
    void OnSize() override;

    const QString& ImagePath() const { return path_; }
    int ImageWidth() const { return imageWidth_; }
    int ImageHeight() const { return imageHeight_; }
    const OZO_BMP* Bitmap() const { return bitmap_.get(); }
    const QPen& LinePen() const { return linePen_; }
    QPoint LineStart() const { return lineStart_; }
    QPoint LineEnd() const { return lineEnd_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int Load();

    QString path_;
    int imageHeight_ = 0;
    int imageWidth_ = 0;
    std::unique_ptr<OZO_BMP> bitmap_;
    QPointer<QObject> owner_;
    QPoint lineStart_{0, 0};
    QPoint lineEnd_{0, 0};
    QPen linePen_;
};
