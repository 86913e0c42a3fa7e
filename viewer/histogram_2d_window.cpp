/*
 * Draws six two-channel histograms as two pictures of three joined panels each, one for RGB and
 * one for HSI. Fill computes the tables, OnColourSpace lays the chosen three out into counts_, and
 * RenderCanvas paints tints into colours_ and puts the non-zero counts over them. Both buffers
 * share the canvas's cell index, so each count layout and its tint painter must use the same
 * coordinates. Mouse moves run the mapping backwards, reading RGB values from the tint and HSI
 * values from the position.
 */
#include "viewer/histogram_2d_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/image.h"
#include "engine/statistics/colour_transforms.h"
#include "platform/numbers.h"
#include "platform/events/message_receiver.h"
#include "viewer/bitmap_file.h"

using namespace OZOengine;

namespace {

constexpr int kSide = OZO_2DHistoWnd::kSide;
constexpr float kFullTurn = 6.28318530717958647692f;

// Blue takes the lowest byte, the layout of a QImage RGB32 pixel: red 255 and blue 128 with a
// fourth byte of 0 give 0x00FF0080.
uint32_t Pack(int r, int g, int b, uint32_t fourth) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | fourth << 24;
}

class Canvas2d : public QWidget {
public:
    explicit Canvas2d(OZO_2DHistoWnd* owner) : QWidget(owner), owner_(owner) {
        setFixedSize(kSide, kSide);
        // Without tracking, Qt reports moves only while a button is held, and the readout would
        // not follow the pointer.
        setMouseTracking(true);
        // The canvas image covers the whole fixed-size widget, so Qt need not erase the background
        // before each repaint.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, owner_->Canvas());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        owner_->OnMouseMove(p.x(), p.y());
    }
    void enterEvent(QEnterEvent*) override { owner_->OnHover(true); }
    void leaveEvent(QEvent*) override { owner_->OnHover(false); }

private:
    OZO_2DHistoWnd* owner_;
};

}  // namespace

OZO_2DHistoWnd::OZO_2DHistoWnd(QObject* viewer, const QString& title)
    : HistogramWindowBase(nullptr, viewer, title, ozo::UM_2DHISTOGRAM_CLOSED) {
    QVBoxLayout* layout = Layout();
    canvasArea_ = new Canvas2d(this);
    layout->addWidget(canvasArea_);
    struct LabelPlace {
        const char* text;
        QRect place;
        QColor colour;
    };
    // The rectangles lie in the upper left corner where x + y stays below 256, which both layouts
    // leave free. Corners are inclusive, so 100 to 149 is 50 pixels wide. The invalid colour of
    // the last entry selects the filled background below.
    const LabelPlace places[4] = {{"red", QRect(QPoint(100, 50), QPoint(149, 69)), QColor(255, 0, 0)},
                                  {"green", QRect(QPoint(60, 110), QPoint(109, 129)), QColor(0, 128, 0)},
                                  {"blue", QRect(QPoint(10, 80), QPoint(59, 99)), QColor(0, 0, 255)},
                                  {"level", QRect(QPoint(10, 10), QPoint(129, 29)), QColor()}};
    for (int i = 0; i < 4; ++i) {
        labels_[i] = new QLabel(places[i].text, canvasArea_);
        labels_[i]->setGeometry(places[i].place);
        labels_[i]->setFrameShape(QFrame::Box);
        labels_[i]->setProperty("controlId", 0xFFFF);
        if (places[i].colour.isValid()) {
            QPalette p = labels_[i]->palette();
            p.setColor(QPalette::WindowText, places[i].colour);
            labels_[i]->setPalette(p);
        } else {
            labels_[i]->setAutoFillBackground(true);
        }
    }
    AddAction(nullptr, kCopy, "&Copy");
    QMenu* space = menuBar_->addMenu("Colour Space");
    // An action group is exclusive by default, so one colour space stays checked when the user
    // picks the other.
    auto* group = new QActionGroup(this);
    for (auto [id, text] : {std::pair{kRgb, "RGB"}, std::pair{kHsi, "HSI"}}) {
        QAction* a = AddAction(space, id, text);
        a->setCheckable(true);
        group->addAction(a);
    }
    Action(kRgb)->setChecked(true);
    move(100, 100);
}

