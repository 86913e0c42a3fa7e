/*
 * Plots the values along an image line as a 256-row, 8-bit bitmap and shows it in a window with a
 * read-out, a copy command and a dialog for moving the line. The lists values, xs and ys are
 * filled after construction; RenderProfile then builds the bitmap, which the plot widget stretches
 * over itself. The plot widget hands mouse events back to the window, which turns a column into a
 * point index and reports position, hover and closing to the viewer by message. A changed line
 * goes to the viewer as a start and an end message; the window does not reload its own values.
 */
#include "viewer/line_profile.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/pixel_format.h"
#include "platform/events/message_receiver.h"
#include "platform/qt/question_dialogs.h"
#include "viewer/bitmap_file.h"
#include "viewer/display_ops.h"

using namespace OZOengine;
using namespace profile_ids;

namespace {

// A tenth of the largest double in magnitude, so finite components can lie below it and
// FiniteExtreme must not take it as a lower bound.
constexpr double kEmptyMax = -1.7976931348623158e307;
constexpr double kEmptyMin = 1.7976931348623157e308;

// The components a record plots from.
int ComponentsOf(const PixelValue& v, double out[3]) {
    // The record's kind, not the image's type code, decides how many components count. An unknown
    // kind gives 0 and leaves out unset, so callers may read just the first n entries.
    switch (v.kind) {
        case VALUE_REAL: out[0] = v.d1; return 1;
        case VALUE_COMPLEX: out[0] = v.d1; out[1] = v.d2; return 2;
        case VALUE_RGB:
        case VALUE_TRIPLE: out[0] = v.d1; out[1] = v.d2; out[2] = v.d3; return 3;
        default: return 0;
    }
}

int ChannelByte(double c) { return ClampToByte(c); }

// The red, green and blue of a record for the three RGB curves.
void RgbOf(const PixelValue& v, int out[3]) {
    // Other kinds repeat d1 in all three channels, so their three curves coincide and the blue
    // points, drawn last, cover the others.
    if (v.kind == VALUE_RGB || v.kind == VALUE_TRIPLE) {
        out[0] = ChannelByte(v.d1);
        out[1] = ChannelByte(v.d2);
        out[2] = ChannelByte(v.d3);
    } else {
        out[0] = out[1] = out[2] = ChannelByte(v.d1);
    }
}

// Reduces a record to the one number a single curve can show: grey for RGB, the mean for a triple
// (10, 20 and 60 plot as 30), and d1 otherwise.
double RealPart(const PixelValue& v) {
    switch (v.kind) {
        case VALUE_RGB: return v.RgbToGrey();
        case VALUE_TRIPLE: return (v.d1 + v.d2 + v.d3) / 3.0;
        default: return v.d1;
    }
}

double ImaginaryPart(const PixelValue& v) { return v.kind == VALUE_COMPLEX ? v.d2 : 0.0; }

// Stored row 0 is the bottom of the picture, so a plot row is used unflipped. There is no range
// check: column must lie below the width and row within 0 .. 255.
void SetPoint(OZO_BMP& bitmap, int column, int row, uint8_t colour) { bitmap.StoredRow(row)[column] = colour; }

// A run [first, end) of the column; empty when end <= first.
void Run(OZO_BMP& bitmap, int column, int first, int end, uint8_t colour) {
    // DrawJoin relies on this test, as its limits meet where the neighbouring run already covers
    // the stretch.
    if (end > first) DrawVerticalSegment(bitmap, column, first, end, colour);
}

// The extreme of the finite components, or `empty` when there is none.
template <class Better>
double FiniteExtreme(const PixelValue* values, int64_t count, double empty, Better better) {
    double best = empty;
    // Tells the first finite component from the start value. Without it the maximum of the single
    // value -5e307 would come out as the larger start value.
    bool any = false;
    for (int64_t i = 0; i < count; ++i) {
        double c[3];
        const int n = ComponentsOf(values[i], c);
        for (int j = 0; j < n; ++j) {
            // One infinity would make the span infinite and flatten the plot to row 0.
            if (!std::isfinite(c[j])) continue;
            if (!any || better(c[j], best)) best = c[j];
            any = true;
        }
    }
    return best;
}

}  // namespace

