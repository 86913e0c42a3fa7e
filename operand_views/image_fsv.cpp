/*
 * Shows an operand's bitmap in a scrolling window, with a read-out of the pixel under the mouse in
 * a status bar above the picture. The free functions hold the arithmetic of zooming, stretching
 * and text, and the window class supplies them with its state. The displayed width and height are
 * the shared state: zooming changes them, SetSizes passes them to the scroll base, and painting
 * and mouse handling derive the zoom ratio from them. A mouse move is turned from client to
 * picture coordinates, then read through the bitmap or directly from the image, depending on the
 * zoom.
 */
#include "operand_views/image_fsv.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/image.h"
#include "engine/morphology/object_shape.h"
#include "operands/image_operand.h"
#include "platform/numbers.h"

namespace image_window {

// The masks wrap negative differences round to 0..255 instead of clamping them, so a mean of 100
// gives the colour (155, 28, 220).
QPen ContrastPen(int64_t mean, int64_t pixels) {
    const int m = int(mean & 0xFF);
    const QColor colour((255 - m) & 0xFF, (128 - m) & 0xFF, (64 - m) & 0xFF);
    const int width = pixels <= 10000 ? 1 : pixels <= 100000 ? 2 : 3;
    QPen pen(colour, width, Qt::DashDotDotLine);
    return pen;
}

// Rounding applies only within a relative 1e-9 of a whole number: 149.9999999999 becomes 150,
// while 149.9 is still cut to 149.
int ZoomedSide(int side, double factor) {
    double v = double(side) * factor;
    // A factor derived from the sides (the bound) lands on whole sizes up to rounding.
    const double nearest = std::round(v);
    if (std::abs(v - nearest) <= 1e-9 * std::max(1.0, v)) v = nearest;
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here and never reaches the conversion to int.
    if (!(v >= 1.0)) return 1;
    if (v >= double(kMaxDisplayedSide)) return kMaxDisplayedSide;
    return int(v);
}

// The lower bound keeps the shorter side at one pixel or more, the upper bound keeps the longer
// side within the limit. For a 1000 x 10 picture and a factor of 0.01 the lower bound is 0.1,
// which gives 100 x 1 rather than 10 x 1. NaN and empty sizes pass through unchanged, and
// ZoomedSide then deals with them. Should the two bounds cross, as for an extremely long thin
// picture, the upper one wins.
double BoundedZoomFactor(int width, int height, double factor) {
    if (!(factor == factor) || width <= 0 || height <= 0) return factor;
    const double low = std::max(1.0 / width, 1.0 / height);
    const double high = std::min(double(kMaxDisplayedSide) / width, double(kMaxDisplayedSide) / height);
    return std::min(std::max(factor, low), high);
}

QString BlobText(const OZOengine::ObjectRecord& record) {
    const double a = record.area;
    const double largest = std::numeric_limits<double>::max();
    // The sums are divided by the area to give the centre, so a zero area has to be caught before
    // the division.
    const double cogX = a > 0 ? record.sumX / a : largest;
    const double cogY = a > 0 ? record.sumY / a : largest;
    return QString::fromStdString(
        ozo::FormatC(" Area=%g; Perimeter=%g; COGx=%g; COGy=%g", a, record.boundary, cogX, cogY));
}

QString BitmapProbeText(const OZO_BMP& bitmap, int column, int row, bool rgbImage, const QString& pixelText) {
    if (!bitmap.Pixels() || bitmap.Width() <= 0 || bitmap.Height() <= 0) return QString();
    // A point of the displayed picture can round past the last column or row of a zoomed bitmap.
    const int c = std::clamp(column, 0, bitmap.Width() - 1);
    const int r = std::clamp(row, 0, bitmap.Height() - 1);
    const int bytes = bitmap.Bits() / 8;
    // Stored rows run bottom-up: picture row 0 of a bitmap 100 high is stored row 99. Within a
    // 24-bit pixel the bytes lie blue, green, red, which is why p[2] is printed as r.
    const uint8_t* p = bitmap.StoredRow(bitmap.Height() - r - 1) + uint64_t(c) * uint64_t(bytes);
    if (bitmap.Bits() == 8) return QString::asprintf("x=%d, y=%d, i=%d", c, r, int(p[0]));
    if (rgbImage) return QString::asprintf("x=%d, y=%d, r=%d, g=%d, b=%d", c, r, int(p[2]), int(p[1]), int(p[0]));
    return QString::asprintf("x=%d, y=%d, ", c, r) + pixelText;
}

// Computes pixels for the requested part alone, so the cost follows the visible area and not the
// zoomed size. The result has the size of part cut to the displayed picture, and is a null image
// when nothing is left. A bitmap without pixels or with a depth other than 8 or 24 gives a black
// picture.
QImage StretchBitmapPart(const OZO_BMP& bitmap, QSize displayed, const QRect& part) {
    const QRect area = part.intersected(QRect(QPoint(0, 0), displayed));
    if (area.isEmpty()) return QImage();
    QImage out(area.size(), QImage::Format_RGB32);
    const int bw = bitmap.Width();
    const int bh = bitmap.Height();
    if (!bitmap.Pixels() || bw <= 0 || bh <= 0 || (bitmap.Bits() != 8 && bitmap.Bits() != 24)) {
        out.fill(Qt::black);
        return out;
    }
    // Each displayed column and row takes the bitmap's one its left or top edge falls in.
    std::vector<int> columns(size_t(area.width()));
    // The product is taken in 64 bits because a displayed coordinate times the bitmap width can
    // exceed an int. With 3 columns shown on 7, the displayed columns 0 to 6 take 0, 0, 0, 1, 1,
    // 2, 2. The source columns are worked out once here and reused for each row.
    for (int i = 0; i < area.width(); ++i)
        columns[size_t(i)] = int(std::min<int64_t>(int64_t(area.left() + i) * bw / displayed.width(), bw - 1));
    // The colour table as ready pixels.
    QRgb lut[256] = {};
    // Table entries are four bytes apart with blue first, so they are reordered for qRgb.
    if (const uint8_t* table = bitmap.ColourTable())
        for (int k = 0; k < 256; ++k) lut[k] = qRgb(table[4 * k + 2], table[4 * k + 1], table[4 * k]);
    for (int j = 0; j < area.height(); ++j) {
        const int sy = int(std::min<int64_t>(int64_t(area.top() + j) * bh / displayed.height(), bh - 1));
        const uint8_t* src = bitmap.StoredRow(bh - 1 - sy);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(j));
        if (bitmap.Bits() == 8) {
            for (int i = 0; i < area.width(); ++i) dst[i] = lut[src[columns[size_t(i)]]];
        } else {
            for (int i = 0; i < area.width(); ++i) {
                const uint8_t* e = src + 3 * int64_t(columns[size_t(i)]);
                dst[i] = qRgb(e[2], e[1], e[0]);
            }
        }
    }
    return out;
}