QString OZO_2DHistoWnd::LabelText(int i) const { return labels_[i]->text(); }

bool OZO_2DHistoWnd::OnCommand(int id) {
    switch (id) {
        case kCopy: OnCopy(); return true;
        case kRgb:
        case kHsi: OnColourSpace(id); return true;
        default: return false;
    }
}

// Tables 0 to 2 hold red/green, green/blue and blue/red; 3 to 5 hold hue/intensity, hue/saturation
// and intensity/saturation. All are emptied first, so after a failure the tables not yet reached
// are empty instead of showing the previous image. The canvas is not redrawn here.
int OZO_2DHistoWnd::Fill(OZO_Image& image) {
    for (auto& t : tables) t = OZO_2dHist1();
    if (const int s = image.Histograms2dOfAllPairs(tables[0], tables[1], tables[2])) return s;
    for (int k = 0; k < 3; ++k)
        if (const int s = image.Histogram2dOfHsi(tables[size_t(3 + k)], 3 + k)) return s;
    return 0;
}

// The panels are three faces of the colour cube meeting at (256, 256), where all channels are 0.
// Neighbours share their axis cells, and the later loop wins there: red/green keeps the red axis,
// green/blue the green and blue ones. Blue 50 with red 200 lands at x = 256 + 200 - 50 = 406, y =
// 56.
void OZO_2DHistoWnd::LayOutRgbCounts() {
    // Cleared first: cells of the other space's layout must not show through.
    counts_.assign(size_t(kSide) * kSide, 0u);
    auto put = [&](int x, int y, uint32_t c) { counts_[size_t(y) * kSide + size_t(x)] = c; };
    for (int r = 0; r < 256; ++r)
        for (int b = 0; b < 256; ++b) put(256 + r - b, 256 - r, tables[2].Count(b, r));
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) put(256 + r, 256 - r + g, tables[0].Count(r, g));
    for (int g = 0; g < 256; ++g)
        for (int b = 0; b < 256; ++b) put(256 - b, 256 + g, tables[1].Count(g, b));
}

// Hue/intensity fills a slanted panel above, hue/saturation one at the right and
// intensity/saturation the lower left square. Only row 256 left of x = 256 is shared, by hue 0 and
// saturation 255; the last loop wins it, as OnMouseMove assumes. Hue 44 with saturation 67 lands
// at x = 300, y = 400.
void OZO_2DHistoWnd::LayOutHsiCounts() {
    counts_.assign(size_t(kSide) * kSide, 0u);
    auto put = [&](int x, int y, uint32_t c) { counts_[size_t(y) * kSide + size_t(x)] = c; };
    for (int h = 0; h < 256; ++h)
        for (int v = 0; v < 256; ++v) put(v + h, 256 - h, tables[3].Count(h, v));
    for (int h = 0; h < 256; ++h)
        for (int s = 0; s < 256; ++s) put(256 + h, 511 - h - s, tables[4].Count(h, s));
    for (int v = 0; v < 256; ++v)
        for (int s = 0; s < 256; ++s) put(v, 511 - s, tables[5].Count(v, s));
}

// Must mirror LayOutRgbCounts cell for cell. The background grey of 128 in every channel also
// marks cells outside the panels for OnMouseMove; no panel cell can match it, since each has one
// channel at 0.
void OZO_2DHistoWnd::PaintRgbTints() {
    colours_.assign(size_t(kSide) * kSide, 0x80808080u);
    auto tint = [&](int x, int y, int r, int g, int b) {
        uint32_t& c = colours_[size_t(y) * kSide + size_t(x)];
        c = Pack(r, g, b, c >> 24);
    };
    for (int r = 0; r < 256; ++r)
        for (int b = 0; b < 256; ++b) tint(256 + r - b, 256 - r, r, 0, b);
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) tint(256 + r, 256 - r + g, r, g, 0);
    for (int g = 0; g < 256; ++g)
        for (int b = 0; b < 256; ++b) tint(256 - b, 256 + g, 0, g, b);
}

