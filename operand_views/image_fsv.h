#pragma once
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>

#include "engine/morphology/object_record.h"
#include "operand_views/scroll_wind.h"
#include "operands/display_bitmap.h"

class OZO_ImgOpd;
class QStatusBar;
namespace OZOengine { class OZO_Image; }

// The read-out rules of an image window, apart from any widget.
namespace image_window {

// Command of the menu item "Original" of the menu "Zoom".
inline constexpr int kZoomOriginal = 32807;
// Control id of the window's status bar.
inline constexpr int kStatusBarId = 57346;
// The displayed width and height stay within 1 .. this: the content size, its status-bar row and
// every coordinate drawn then fit an int and the painter's fixed-point range.
inline constexpr int kMaxDisplayedSide = 1 << 20;

// The dash-dot-dot pen marks are drawn with over a picture of that mean and pixel count: colour
// (255 - m, 128 - m, 64 - m) modulo 256 with m the mean's low 8 bits; width 1 up to 10,000 pixels,
// 2 up to 100,000, else 3.
QPen ContrastPen(int64_t mean, int64_t pixels);
// side x factor truncated, kept within 1 .. kMaxDisplayedSide (a factor that is not a number
// gives 1).
int ZoomedSide(int side, double factor);
// The factor limited once for both sides of a width x height picture, so that a bounded zoom keeps
// the picture's proportions (and the read-out, which scales both ways by the height's ratio).
double BoundedZoomFactor(int width, int height, double factor);
// " Area=%g; Perimeter=%g; COGx=%g; COGy=%g" of a measured record; the centre of an empty record
// is the largest finite double.
QString BlobText(const OZOengine::ObjectRecord& record);
// The bitmap's pixel (column, row) as the read-out shows it: "x=%d, y=%d, i=%d" for an 8-bit
// bitmap, "x=%d, y=%d, r=%d, g=%d, b=%d" for a 24-bit one of an RGB image; for any other 24-bit
// one "x=%d, y=%d, " and then pixelText. The point is kept inside the bitmap.
QString BitmapProbeText(const OZO_BMP& bitmap, int column, int row, bool rgbImage, const QString& pixelText);
// The part of the bitmap stretched to displayed (nearest neighbour: rows and columns are repeated
// or dropped, never blended) that lies in part, in displayed coordinates.
QImage StretchBitmapPart(const OZO_BMP& bitmap, QSize displayed, const QRect& part);
// The part of rect (in the painter's coordinates) that the painter's device and clip show, relative
// to rect's top-left corner.
QRect PaintedPart(const QPainter& painter, const QRect& rect);

}  // namespace image_window

// The image window of the pixel editor and the region window: an operand's display bitmap at a
// zoom factor below a one-part status bar that reads out the pixel under the mouse.
class OZO_ImgFSV : public CScrollWind {
public:
    // Takes the bitmap; the operand stays its owner's.
    OZO_ImgFSV(OZO_BMP* bitmap, OZO_ImgOpd* operand, QWidget* parent = nullptr);
    ~OZO_ImgFSV() override;

    virtual void Zoom(double factor);
    virtual int DrawImage(QPainter& painter, const QRect& rect);

    float GetZoomRatio() const;
    // The window's scroll sizes for the displayed picture.
    virtual void SetSizes();
    void DrawContent(QPainter& painter);
    virtual QString FormatBitmapProbe(QPoint point, float scale);
    // The read-out at the picture's own size: " x=%d; y=%d; ", the pixel text, ";", the blob text.
    virtual QString OwnSizeReadout(int x, int y);
    // The image the read-out describes: the operand's.
    virtual OZOengine::OZO_Image* ReadoutImage() const;
    QString FormatBlobText(QPoint point) const;
    QSize GetMenuBarExtent() const;

    // Handlers; a command answers whether it was one of the window's.
    int OnCreate();
    void OnSize() override;
    void OnPaint(QPainter& painter) override;
    bool OnEraseBkgnd();
    void OnMouseMove(QPoint clientPoint);
    // The read-out again for the point the mouse was last at (the pixel's value may have changed).
    void RefreshReadout();
    void OnDestroy();
    void OnZoomOriginal();
    virtual bool OnCommand(int id);

    void ScrollContent(int dx, int dy, const QRect* scrollRect, const QRect* clipRect) override;
    void OnDraw(QPainter& painter) override { DrawContent(painter); }

    QStatusBar* StatusBar() const { return statusBar_; }
    int StatusBarHeight() const;
    const QString& StatusText() const { return statusText_; }
    const QPen& ContrastPen() const { return contrastPen_; }
    OZO_BMP* Bitmap() const { return bitmap_.get(); }
    OZO_ImgOpd* Operand() const { return operand_; }
    int DisplayedWidth() const { return displayedWidth_; }
    int DisplayedHeight() const { return displayedHeight_; }
    bool EraseBackground() const { return eraseBackground_; }

    // Receives the derived windows' notifications; set by the creator.
    QPointer<QWidget> ownerWindow;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    QStatusBar* statusBar_ = nullptr;
    QString statusText_;
    std::unique_ptr<OZO_BMP> bitmap_;
    QPen contrastPen_;
    int displayedWidth_ = 0;
    int displayedHeight_ = 0;
    QPoint lastMouse_{0, 0};
    bool eraseBackground_ = false;
    OZO_ImgOpd* operand_ = nullptr;
};