// Mapping the device rectangle back through the inverted transform brings it into the coordinates
// rect is given in, so scrolling is accounted for. The clip bounds are rounded outwards to keep
// pixels that are partly covered.
QRect PaintedPart(const QPainter& painter, const QRect& rect) {
    QRect visible =
        painter.transform().inverted().mapRect(QRect(0, 0, painter.device()->width(), painter.device()->height()));
    if (painter.hasClipping()) visible = visible.intersected(painter.clipBoundingRect().toAlignedRect());
    return visible.intersected(rect).translated(-rect.topLeft());
}

}  // namespace image_window

using namespace image_window;

namespace {

// The width of the longest read-out the window can show for its image: the largest coordinates,
// every number of the pixel text at its widest (six digits, a sign and an exponent, as "%g" writes
// them at most) and, on a binary image, the largest measures an object of the image can have. The
// status bar is never narrower, whatever the picture's width, so that no read-out is cut.
int LongestReadoutWidth(const QStatusBar& bar, OZOengine::OZO_Image* image) {
    // Zero is harmless to the callers, which take the maximum of this width, the picture's width
    // and 1.
    if (!image || image->width <= 0 || image->height <= 0) return 0;
    static const QRegularExpression number("[-+]?[0-9][0-9.eE+-]*");
    // Pixel (0, 0) serves as a pattern: its separators stay and each number in it is swapped for a
    // widest one, so the count of numbers follows the image's type.
    QString pixel = QString::fromStdString(image->GetPixelText(0, 0));
    pixel.replace(number, "-8.88888e-88");
    QString text = QString::asprintf(" x=%d; y=%d; ", image->width - 1, image->height - 1) + pixel + ";";
    if (image->format.bpp == 1) {
        const double w = image->width, h = image->height;
        text += QString::fromStdString(ozo::FormatC(" Area=%g; Perimeter=%g; COGx=%g; COGy=%g", w * h,
                                                    8.88888 * w * h, w - 0.111111, h - 0.111111));
    }
    // The bar's own margins around its message.
    return bar.fontMetrics().horizontalAdvance(text) + 2 * bar.fontMetrics().averageCharWidth() + 8;
}

}  // namespace