// Must mirror LayOutHsiCounts. Hue runs backwards along its axis: h 0 is a full turn, h 85 two
// thirds of one, h 255 is 0. Column v 0 keeps the background, and v 1 to 255 are drawn with
// intensity 0 to 254.
void OZO_2DHistoWnd::PaintHsiTints() {
    colours_.assign(size_t(kSide) * kSide, 0x32323232u);
    auto tint = [&](int x, int y, float hue, float saturation, float intensity) {
        uint8_t r = 0, g = 0, b = 0;
        HsiToRgb(&intensity, &saturation, &hue, 1, &r, &g, &b);
        uint32_t& c = colours_[size_t(y) * kSide + size_t(x)];
        c = Pack(r, g, b, c >> 24);
    };
    for (int h = 0; h < 256; ++h)
        for (int v = 1; v < 256; ++v) tint(v + h, 256 - h, float(255 - h) * kFullTurn / 255.0f, 1.0f, float(v - 1));
    for (int h = 0; h < 256; ++h)
        for (int s = 0; s < 256; ++s)
            tint(256 + h, 511 - h - s, float(255 - h) * kFullTurn / 255.0f, float(s) / 255.0f, 255.0f);
    for (int v = 1; v < 256; ++v)
        for (int s = 0; s < 256; ++s) tint(v, 511 - s, kFullTurn, float(s) / 255.0f, float(v - 1));
}

// Empty cells show their tint and occupied ones a grey equal to the count, capped at 255: a count
// of 3 is nearly black, 400 is white. Counts go only into canvas_, so colours_ keeps the plain
// tints that OnMouseMove decodes.
void OZO_2DHistoWnd::RenderCanvas() {
    if (colourSpace == 0)
        PaintRgbTints();
    else
        PaintHsiTints();
    // Before the first layout there are no counts, and indexing the empty vector would be out of
    // range; zeros leave just the tints.
    if (counts_.empty()) counts_.assign(size_t(kSide) * kSide, 0u);
    canvas_ = QImage(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(canvas_.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const size_t i = size_t(y) * kSide + size_t(x);
            uint32_t c = colours_[i];
            if (counts_[i] != 0) {
                const uint32_t g = std::min<uint32_t>(counts_[i], 255);
                c = (c & 0xFF000000u) | g | g << 8 | g << 16;
            }
            // The fourth byte is no alpha.
            dst[x] = c | 0xFF000000u;
        }
    }
    canvasArea_->update();
}

// The counts must be laid out before rendering, because RenderCanvas picks its tints by
// colourSpace but draws whatever counts_ holds. Any id other than kRgb selects HSI.
void OZO_2DHistoWnd::OnColourSpace(int id) {
    for (int other : {kRgb, kHsi}) Action(other)->setChecked(other == id);
    colourSpace = id == kRgb ? 0 : 1;
    if (colourSpace == 0)
        LayOutRgbCounts();
    else
        LayOutHsiCounts();
    RenderCanvas();
}