double PixelValueArrayMax(const PixelValue* values, int64_t count) {
    return FiniteExtreme(values, count, kEmptyMax, std::greater<double>());
}

double PixelValueArrayMin(const PixelValue* values, int64_t count) {
    return FiniteExtreme(values, count, kEmptyMin, std::less<double>());
}

int ProfileRow(double value, double minimum, double maximum) {
    if (std::isnan(value)) return 0;
    if (std::isinf(value)) return value > 0 ? 255 : 0;
    // A flat curve would otherwise divide by zero; with 255 the step is one row per unit.
    const double span = maximum == minimum ? 255.0 : maximum - minimum;
    // For 50 within 0 .. 200 this is 63.75, cut to row 63.
    const double row = std::trunc((value - minimum) * 255.0 / span);
    // Negated so that NaN, which an overflowing span can produce, also ends here; casting it to
    // int would be undefined.
    if (!(row >= 0)) return 0;
    return row > 255 ? 255 : int(row);
}

// One slot more than there are columns, so the step for column k can write at k + 1. The state
// describes a single curve, so curves cannot share an object.
ProfileJoins::ProfileJoins(int columns)
    : direction(size_t(std::max(columns, 0)) + 1, 0), end(size_t(std::max(columns, 0)) + 1, 0),
      crossing(size_t(std::max(columns, 0)) + 1, 0) {}

// The gap between points k - 1 and k is closed by half-open runs. direction[k] tells how the curve
// reached point k, end[k - 1] where the run in column k takes over, and crossing[k] that the run
// in column k - 1 already passes the row of point k. A step reads what earlier steps left, so k
// must go up from 1 without gaps, with the same state.
void DrawJoin(OZO_BMP& bitmap, ProfileJoins& j, int k, int a, int b, int c, uint8_t colour) {
    auto& dir = j.direction;
    auto& E = j.end;
    auto& X = j.crossing;
    // Columns 0 and 1 share the first gap, since column 0 has no step of its own. Equal neighbours
    // count as rising here but as falling in the later steps.
    if (k == 1) {
        const int m = (a + b) / 2;
        const int m1 = (a + b) / 2, m2 = (b + c) / 2;
        // Falling through all three points: rows 100, 40, 10 have the midpoint 70, so column 0
        // covers 70 .. 99 and column 1 covers 40 .. 69.
        if (a > b && b > c) {
            Run(bitmap, 0, m, a, colour);
            Run(bitmap, 1, b, m, colour);
            E[1] = m;
            dir[0] = 1, dir[1] = 2, dir[2] = 2;
        } else if (a > b) {
            // A valley takes the lower midpoint: rows 100, 20, 40 give 60 and 30, so column 0
            // covers 30 .. 99 and column 1 covers 20 .. 29.
            const int low = std::min(m1, m2);
            Run(bitmap, 0, low, a, colour);
            Run(bitmap, 1, b, low, colour);
            E[1] = low;
            dir[0] = 1, dir[1] = 2, dir[2] = 1;
            if (low > c) X[2] = 1;
        } else if (b > c) {
            // A peak takes the higher midpoint: rows 10, 50, 30 give 30 and 40, so column 0 covers
            // 10 .. 39, column 1 covers 40 .. 49, and the fall to point 2 goes on from 40.
            const int high = std::max(m1, m2);
            Run(bitmap, 0, a, high, colour);
            Run(bitmap, 1, high, b, colour);
            E[1] = high;
            dir[0] = 2, dir[1] = 1, dir[2] = 2;
            if (c > high) X[2] = 1;
        } else {
            Run(bitmap, 0, a, m, colour);
            Run(bitmap, 1, m, b, colour);
            E[1] = m;
            dir[0] = 2, dir[1] = 1, dir[2] = 1;
        }
        return;
    }
    // P is the direction into point k - 1 and D the one into point k; 1 then 2 means that point k
    // - 1 was a peak, 2 then 1 a valley.
    const int P = dir[size_t(k - 1)], D = dir[size_t(k)], e = E[size_t(k - 1)];
    const bool crossedBefore = X[size_t(k - 1)] != 0, crossedHere = X[size_t(k)] != 0;
    dir[size_t(k + 1)] = b < c ? 1 : 2;
    int runFirst = 0, runEnd = 0, stop = 0;
    bool cross = false;
    if (P == 1 && D == 1) {
        runFirst = a, runEnd = b;
        if (b < c) {
            stop = b;
        } else {
            // At a peak the run just climbed also covers part of the fall. For rows 10, 50, 30 it
            // fills 10 .. 49, which includes c, so end becomes 30 and the next column takes over
            // there.
            cross = c > a;
            stop = cross ? c : a;
        }
    } else if (P == 1) {
        if (b >= c) {
            // Falling on from a peak, the run fills what the previous column left open: rows 30,
            // 50, 10 set end to 30, so this column covers 10 .. 29.
            runFirst = b, runEnd = e, stop = e;
        } else if (crossedBefore) {
            // The run two columns back had already passed point k - 1, so column k - 1 may hold no
            // run; the whole gap from b to a is drawn here.
            runFirst = b, runEnd = a;
            cross = c < a;
            stop = cross ? c : a;
        } else if (!crossedHere) {
            runFirst = b, runEnd = e;
            cross = e > c;
            stop = cross ? c : e;
        } else {
            // The previous run already covers the way down to b, so nothing is drawn and the next
            // run starts at b.
            stop = b;
        }
    } else if (D == 1) {
        // Mirror image of the branch above: point k - 1 was a valley, so runs grow upward from
        // end.
        if (b < c) {
            runFirst = e, runEnd = b, stop = e;
        } else if (crossedBefore) {
            runFirst = a, runEnd = b;
            cross = c > a;
            stop = cross ? c : a;
        } else if (!crossedHere) {
            runFirst = e, runEnd = b;
            cross = e < c;
            stop = cross ? c : e;
        } else {
            stop = b;
        }
    } else {
        // Still falling. At a valley the same run also covers the climb to c, as far up as a.
        runFirst = b, runEnd = a;
        if (b < c) {
            cross = c < a;
            stop = cross ? c : a;
        } else {
            stop = a;
        }
    }
    Run(bitmap, k, runFirst, runEnd, colour);
    E[size_t(k)] = stop;
    // Lets the next step leave its column empty when the curve turns again at point k + 1.
    if (cross) X[size_t(k + 1)] = 1;
}