OZO_ImgFSV::OZO_ImgFSV(OZO_BMP* bitmap, OZO_ImgOpd* operand, QWidget* parent)
    : CScrollWind(parent), bitmap_(bitmap), operand_(operand) {
    // The displayed size and the operand must be set before OnCreate, which sizes the status bar
    // and the scroll range from them.
    displayedWidth_ = bitmap_ ? bitmap_->Width() : 0;
    displayedHeight_ = bitmap_ ? bitmap_->Height() : 0;
    const int64_t mean = operand_ ? operand_->Mean().ToInteger() : 0;
    const int64_t pixels = bitmap_ ? int64_t(bitmap_->Width()) * bitmap_->Height() : 0;
    contrastPen_ = image_window::ContrastPen(mean, pixels);
    // Without tracking, Qt reports moves only while a button is held, and the read-out would not
    // follow a free pointer.
    viewport()->setMouseTracking(true);
    // Called during construction, so the virtual ReadoutImage and SetSizes resolve to this class's
    // versions, not to overrides in a derived window.
    OnCreate();
}

OZO_ImgFSV::~OZO_ImgFSV() = default;

int OZO_ImgFSV::OnCreate() {
    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);
    statusBar_->setProperty("controlId", kStatusBarId);
    const int height = statusBar_->sizeHint().height();
    const int width = std::max({1, displayedWidth_, LongestReadoutWidth(*statusBar_, ReadoutImage())});
    statusBar_->setGeometry(QRect(ClientOrigin(), QSize(width, height)));
    // The bar sits above the viewport, so the content scrolls below it.
    SetClientTopMargin(height);
    statusBar_->show();
    // A picture wider than the window gives a bar wider than the client: the scroll bars stay on top.
    if (QWidget* bars = verticalScrollBar()->parentWidget(); bars && bars != this) bars->raise();
    if (QWidget* bars = horizontalScrollBar()->parentWidget(); bars && bars != this) bars->raise();
    if (operand_) setWindowTitle(QString::fromStdString(operand_->Name()));
    SetSizes();
    return 0;
}

int OZO_ImgFSV::StatusBarHeight() const { return statusBar_ ? statusBar_->height() : 0; }

// The factor applies to the size now shown, not to the bitmap's: two calls with 2 enlarge four
// times. Truncation therefore adds up, as a side of 5 halved and then doubled ends at 4;
// OnZoomOriginal restores the exact size.
void OZO_ImgFSV::Zoom(double factor) {
    const double bounded = BoundedZoomFactor(displayedWidth_, displayedHeight_, factor);
    displayedWidth_ = ZoomedSide(displayedWidth_, bounded);
    displayedHeight_ = ZoomedSide(displayedHeight_, bounded);
    SetSizes();
    viewport()->update();
}

// Taken from the heights alone and used for both directions; 1 stands in when there is no bitmap
// height to divide by.
float OZO_ImgFSV::GetZoomRatio() const {
    if (!bitmap_ || bitmap_->Height() == 0) return 1.0f;
    return float(displayedHeight_) / float(bitmap_->Height());
}

void OZO_ImgFSV::SetSizes() {
    const QSize client = ClientSize();
    // With a picture as high as the client, its last rows must scroll out from under the bar.
    const QSize total = displayedHeight_ < client.height()
                            ? QSize(displayedWidth_, displayedHeight_)
                            : QSize(displayedWidth_, displayedHeight_ + StatusBarHeight());
    SetScrollSizes(total, client);
}