void OZO_2DHistoWnd::OnMouseMove(int x, int y) {
    // colours_ is empty until the first RenderCanvas, so moves before that have nothing to read.
    if (x < 0 || y < 0 || x >= kSide || y >= kSide || colours_.empty()) return;
    const uint32_t count = CountAt(x, y);
    auto number = [](const char* format, int v, bool shown) {
        return shown ? QString::fromStdString(ozo::FormatC(format, v)) : QString();
    };
    if (colourSpace == 0) {
        const uint32_t tint = TintAt(x, y);
        const int r = int(tint >> 16 & 0xFF), g = int(tint >> 8 & 0xFF), b = int(tint & 0xFF);
        // Background cell: the labels keep the text of the last cell visited and the viewer gets
        // no message.
        if (r == 128 && g == 128 && b == 128) return;
        labels_[0]->setText(number("r=%d", r, r != 0));
        labels_[1]->setText(number("g=%d", g, g != 0));
        labels_[2]->setText(number("b=%d", b, b != 0));
        labels_[3]->setText(QString::fromStdString(ozo::FormatC("count=%u", count)));
        if (count == 0) {
            if (viewer_) ozo::SendMessage(viewer_, ozo::UM_OVERLAY_CLEAR, 0, 0);
            return;
        }
        // The channel that is 0 tells the panel. At (406, 56) the tint is red 200, blue 50, so
        // panel 2 is chosen with first 50 and second 200, the argument order of its table. These
        // fields are set before the message, which carries no cell itself.
        if (b == 0) {
            cellPanel = 0;
            cellFirst = uint8_t(r);
            cellSecond = uint8_t(g);
        } else if (r == 0) {
            cellPanel = 1;
            cellFirst = uint8_t(g);
            cellSecond = uint8_t(b);
        } else {
            cellPanel = 2;
            cellFirst = uint8_t(b);
            cellSecond = uint8_t(r);
        }
        if (viewer_) ozo::SendMessage(viewer_, ozo::UM_2DHIST_CELL, 0, 0);
        return;
    }
    // In HSI mode only the labels change; no message goes to the viewer. A value left at -1 gives
    // an empty label.
    int h = -1, s = -1, v = -1;
    if (y < 256 && 256 - y < x && x < 512 - y) {
        h = 256 - y;
        v = x - 256 + y;
    }
    if (y >= 256 && x <= 255) {
        s = 511 - y;
        v = x;
    }
    // Inverts the hue/saturation layout: x = 300, y = 400 gives h = 44 and s = 767 - 400 - 300 =
    // 67.
    if (x > 255 && 512 - x < y && y < 768 - x) {
        h = x - 256;
        s = 767 - y - x;
        v = -1;
    }
    labels_[0]->setText(number("h=%d", h, h >= 0));
    labels_[1]->setText(number("s=%d", s, s >= 0));
    labels_[2]->setText(number("i=%d", v, v >= 0));
    labels_[3]->setText(QString::fromStdString(ozo::FormatC("count=%u", count)));
}

void OZO_2DHistoWnd::OnCopy() {
    ViewerClipboard& board = Board();
    if (!OpenForCopy(board, [this](const QString& text) { Message(text); })) return;
    // A file header, then the 40-byte header of a top-down 32-bit bitmap, then the canvas rows.
    const uint32_t stride = kSide * 4, imageBytes = stride * kSide;
    QByteArray bytes(int(14 + 40 + imageBytes), '\0');
    // Header fields sit at offsets such as 2 and 10 that are not aligned for their size, so they
    // are copied bytewise instead of written through a cast pointer.
    auto put16 = [&](int at, uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); };
    auto put32 = [&](int at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 14 + 40);
    put32(14, 40);
    put32(18, uint32_t(kSide));
    // The negative height marks the rows as running from the top down, which lets the canvas rows
    // be copied in their own order. Four bytes per pixel also mean that no row needs padding.
    put32(22, uint32_t(-kSide));
    put16(26, 1);
    put16(28, 32);
    put32(30, 0);
    put32(34, imageBytes);
    put32(38, 1);
    put32(42, 1);
    for (int y = 0; y < kSide; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(canvas_.constScanLine(y));
        std::memcpy(bytes.data() + 54 + int64_t(y) * stride, row, stride);
    }
    // A refused bitmap only brings a message; control still reaches Close, which pairs with the
    // successful OpenForCopy.
    if (canvas_.isNull() || !board.SetBitmap(bytes, canvas_)) Message("Unable to set bitmap  on Clipboard");
    board.Close();
}