// The type code sets the value range and the number of curves: three for 24-bit RGB, two for
// complex and spectrum, otherwise one. Runs belong to inner points, so fewer than three points
// give none.
std::unique_ptr<OZO_BMP> RenderProfileBitmap(const std::vector<PixelValue>& values, int typeCode, double* scaleOut) {
    const int n = int(values.size());
    double maximum = 255, minimum = 0;
    // These types keep 0 as the bottom row, so heights are relative to zero: with a maximum of
    // 200, the value 100 lands on row 127.
    if (typeCode == IMG_BINARY || typeCode == IMG_GREY8) {
        maximum = PixelValueArrayMax(values.data(), n);
        minimum = 0;
    } else if (typeCode != IMG_RGB24) {
        maximum = PixelValueArrayMax(values.data(), n);
        minimum = PixelValueArrayMin(values.data(), n);
    }
    // Follows the equal-limits rule of ProfileRow, so the scale fits the drawn rows; 0 .. 200
    // gives 1.275 rows per unit.
    const double scale = maximum == minimum ? 1.0 : 255.0 / (maximum - minimum);
    if (scaleOut) *scaleOut = scale;

    auto bitmap = std::make_unique<OZO_BMP>(n, kPlotHeight, 8, true, 256);
    uint8_t table[256 * 4];
    const bool colours = typeCode == IMG_RGB24 || typeCode == IMG_COMPLEX || typeCode == IMG_SPECTRUM;
    for (int i = 0; i < 256; ++i) {
        // Colour plots draw with indices 0 .. 5, set below, and the other entries stay white. A
        // single curve uses the grey ramp, with 128 for runs and 0 for points.
        const uint8_t g = colours ? 255 : uint8_t(i);
        table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = g;
        table[i * 4 + 3] = 0;
    }
    if (colours) {
        // Blue, green, red per entry.
        const uint8_t named[6][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {192, 192, 255}, {192, 255, 192}, {255, 192, 192}};
        // Entries 0 .. 2 are full red, green and blue for the points, 3 .. 5 their light forms for
        // the runs.
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c) table[i * 4 + c] = named[i][c];
    }
    bitmap->SetPalette(table, 256);
    FillWhite(*bitmap);
    if (n == 0) {
        bitmap->SetReady(true);
        return bitmap;
    }

    auto row = [&](double v) { return ProfileRow(v, minimum, maximum); };
    if (typeCode == IMG_RGB24) {
        ProfileJoins joins[3] = {ProfileJoins(n), ProfileJoins(n), ProfileJoins(n)};
        std::vector<std::array<int, 3>> rows(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            int rgb[3];
            // Channel bytes serve as plot rows directly, as both span 0 .. 255.
            RgbOf(values[size_t(i)], rgb);
            for (int c = 0; c < 3; ++c) rows[size_t(i)][size_t(c)] = rgb[c];
        }
        for (int i = 1; i + 1 < n; ++i)
            for (int c = 0; c < 3; ++c)
                DrawJoin(*bitmap, joins[c], i, rows[size_t(i - 1)][size_t(c)], rows[size_t(i)][size_t(c)],
                         rows[size_t(i + 1)][size_t(c)], uint8_t(3 + c));
        // The points over the runs, so that every point shows in full colour.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) SetPoint(*bitmap, i, rows[size_t(i)][size_t(c)], uint8_t(c));
    } else if (typeCode == IMG_COMPLEX || typeCode == IMG_SPECTRUM) {
        // Both curves share one value range, so their heights can be compared. The imaginary runs
        // come second and cover the real ones where they overlap.
        ProfileJoins re(n), im(n);
        for (int i = 1; i + 1 < n; ++i) {
            const PixelValue &p = values[size_t(i - 1)], &q = values[size_t(i)], &r = values[size_t(i + 1)];
            DrawJoin(*bitmap, re, i, row(RealPart(p)), row(RealPart(q)), row(RealPart(r)), 3);
            DrawJoin(*bitmap, im, i, row(ImaginaryPart(p)), row(ImaginaryPart(q)), row(ImaginaryPart(r)), 4);
        }
    } else {
        ProfileJoins joins(n);
        std::vector<int> rows(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) rows[size_t(i)] = row(RealPart(values[size_t(i)]));
        for (int i = 1; i + 1 < n; ++i)
            DrawJoin(*bitmap, joins, i, rows[size_t(i - 1)], rows[size_t(i)], rows[size_t(i + 1)], 128);
        // The last point has no join step, so its column is closed here. With rows 10, 50, 30 the
        // first step left end at 40, and column 2 covers 30 .. 39.
        if (n >= 3) {
            const int last = rows[size_t(n - 1)], e = joins.end[size_t(n - 2)];
            Run(*bitmap, n - 1, std::min(last, e), std::max(last, e), 128);
        }
        for (int i = 0; i < n; ++i) SetPoint(*bitmap, i, rows[size_t(i)], 0);
    }
    bitmap->SetReady(true);
    return bitmap;
}