void OZO_ImgFSV::ScrollContent(int dx, int dy, const QRect*, const QRect*) {
    // After a scroll another pixel lies under the pointer, so the old read-out no longer fits.
    if (statusBar_) statusBar_->clearMessage();
    // The viewport is the client area below the status bar; Qt repaints the uncovered strip.
    viewport()->scroll(dx, dy);
}

int OZO_ImgFSV::DrawImage(QPainter& painter, const QRect& rect) {
    if (!bitmap_ || rect.isEmpty()) return 0;
    const QRect part = PaintedPart(painter, rect);
    if (part.isEmpty()) return 0;
    // The stretched piece starts at the part's corner, so that offset is added back to put it in
    // its place within the whole picture.
    painter.drawImage(rect.topLeft() + part.topLeft(), StretchBitmapPart(*bitmap_, rect.size(), part));
    return 0;
}

void OZO_ImgFSV::DrawContent(QPainter& painter) {
    const int bar = StatusBarHeight();
    // In content coordinates the picture starts one bar height down; OnMouseMove subtracts the
    // same height, and the two must stay in step.
    const QRect imageRect(0, bar, displayedWidth_, displayedHeight_);
    painter.save();
    painter.translate(-GetDeviceScrollPosition());
    const float z = GetZoomRatio();
    const int bw = bitmap_ ? bitmap_->Width() : 0;
    const int bh = bitmap_ ? bitmap_->Height() : 0;
    // The ratio is the height's: after zooms that truncated the width more, the width it gives
    // may reach past the displayed picture, whose edge then bounds the fill.
    const int w = std::min(int(float(bw) * z), displayedWidth_);
    const int h = std::min(int(float(bh) * z), displayedHeight_);
    FillOutsideRect(painter, QBrush(QColor(192, 192, 192)), QRect(0, 0, w, h + bar));
    DrawImage(painter, imageRect);
    painter.restore();
    if (statusBar_) statusBar_->move(ClientOrigin());
}

void OZO_ImgFSV::OnPaint(QPainter& painter) {
    if (OnEraseBkgnd()) painter.fillRect(QRect(QPoint(0, 0), TrueClientSize()), palette().window());
    DrawContent(painter);
}

// Answers whether a full background fill is due and clears the request, so each one is served by a
// single paint.
bool OZO_ImgFSV::OnEraseBkgnd() {
    if (!eraseBackground_) return false;
    eraseBackground_ = false;
    return true;
}

void OZO_ImgFSV::OnSize() {
    SetSizes();
    if (statusBar_)
        statusBar_->resize(std::max({1, displayedWidth_, LongestReadoutWidth(*statusBar_, ReadoutImage())}),
                           statusBar_->height());
    CScrollWind::OnSize();
}

// The scale is the inverse zoom ratio: at double size, displayed column 7 times 0.5 gives bitmap
// column 3. The pixel text is fetched just for a 24-bit bitmap of a non-RGB image; in the other
// cases the bitmap's own bytes supply the numbers. The stored status text is emptied first, even
// when nothing can be read.
QString OZO_ImgFSV::FormatBitmapProbe(QPoint point, float scale) {
    statusText_.clear();
    if (!bitmap_ || bitmap_->Width() <= 0 || bitmap_->Height() <= 0) return QString();
    const int c = std::clamp(int(float(point.x()) * scale), 0, bitmap_->Width() - 1);
    const int r = std::clamp(int(float(point.y()) * scale), 0, bitmap_->Height() - 1);
    const OZOengine::OZO_Image* image = ReadoutImage();
    const bool rgb = image && image->TypeCode() == OZOengine::IMG_RGB24;
    QString pixelText;
    if (bitmap_->Bits() == 24 && !rgb && image) pixelText = QString::fromStdString(image->GetPixelText(c, r));
    return BitmapProbeText(*bitmap_, c, r, rgb, pixelText);
}

OZOengine::OZO_Image* OZO_ImgFSV::ReadoutImage() const { return operand_ ? operand_->Image() : nullptr; }

QString OZO_ImgFSV::OwnSizeReadout(int x, int y) {
    const OZOengine::OZO_Image* image = ReadoutImage();
    const std::string pixel = image ? image->GetPixelText(x, y) : std::string();
    return QString::asprintf(" x=%d; y=%d; ", x, y) + QString::fromStdString(pixel) + ";" + FormatBlobText(QPoint(x, y));
}

