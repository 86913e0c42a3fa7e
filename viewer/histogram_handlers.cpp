// The viewer window's side of the histogram and 2-D histogram windows: opening them and the
// overlays that highlight the pixels of a level, a range of levels or a cell.
#include <QGuiApplication>
#include <QTimer>
#include <cfloat>
#include <cmath>

#include "engine/core/status_codes.h"
#include "engine/image.h"
#include "platform/events/question_hook.h"
#include "platform/events/window_messages.h"
#include "viewer/histogram_2d_window.h"
#include "viewer/histogram_window.h"
#include "viewer/image_view.h"
#include "viewer/overlay_marks.h"

using namespace OZOengine;
using namespace OZOengine::status_codes;

namespace {

uint8_t Blue(uint32_t c) { return uint8_t(c); }
uint8_t Green(uint32_t c) { return uint8_t(c >> 8); }
uint8_t Red(uint32_t c) { return uint8_t(c >> 16); }
// Nothing is clamped, so the three arguments must lie in 0..255 or their bits spill into a
// neighbouring channel. Rgb(1, 2, 3) gives 0x010203.
uint32_t Rgb(int r, int g, int b) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

bool Complex(const OZO_Image* image) { return image && (image->TypeCode() == IMG_COMPLEX || image->TypeCode() == IMG_SPECTRUM); }

}  // namespace

bool OZO_ImgView::OnHistogramMessage(uint32_t message, uint64_t wParam, intptr_t& result) {
    result = 0;
    switch (message) {
        case ozo::UM_HISTOGRAM_LEVEL: OnHistogramLevel(wParam); return true;
        case ozo::UM_HISTOGRAM_CLOSED: OnHistogramClosed(); return true;
        case ozo::UM_HISTOGRAM_HOVER: OnHistogramHover(wParam != 0); return true;
        case ozo::UM_HISTOGRAM_VIEW_MODE: OnHistogramViewMode(); return true;
        case ozo::UM_2DHIST_CELL: On2DHistCell(); return true;
        case ozo::UM_OVERLAY_CLEAR: OnOverlayClear(); return true;
        case ozo::UM_2DHISTOGRAM_CLOSED: On2DHistogramClosed(); return true;
        default: return false;
    }
}

// ---- histogram window ----------------------------------------------------------------------------

void OZO_ImgView::OnHistogram() {
    if (!image_) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (histogramWindow && !histogramWindow->destroyed) histogramWindow->close();
    histogramWindow = nullptr;
    // OnHistogramLevel swallows the first level message after this and clears the flag.
    skipLevelMessage = true;
    OZO_Image* source = componentShown_ && componentImage_ ? componentImage_.get() : image_;
    if (!componentShown_ && Complex(image_)) componentBitmap_.reset();
    source->GetHistogramSize();
    const QString name = componentShown_ ? QString::fromStdString(componentName_) : QString();
    auto* window = new OZO_Profl(this, "Histogram " + caption + " " + name);
    window->clipboard = clipboard;
    source->BuildLuminanceHistogram();
    if (const HistogramRef h = source->GetHistogram()) window->plot.Take(*h);
    // The zero level reads as the Info box reads a zero lowest or highest value: -0 where it says -0.
    if (source->format.floating)
        for (const PixelValue& end : {source->GetMinValue(), source->GetMaxValue()})
            if (const double v = ScalarOf(end); v == 0.0) {
                // -0.0 and 0.0 compare equal, so signbit has to tell them apart. The lowest value
                // is tried first, hence a minimum of -0 decides the sign even when the maximum is
                // +0.
                window->plot.SignZero(std::signbit(v));
                break;
            }
    // The levels must be in the plot by now, and the bin limits copied below come from the range
    // chosen here.
    window->SelectFullRange();
    histogramWindow = window;
    histogramOpen = true;
    histogramBins.clear();
    if (window->plot.binned)
        for (const HistogramPlot::Bin& b : window->plot.bins) histogramBins.push_back({b.lowest, b.highest});
    if (componentShown_)
        RebuildDisplayMapping();
    else if (Complex(image_))
        RebuildComplexDisplay();
    window->RenderBars();
    analysisWindows.Add(window);
    PlaceBesidePicture(*window);
    window->show();
    window->activateWindow();
    // The overlay's base: a copy of what is shown.
    levelOverlay.reset();
    const OZO_BMP* base = componentShown_ && componentBitmap_ ? componentBitmap_.get() : bitmap_.get();
    if (base) levelOverlay = std::make_unique<OZO_BMP>(*base);
    eraseBackground_ = true;
    levelOverlayOn = true;
    QGuiApplication::restoreOverrideCursor();
    UpdateMenus();
}