std::string ProfileCopyText(const std::vector<PixelValue>& values, const std::vector<uint32_t>& xs,
                            const std::vector<uint32_t>& ys) {
    std::string text;
    char line[256];
    // The shortest list sets the number of lines, so none is read past its end.
    const size_t n = std::min({values.size(), xs.size(), ys.size()});
    for (size_t i = 0; i < n; ++i) {
        const PixelValue& v = values[i];
        // Colours are copied as channel bytes, the numbers the RGB read-out shows, not as the raw
        // components.
        if (v.kind == VALUE_RGB || v.kind == VALUE_TRIPLE) {
            std::snprintf(line, sizeof line, "%u \t %u \t %g \t %g \t %g \r\n", xs[i], ys[i], double(ChannelByte(v.d1)),
                          double(ChannelByte(v.d2)), double(ChannelByte(v.d3)));
        } else if (v.kind == VALUE_COMPLEX) {
            std::snprintf(line, sizeof line, "%u \t %u \t %g \t %g \r\n", xs[i], ys[i], v.d1, v.d2);
        } else {
            // The four-column form of a complex value without imaginary part.
            std::snprintf(line, sizeof line, "%u \t %u \t %g \t %g \r\n", xs[i], ys[i], v.d1, 0.0);
        }
        text += line;
    }
    return text;
}