// Gives text only for a 1-bit image with a store and a point that lies on a labelled object;
// elsewhere it is empty and the read-out ends after the pixel text.
QString OZO_ImgFSV::FormatBlobText(QPoint point) const {
    OZOengine::OZO_Image* image = ReadoutImage();
    if (!image || image->format.bpp != 1 || !image->store) return QString();
    const int label = image->store->GetLabel(point.x(), point.y());
    if (label <= 0) return QString();
    // Label n is the object of index n - 1.
    OZOengine::ObjectRecord record = image->GetEmptyBlobRecord(label - 1);
    // The record comes back empty, so its shape has to be computed before BlobText reads the
    // measures.
    OZOengine::ComputeObjectShape(record);
    return BlobText(record);
}

// Client coordinates include the status bar row: with a scroll of 100 and a bar 20 high, client y
// 50 is picture row 130. Beyond the right or bottom edge the previous text is shown again. The
// direct image read-out needs one displayed pixel per image pixel, so a zoomed window goes through
// the bitmap probe, as does a maximized one.
void OZO_ImgFSV::OnMouseMove(QPoint clientPoint) {
    if (!statusBar_ || clientPoint == lastMouse_) return;
    lastMouse_ = clientPoint;
    const QPoint scroll = GetDeviceScrollPosition();
    const int x = clientPoint.x() + scroll.x();
    const int y = clientPoint.y() + scroll.y() - StatusBarHeight();
    if (x < 0 || y < 0) return;
    if (x < displayedWidth_ && y < displayedHeight_) {
        const bool zoomed = !bitmap_ || displayedWidth_ != bitmap_->Width();
        if (zoomed || isMaximized()) {
            statusText_ = FormatBitmapProbe(QPoint(x, y), 1.0f / GetZoomRatio());
        } else {
            statusText_ = OwnSizeReadout(x, y);
            viewport()->update();
        }
    }
    statusBar_->showMessage(statusText_);
}

void OZO_ImgFSV::RefreshReadout() {
    const QPoint at = lastMouse_;
    // OnMouseMove ignores a point equal to the last one, so the stored point is first replaced by
    // one that differs from any position in the client area.
    lastMouse_ = QPoint(-1, -1);
    OnMouseMove(at);
}

void OZO_ImgFSV::OnZoomOriginal() {
    // Asks the next paint to fill the whole client area once before drawing.
    eraseBackground_ = true;
    displayedWidth_ = bitmap_ ? bitmap_->Width() : 0;
    displayedHeight_ = bitmap_ ? bitmap_->Height() : 0;
    SetSizes();
    viewport()->update();
}

// False tells the caller that the command is not handled here, which lets a derived window try its
// own ids first or afterwards.
bool OZO_ImgFSV::OnCommand(int id) {
    if (id != kZoomOriginal) return false;
    OnZoomOriginal();
    return true;
}

// An estimate from the number of characters in the top-level titles times the average character
// width, without item padding; the width is 0 when there is no menu bar.
QSize OZO_ImgFSV::GetMenuBarExtent() const {
    int characters = 0;
    if (const QMenuBar* bar = findChild<QMenuBar*>())
        for (const QAction* action : bar->actions()) characters += int(action->text().size());
    const QFontMetrics metrics = fontMetrics();
    return QSize(characters * metrics.averageCharWidth(), metrics.height());
}

void OZO_ImgFSV::OnDestroy() {
    // A derived window may have changed the cursor.
    viewport()->setCursor(Qt::ArrowCursor);
    setCursor(Qt::ArrowCursor);
}

void OZO_ImgFSV::closeEvent(QCloseEvent* event) {
    CScrollWind::closeEvent(event);
    // The base class handles the event first, since a refused close leaves the window open and its
    // cursor must then stay as it is.
    if (event->isAccepted()) OnDestroy();
}

void OZO_ImgFSV::mouseMoveEvent(QMouseEvent* event) {
    // Qt gives the position relative to the viewport, while OnMouseMove expects client coordinates
    // that count the bar's row.
    OnMouseMove(ViewportToClient(event->position().toPoint()));
    CScrollWind::mouseMoveEvent(event);
}