// Records the request and leaves the drawing to BuildPendingOverlay. A burst of mouse moves thus
// costs one build: later messages overwrite pendingLevelCommand while overlayScheduled keeps a
// second timer from starting.
void OZO_ImgView::OnHistogramLevel(uint64_t thresholdCommand) {
    cellOverlayOn = false;
    if (!histogramWindow) return;
    if (skipLevelMessage) {
        skipLevelMessage = false;
        return;
    }
    if (!levelOverlay) return;
    pendingLevelCommand = thresholdCommand;
    levelPending = true;
    // A level request displaces a waiting cell request, as On2DHistCell does the other way round,
    // so one build has one overlay to draw.
    cellPending = false;
    if (!overlayScheduled) {
        overlayScheduled = true;
        // A zero timeout runs the lambda once control is back in the event loop. With this as the
        // context object, Qt drops the call if the view is destroyed first.
        QTimer::singleShot(0, this, [this] { BuildPendingOverlay(); });
    }
}

// Builds the overlay for the latest request. It reads the hovered bar or cell from the window now,
// not as it was when the message came; the threshold command alone is carried over from the
// message.
void OZO_ImgView::BuildPendingOverlay() {
    // Cleared before the early returns, or a build that gives up would block later ones from being
    // scheduled.
    overlayScheduled = false;
    if (cellPending) {
        cellPending = false;
        const OZO_2DHistoWnd* w = histogram2dWindow.data();
        if (!w || !image_ || !cellOverlay || !cellOverlay->Pixels()) return;
        const int a = w->cellFirst, b = w->cellSecond;
        // The missing channel gets the midpoint of the two values. For panel 0 with a = 200 and b
        // = 100, m is 150, the cell's colour is (200, 100, 150) and the highlight (55, 155, 105).
        const int m = (a + b) / 2;
        overlayGrey = uint8_t(m);
        // The complement of the cell's colour, its missing channel taken as m.
        const uint32_t cell = w->cellPanel == 0 ? Rgb(a, b, m) : w->cellPanel == 1 ? Rgb(m, a, b) : Rgb(b, m, a);
        const uint32_t highlight = cell ^ 0xFFFFFFu;
        // Two palette entries in blue, green, red, 0 order. Entry 0 is white when m is above 128
        // and black otherwise; entry 1 is the highlight.
        const uint8_t table[8] = {uint8_t(m > 128 ? 255 : 0), uint8_t(m > 128 ? 255 : 0), uint8_t(m > 128 ? 255 : 0), 0,
                                  Blue(highlight), Green(highlight), Red(highlight), 0};
        cellOverlay->SetPalette(table, 2);
        const int64_t n = image_->PixelCount();
        const uint8_t* red = image_->store ? image_->store->Pin() : nullptr;
        if (!red) return;
        // The store holds three planes of n bytes, red, green and blue, one after the other.
        const uint8_t* planes[3] = {red, red + n, red + 2 * n};
        // Indexed by cellPanel. The order within a pair has to match cellFirst and cellSecond, so
        // blue comes first in panel 2.
        static const int kPlanes[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        const int* p = kPlanes[w->cellPanel];
        const int status = MarkCellPixels(*cellOverlay, planes[p[0]], planes[p[1]], image_->width, image_->height, a, b);
        // Unpinned before the status is looked at, so a failed marking releases the store as well.
        image_->store->Unpin();
        if (status != 0) return;
        cellOverlay->SetReady(true);
        cellOverlayOn = true;
        viewport()->update();
        return;
    }
    if (!levelPending) return;
    levelPending = false;
    const OZO_Profl* w = histogramWindow.data();
    if (!w || !levelOverlay || w->plot.levels.empty() || !image_) return;
    const uint64_t command = pendingLevelCommand;
    const double lowest = w->plot.FiniteLowest(), highest = w->plot.FiniteHighest();
    const bool binned = w->plot.binned;
    double low, high;
    bool single = false;
    // A bin is a range even at the selected level. With limits 4 to 8 in a histogram of 0 to 100,
    // at covers 4..8, below 0..8 and above 4..100.
    if (binned) {
        low = command == OZO_Profl::kThresholdBelow ? lowest : w->binLowest;
        high = command == OZO_Profl::kThresholdAbove ? highest : w->binHighest;
    } else {
        single = command != OZO_Profl::kThresholdBelow && command != OZO_Profl::kThresholdAbove;
        low = command == OZO_Profl::kThresholdBelow ? lowest : w->level;
        high = command == OZO_Profl::kThresholdAbove ? highest : w->level;
    }
    const bool greyPath = (componentShown_ || image_->format.bpp == 128) && componentBitmap_;
    auto colourOf = [&](double v) -> uint32_t {
        if (greyPath) {
            const int64_t top = int64_t(levelMap.levels) - 1;
            // The largest float and double magnitudes, of either sign, take the top grey and
            // bypass LevelOf. With 256 levels that is 255.
            const bool largest = v == DBL_MAX || v == -DBL_MAX || v == double(FLT_MAX) || v == -double(FLT_MAX);
            const int g = int(uint8_t(largest ? top : LevelOf(levelMap, v)));
            return Rgb(g, g, g);
        }
        uint32_t c = 0;
        if (palettizer) LevelColour(*palettizer, v, image_->TypeCode(), c, magnitudes);
        return c;
    };
    const OZO_BMP* reference = greyPath ? componentBitmap_.get() : bitmap_.get();
    if (!reference) return;
    const uint32_t lowColour = colourOf(low), highColour = single ? lowColour : colourOf(high);
    uint32_t grey;
    bool usable = true;
    if (single) {
        grey = (Red(lowColour) + Green(lowColour) + Blue(lowColour)) / 3u;
    } else {
        // Averages the two ends channel by channel, then the channels. Low (10, 20, 30) and high
        // (30, 40, 50) give 20, 30, 40 and a grey of 30.
        grey = ((Red(lowColour) + Red(highColour)) / 2u + (Green(lowColour) + Green(highColour)) / 2u +
                (Blue(lowColour) + Blue(highColour)) / 2u) / 3u;
        // A colour range needs ends that ascend in all three channels. A palette may fall in one
        // of them while the level rises, and then the code below marks one colour instead.
        usable = Red(highColour) >= Red(lowColour) && Green(highColour) >= Green(lowColour) &&
                 Blue(highColour) >= Blue(lowColour);
    }
    overlayGrey = uint8_t(grey);
    // Levels finer than the display's colours (and a binary image's empty levels, which share the
    // colours of 0 and 1) are told apart by the values themselves; an 8-bit or RGB picture shows
    // each level of its histogram in a colour of its own.
    const int type = image_->TypeCode();
    int status;
    if (componentShown_ || (type != IMG_GREY8 && type != IMG_RGB24)) {
        const int mode = command == OZO_Profl::kThresholdBelow ? 1 : command == OZO_Profl::kThresholdAbove ? 2 : 0;
        const uint32_t mean = Rgb((Red(lowColour) + Red(highColour)) / 2, (Green(lowColour) + Green(highColour)) / 2,
                                  (Blue(lowColour) + Blue(highColour)) / 2);
        status = MarkByValues(*reference, mode, MarkColourFor(single ? lowColour : mean));
        // With the overlay dropped, OnHistogramLevel returns early until another is made, so the
        // message is not repeated at each mouse move.
        if (status != 0) {
            if (componentShown_ || Complex(image_)) componentBitmap_.reset();
            levelOverlay.reset();
            Message("Cannot create overlay bitmap!");
            return;
        }
        levelOverlay->SetReady(true);
        viewport()->update();
        return;
    }
    if (levelOverlay->BlockSize() != reference->BlockSize()) {
        levelOverlay->SetReady(false);
        Message("Internal bitmap copy failed!");
        return;
    }
    const bool rgb = image_->format.bpp == 24 && !componentShown_;
    const bool range = !single && (binned || command == OZO_Profl::kThresholdBelow || command == OZO_Profl::kThresholdAbove);
    if (range && usable) {
        status = CopyAndMarkColourRange(*levelOverlay, *reference, lowColour, highColour, rgb);
    } else {
        const uint32_t colour = single ? lowColour : greyPath ? Rgb(int(grey), int(grey), int(grey)) : highColour;
        status = CopyAndMarkColour(*levelOverlay, *reference, colour, rgb);
    }
    if (status != 0) {
        if (componentShown_ || Complex(image_)) componentBitmap_.reset();
        levelOverlay->SetReady(false);
        Message("Cannot create overlay bitmap!");
        return;
    }
    levelOverlay->SetReady(true);
    viewport()->update();
}

// Marks by pixel value instead of display colour. mode is 0 for the bar itself, 1 for it and what
// lies below, 2 for it and what lies above; a status other than 0 means failure.
int OZO_ImgView::MarkByValues(const OZO_BMP& reference, int mode, uint32_t mark) {
    const OZO_Profl* w = histogramWindow.data();
    OZO_Image* source = componentShown_ && componentImage_ ? componentImage_.get() : image_;
    if (!w || !source || !source->store) return ST_BITMAP_NOT_INITIALISED;
    uint64_t from = 0, to = 0;
    w->plot.EntriesOf(w->hoveredBar, mode, from, to);
    // An empty bin holds no level: a range that no value satisfies.
    double low = 1, high = 0;
    if (from < to) {
        // The entry range is half open, so its highest level sits at to - 1. As the levels ascend,
        // these two ends bound the range.
        low = w->plot.levels[from];
        high = w->plot.levels[to - 1];
    }
    ValuePlane values;
    // The kind tells the marking how to read the raw samples. Binary images are read a byte a
    // pixel like 8-bit grey, and a type not listed, RGB included, is refused.
    switch (source->TypeCode()) {
        case IMG_BINARY:
        case IMG_GREY8: values.kind = ValuePlane::kBytes; break;
        case IMG_GREY16: values.kind = ValuePlane::kWords; break;
        case IMG_UINT32: values.kind = ValuePlane::kUInts; break;
        case IMG_FLOAT: values.kind = ValuePlane::kFloats; break;
        case IMG_DOUBLE: values.kind = ValuePlane::kDoubles; break;
        case IMG_COMPLEX:
        case IMG_SPECTRUM: values.kind = ValuePlane::kComplexPairs; break;
        default: return ST_NOT_FOR_TYPE;
    }
    values.width = source->width;
    values.height = source->height;
    // An overlay that already fits is reused from one mouse move to the next. One of another depth
    // or size is replaced, since the mark is a 24-bit colour.
    if (!levelOverlay || levelOverlay->Bits() != 24 || levelOverlay->Width() != reference.Width() ||
        levelOverlay->Height() != reference.Height()) {
        try {
            levelOverlay = std::make_unique<OZO_BMP>(reference.Width(), reference.Height(), 24, false, 0);
        } catch (const std::bad_alloc&) {
            return ST_NO_MEMORY;
        }
    }
    levelOverlay->SetReady(false);
    values.data = source->store->Pin();
    const int status = CopyAndMarkValues(*levelOverlay, reference, values, low, high, mark);
    source->store->Unpin();
    return status;
}

// Releases both overlays. A build still queued finds nothing to draw, as levelPending is false and
// cellOverlay is gone.
void OZO_ImgView::OnHistogramClosed() {
    levelOverlayOn = false;
    levelOverlay.reset();
    cellOverlay.reset();
    cellOverlayOn = false;
    levelPending = false;
    histogramWindow = nullptr;
    histogramOpen = false;
    histogramBins.clear();
    UpdateMenus();
    viewport()->update();
}

// The bins changed in the window, so the copy held here is refreshed before the display is
// rebuilt. The old marking belongs to a bar that may no longer exist, so the overlay stays hidden
// until the next level message is drawn.
void OZO_ImgView::OnHistogramViewMode() {
    const OZO_Profl* w = histogramWindow.data();
    if (w) {
        histogramBins.clear();
        if (w->plot.binned)
            for (const HistogramPlot::Bin& b : w->plot.bins) histogramBins.push_back({b.lowest, b.highest});
        const bool rebuilt = componentShown_ ? RebuildDisplayMapping() == 0 : Complex(image_) && RebuildComplexDisplay() == 0;
        if (rebuilt && levelOverlay && componentBitmap_) levelOverlay->CopyBits(*componentBitmap_);
    }
    if (levelOverlay) levelOverlay->SetReady(false);
    viewport()->update();
}

void OZO_ImgView::OnHistogramHover(bool inside) {
    if (inside) {
        levelOverlayOn = true;
        cellOverlayOn = false;
    } else {
        levelOverlayOn = cellOverlayOn = false;
        eraseBackground_ = true;
        viewport()->update();
    }
    UpdateMenus();
}

// ---- 2-D histogram window ------------------------------------------------------------------------

void OZO_ImgView::On2DHistogram() {
    if (!image_ || image_->format.bpp != 24) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (histogram2dWindow && !histogram2dWindow->destroyed) histogram2dWindow->close();
    histogram2dWindow = nullptr;
    auto* window = new OZO_2DHistoWnd(this, "2DHistogram " + caption);
    window->clipboard = clipboard;
    window->Fill(*image_);
    // The layout reads the tables that Fill made, and the canvas is rendered from the layout, so
    // the three calls keep this order.
    window->LayOutRgbCounts();
    window->RenderCanvas();
    histogram2dWindow = window;
    analysisWindows.Add(window);
    PlaceBesidePicture(*window);
    window->show();
    window->activateWindow();
    // One byte a pixel and two palette entries suffice, since BuildPendingOverlay recolours the
    // highlight through the palette. If memory runs out the window still opens, and the build
    // returns for want of an overlay.
    if (!cellOverlay) {
        try {
            cellOverlay = std::make_unique<OZO_BMP>(image_->width, image_->height, 8, true, 2);
        } catch (const std::bad_alloc&) {
            cellOverlay.reset();
        }
    }
    cellOverlayOn = true;
    eraseBackground_ = true;
    QGuiApplication::restoreOverrideCursor();
    UpdateMenus();
}

void OZO_ImgView::On2DHistCell() {
    cellOverlayOn = false;
    if (cellOverlay) cellOverlay->SetReady(false);
    cellPending = true;
    levelPending = false;
    if (!overlayScheduled) {
        overlayScheduled = true;
        QTimer::singleShot(0, this, [this] { BuildPendingOverlay(); });
    }
}

void OZO_ImgView::OnOverlayClear() {
    cellOverlayOn = false;
    // A queued build would otherwise bring the highlight back after it was cleared.
    cellPending = false;
    if (cellOverlay) cellOverlay->SetReady(false);
    eraseBackground_ = true;
    viewport()->update();
}

// Frees both overlays. On2DHistogram makes a new cell overlay when it finds none.
void OZO_ImgView::On2DHistogramClosed() {
    cellOverlayOn = false;
    cellPending = false;
    levelOverlay.reset();
    levelOverlayOn = false;
    cellOverlay.reset();
    histogram2dWindow = nullptr;
    UpdateMenus();
    viewport()->update();
}