// ---- the window -----------------------------------------------------------------------------------

namespace {

// The plot: the profile bitmap stretched nearest-neighbour over it; reports moves and crossings.
class ProfilePlot : public QWidget {
public:
    // Without tracking, Qt delivers moves only while a button is held.
    explicit ProfilePlot(OZO_LProf* owner) : QWidget(owner), owner_(owner) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        const OZO_BMP* bitmap = owner_->Bitmap();
        // There is no bitmap before the first RenderProfile, and closeEvent takes back its
        // readiness, so a repaint at either time draws nothing.
        if (!bitmap || !bitmap->Ready() || bitmap->Bits() != 8 || !bitmap->Pixels()) return;
        QPainter painter(this);
        painter.drawImage(rect(), BitmapToImage(*bitmap));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        owner_->OnMouseMove(event->position().toPoint().x());
        QWidget::mouseMoveEvent(event);
    }
    void enterEvent(QEnterEvent* event) override {
        owner_->OnHover(true);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        owner_->OnHover(false);
        QWidget::leaveEvent(event);
    }

private:
    OZO_LProf* owner_;
};

void Tell(const QString& text, QWidget* owner) {
    OZO_Question q;
    q.text = text.toStdString();
    q.flags = OZO_Question::kOk;
    q.owner = owner;
    Ask(q);
}

}  // namespace

OZO_LProf::OZO_LProf(int count_, int typeCode_, QWidget* viewer)
    : QMainWindow(viewer, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      count(count_), typeCode(typeCode_), viewer_(viewer) {
    setObjectName(QString::number(kMenu));
    // Qt deletes the window after an accepted close, so it must be created with new, and plain
    // pointers to it dangle from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window indexes the three lists by count, so they must not become shorter than it later.
    values.resize(size_t(std::max(count, 0)));
    xs.resize(values.size());
    ys.resize(values.size());
    QMenuBar* bar = menuBar();
    QAction* copy = bar->addAction(QStringLiteral(" &Copy"));
    copy->setObjectName(QString::number(kCopy));
    connect(copy, &QAction::triggered, this, [this] { OnCopy(); });
    QAction* adjust = bar->addAction(QStringLiteral("Adjust line"));
    adjust->setObjectName(QString::number(kAdjustLine));
    connect(adjust, &QAction::triggered, this, [this] { OnAdjustLine(); });

    plot_ = new ProfilePlot(this);
    // Fewer than 512 points are stretched over 512 pixels; from 512 on a point has one pixel,
    // which PointAt relies on.
    plot_->setFixedSize(std::max(512, count), kPlotHeight);
    setCentralWidget(plot_);
    QStatusBar* status = statusBar();
    status->setObjectName(QString::number(kStatusBar));
    status->setMinimumHeight(20);
    status->setSizeGripEnabled(false);
    // Parts ending at 64, 128, 384 and 512.
    const int widths[4] = {64, 64, 256, 128};
    for (int i = 0; i < 4; ++i) {
        parts_[i] = new QLabel(status);
        parts_[i]->setFixedWidth(widths[i]);
        status->addWidget(parts_[i]);
    }
    // The frame keeps the plot's size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (viewer_) {
        // OnHover reports changes only, so the starting state, outside, is announced here.
        ozo::SendMessage(viewer_, ozo::UM_PROFILE_HOVER, 0, 0);
        mouseInside_ = false;
    }
}

OZO_LProf::~OZO_LProf() = default;

void OZO_LProf::RenderProfile() {
    // The new bitmap replaces the old one once it is complete, so a throw leaves the last plot in
    // place.
    bitmap_ = RenderProfileBitmap(values, typeCode, &scale);
    plot_->update();
}

int OZO_LProf::PointAt(int x) const {
    // 0.001953125 is 1 / 512, for the stretched width. With 100 points, x = 256 gives point 50 and
    // x = 511 gives point 99.
    const double perPixel = count > 511 ? 1.0 : double(count) * 0.001953125;
    const int k = int(std::trunc(double(std::max(x, 0)) * perPixel));
    return std::clamp(k, 0, std::max(count - 1, 0));
}

QString OZO_LProf::StatusText(int part) const { return part >= 0 && part < 4 ? parts_[part]->text() : QString(); }

void OZO_LProf::OnMouseMove(int x) {
    if (count <= 0) return;
    const int k = PointAt(x);
    const PixelValue& v = values[size_t(k)];
    QString value;
    if (typeCode == IMG_RGB24) {
        int rgb[3];
        RgbOf(v, rgb);
        value = QString::asprintf("r=%d; g=%d; b=%d", rgb[0], rgb[1], rgb[2]);
    } else if (typeCode == IMG_COMPLEX || typeCode == IMG_SPECTRUM) {
        value = QString::asprintf(" Re=%g, Im=%g", v.d1, ImaginaryPart(v));
    } else if (typeCode == IMG_GREY16) {
        value = QString::asprintf(" i=%d", int(v.d1));
    } else if (typeCode == IMG_UINT32) {
        // %g keeps six digits and would show 1234567 as 1.23457e+06, so integers are cast back and
        // printed in full.
        value = QString::asprintf(" i=%u", unsigned(v.d1));
    } else {
        value = QString::asprintf(" i=%g", v.d1);
    }
    parts_[2]->setText(value);
    const double m = metresPerPixel;
    const uint32_t px = xs[size_t(k)], py = ys[size_t(k)];
    // A pixel size of 0 means that none is known, and the read-out stays in pixels.
    if (m != 0) {
        parts_[0]->setText(QString::asprintf(" x=%g m", double(px) * m));
        parts_[1]->setText(QString::asprintf(" y=%g m", double(py) * m));
    } else {
        parts_[0]->setText(QString::asprintf(" x=%d", int(px)));
        parts_[1]->setText(QString::asprintf(" y=%d", int(py)));
    }
    // Converted before subtracting, because the unsigned coordinates would wrap where the end is
    // smaller than the start. From (0, 0) to (3, 4) the length is 5.
    const double dx = double(xs[size_t(count - 1)]) - double(xs[0]), dy = double(ys[size_t(count - 1)]) - double(ys[0]);
    const double length = std::sqrt(dx * dx + dy * dy);
    parts_[3]->setText(m != 0 ? QString::asprintf("length=%g m", length * m) : QString::asprintf("length=%g pix", length));
    if (viewer_) ozo::SendMessage(viewer_, ozo::UM_PROFILE_POSITION, px, int64_t(py));
}

void OZO_LProf::OnHover(bool inside) {
    if (inside == mouseInside_) return;
    mouseInside_ = inside;
    if (viewer_) ozo::SendMessage(viewer_, ozo::UM_PROFILE_HOVER, inside ? 1 : 0, 0);
}

void OZO_LProf::OnAdjustLine() {
    if (count < 1) return;
    OZO_LAdustDlg dialog(this);
    dialog.startX = dialog.openedStartX = int(xs[0]);
    dialog.startY = dialog.openedStartY = int(ys[0]);
    dialog.endX = dialog.openedEndX = int(xs[size_t(count - 1)]);
    dialog.endY = dialog.openedEndY = int(ys[size_t(count - 1)]);
    dialog.offset = QPoint(100, 100);
    // Called before the dialog runs, because runAdjustDialog may answer without showing it.
    // showEvent then finds the values set and does not fill them in again.
    dialog.OnInitDialog();
    const int result = runAdjustDialog ? runAdjustDialog(dialog) : RunModalDialog(dialog);
    if (result != QDialog::Accepted) return;
    // An end equal to the start was already turned back into the opened values, so it counts as
    // unchanged and sends nothing.
    const bool changed = dialog.startX != int(xs[0]) || dialog.startY != int(ys[0]) ||
                         dialog.endX != int(xs[size_t(count - 1)]) || dialog.endY != int(ys[size_t(count - 1)]);
    if (!changed || !viewer_) return;
    // The cast through int64_t keeps the sign of a negative coordinate in the unsigned parameter;
    // the receiver must read it back as signed.
    ozo::SendMessage(viewer_, ozo::UM_LINE_START, uint64_t(int64_t(dialog.startX)), dialog.startY);
    ozo::PostMessage(viewer_, ozo::UM_LINE_END, uint64_t(int64_t(dialog.endX)), dialog.endY);
}

void OZO_LProf::OnCopy() {
    ViewerClipboard* own = clipboard ? clipboard() : nullptr;
    ViewerClipboard& board = own ? *own : SystemClipboard();
    // Once the board is open, each way out below has to close it.
    if (!OpenForCopy(board, [this](const QString& text) { Tell(text, this); })) return;
    if (!bitmap_ || !bitmap_->Block() || !board.SetBitmap(BitmapFileBytes(*bitmap_), BitmapToImage(*bitmap_))) {
        Tell(QStringLiteral("Unable to set bitmap  on Clipboard"), this);
        board.Close();
        return;
    }
    if (!board.SetText(QString::fromStdString(ProfileCopyText(values, xs, ys))))
        Tell(QStringLiteral("Unable to set text on Clipboard"), this);
    board.Close();
}

void OZO_LProf::closeEvent(QCloseEvent* event) {
    if (bitmap_) bitmap_->SetReady(false);
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    // Set before the message goes out, so a viewer asking Destroyed() while handling it gets true;
    // the object still exists then.
    destroyed_ = true;
    if (viewer_) ozo::SendMessage(viewer_, ozo::UM_PROFILE_CLOSED, 0, 0);
}

// ---- the line dialog ------------------------------------------------------------------------------

OZO_LAdustDlg::OZO_LAdustDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kAdjustDialog));
    setWindowTitle(QStringLiteral("Adjust line position"));
    auto* grid = new QGridLayout(this);
    const int ids[4] = {kStartX, kStartY, kEndX, kEndY};
    const char* texts[4] = {"Start X:", "Start Y:", "End X:", "End Y:"};
    for (int i = 0; i < 4; ++i) {
        // Two fields share a grid row: index 2, End X, has its label at row 1, column 0 and its
        // edit in column 1.
        grid->addWidget(new QLabel(QString::fromLatin1(texts[i]), this), i / 2, (i % 2) * 2);
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(QString::number(ids[i]));
        grid->addWidget(edits_[i], i / 2, (i % 2) * 2 + 1);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    grid->addWidget(ok, 2, 1);
    grid->addWidget(cancel, 2, 3);
    // accept is virtual, so the button runs the override with its checks.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The ids must stay in the constructor's order, as the index links an id to its edit. An unknown
// id gives null.
QLineEdit* OZO_LAdustDlg::Edit(int id) const {
    const int ids[4] = {kStartX, kStartY, kEndX, kEndY};
    for (int i = 0; i < 4; ++i)
        if (ids[i] == id) return edits_[i];
    return nullptr;
}

void OZO_LAdustDlg::OnInitDialog() {
    initialised_ = true;
    const int v[4] = {startX, startY, endX, endY};
    for (int i = 0; i < 4; ++i) edits_[i]->setText(QString::number(v[i]));
    // What is typed at once replaces the start's x, as in every dialog that asks for a value.
    edits_[0]->setFocus();
    edits_[0]->selectAll();
    // A parent window at (300, 200) with the offset (100, 100) puts the dialog at (400, 300);
    // without a parent its position is left alone.
    QWidget* top = parentWidget() ? parentWidget()->window() : nullptr;
    if (top) move(top->geometry().topLeft() + offset);
}

void OZO_LAdustDlg::showEvent(QShowEvent* event) {
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

bool OZO_LAdustDlg::DoDataExchange() {
    // Parsed into locals, so a bad field leaves the members as they were. toInt also refuses empty
    // text and numbers beyond int; the first bad field ends the pass and gets the focus.
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = edits_[i]->text().trimmed().toInt(&ok);
        if (!ok) {
            Tell(QStringLiteral("Please enter an integer."), this);
            edits_[i]->setFocus();
            edits_[i]->selectAll();
            return false;
        }
    }
    if (v[0] == v[2] && v[1] == v[3]) {
        startX = openedStartX, startY = openedStartY, endX = openedEndX, endY = openedEndY;
        return true;
    }
    startX = v[0], startY = v[1], endX = v[2], endY = v[3];
    return true;
}

void OZO_LAdustDlg::accept() {
    // A refused entry keeps the dialog open, because QDialog::accept is what ends it.
    if (DoDataExchange()) QDialog::accept();
}
