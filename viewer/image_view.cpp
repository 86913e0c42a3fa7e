/*
 * Shows an image's display bitmap in a scrolling, zooming window with its own menu bar, and
 * handles its commands, painting, copying and printing. Menu clicks reach OnCommand, which checks
 * the item's state, runs the handler and refreshes the menus; that state comes from one snapshot
 * made by State. Painting stretches the shown bitmap, merges an overlay into it and then draws the
 * measuring line on top. Zooming changes the displayed size first and then lets the window grow to
 * it. Messages from other windows arrive through customEvent, and closing is reported to the
 * workbench once.
 */
#include "viewer/image_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QStatusBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/image.h"
#include "platform/qt/question_dialogs.h"
#include "platform/qt/screen_place.h"
#include "platform/qt/viewer_channel.h"
#include "platform/events/window_messages.h"
#include "viewer/bitmap_file.h"
#include "viewer/info_dialogs.h"
#include "viewer/smooth_zoom.h"

using namespace OZOengine;
using namespace viewer_ids;

// Picks a colour that stands out from c: white for a dark c (mean below 50), else the inverse,
// pushed further away when the two are too close. For grey 128 the inverse is 127; 13 steps of -8
// bring it to 23, which is 105 away.
QColor MarkerColourFor(QColor c) {
    auto brightness = [](QColor q) { return (q.red() + q.green() + q.blue()) / 3; };
    const int b = brightness(c);
    if (b < 50) return QColor(255, 255, 255);
    QColor m = QColor::fromRgb(c.rgb() ^ 0xFFFFFFu);
    // Towards the far end of the scale until the means are 100 apart.
    const int step = b >= 128 ? -8 : 8;
    // The goal is reached well inside 64 steps: 32 steps of 8 take a channel across the whole
    // scale, and black or white at its end is at least 128 from b.
    for (int k = 0; k < 64 && std::abs(brightness(m) - b) < 100; ++k)
        m = QColor(std::clamp(m.red() + step, 0, 255), std::clamp(m.green() + step, 0, 255),
                   std::clamp(m.blue() + step, 0, 255));
    return m;
}

// ---- OZO_ImgFullSizeView -------------------------------------------------------------------------

OZO_ImgFullSizeView::OZO_ImgFullSizeView(OZO_BMP* bitmap, OZO_Image* image, QWidget* parent)
    : OZO_ImgFSV(bitmap, nullptr, parent), image_(image) {
    // A missing image counts as mean 0, and a missing bitmap as 0 pixels.
    const int64_t mean = image_ ? int64_t(std::trunc(ScalarOf(image_->GetMean()))) : 0;
    const int64_t pixels = bitmap_ ? int64_t(bitmap_->Width()) * bitmap_->Height() : 0;
    contrastPen_ = image_window::ContrastPen(mean, pixels);
    if (statusBar_) statusBar_->setProperty("controlId", kStatusBar);
}

OZO_ImgFullSizeView::~OZO_ImgFullSizeView() = default;

void OZO_ImgFullSizeView::SetSizes() {
    // The picture is drawn below the status bar, so its last rows lie the bar's height further down
    // whatever the client's height: without it, a picture nearly as high as the client, or one that
    // also needs a horizontal bar, would keep its last rows out of reach.
    SetScrollSizes(QSize(displayedWidth_, displayedHeight_ + StatusBarHeight()), ClientSize());
}

// A component is drawn only when its flag is set and its bitmap has pixels; otherwise the display
// bitmap stands in, so callers need to test just the final pointer for null.
const OZO_BMP* OZO_ImgFullSizeView::ShownBitmap() const {
    if (componentShown_ && componentBitmap_ && componentBitmap_->Pixels()) return componentBitmap_.get();
    return DisplayedBitmap();
}

// Stretches only the part of rect that the painter needs. The part is relative to rect, hence the
// added top-left, while the scaling still goes by the full rect.size(). Returns 0 when drawn or
// when there is nothing to draw, -1 when the painter is no longer active.
int OZO_ImgFullSizeView::DrawImage(QPainter& painter, const QRect& rect) {
    const OZO_BMP* shown = ShownBitmap();
    if (!shown || rect.isEmpty()) return 0;
    const QRect part = image_window::PaintedPart(painter, rect);
    if (part.isEmpty()) return 0;
    painter.drawImage(rect.topLeft() + part.topLeft(), image_window::StretchBitmapPart(*shown, rect.size(), part));
    return painter.isActive() ? 0 : -1;
}

QString OZO_ImgFullSizeView::FormatBitmapProbe(QPoint point, float scale) {
    if (componentShown_ && componentImage_ && bitmap_ && bitmap_->Bits() == 8 && bitmap_->Width() > 0 &&
        bitmap_->Height() > 0) {
        // The scale multiplies the point, and the clamp keeps the result on the bitmap: x = 250 at
        // scale 0.5 gives 125, which becomes 99 when the bitmap is 100 wide.
        const int c = std::clamp(int(float(point.x()) * scale), 0, bitmap_->Width() - 1);
        const int r = std::clamp(int(float(point.y()) * scale), 0, bitmap_->Height() - 1);
        return QString::asprintf("x=%d, y=%d, ", c, r) + QString::fromStdString(componentImage_->GetPixelText(c, r));
    }
    // The display bitmap at the image point, whatever buffer is drawn.
    return OZO_ImgFSV::FormatBitmapProbe(point, scale);
}

QString OZO_ImgFullSizeView::OwnSizeReadout(int x, int y) {
    // The component's image, while one is shown, supplies the value, so the read-out matches the
    // component and not the source image. With no image the coordinates still appear.
    const OZO_Image* image = componentShown_ && componentImage_ ? componentImage_.get() : image_;
    const std::string pixel = image ? image->GetPixelText(x, y) : std::string();
    return QString::asprintf(" x=%d; y=%d; ", x, y) + QString::fromStdString(pixel) + FormatBlobText(QPoint(x, y));
}

// ---- OZO_ImgView ----------------------------------------------------------------------------------

OZO_ImgView::OZO_ImgView(std::unique_ptr<OZO_BMP> bitmap, OZO_Image* image, QWidget* parent)
    : OZO_ImgFullSizeView(bitmap.release(), image, parent) {
    // Relies on the base constructor having set contrastPen_ already.
    markerColour = MarkerColourFor(contrastPen_.color());
    // The read-out shows the measures of the object under the mouse.
    if (image_ && image_->format.bpp == 1) image_->MeasureObjects();
    BuildMenus();
}

OZO_ImgView::~OZO_ImgView() {
    // Their close handlers still reach this window's members.
    analysisWindows.CloseAll();
}

// Builds the menus from data tables: an entry without sub-items becomes a plain action on the bar,
// one with sub-items a popup that refreshes the states each time it opens. Every action lands in
// actions_ under its id, which is how Action and UpdateMenus find it.
void OZO_ImgView::BuildMenus() {
    menuBar_ = new QMenuBar(this);
    auto addItem = [this](QMenu* menu, const MenuItemData& item) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setCheckable(true);
        action->setChecked(item.checked);
        action->setEnabled(!item.grayed);
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        actions_[id] = action;
    };
    std::vector<MenuItemData> top = ViewerMenu();
    const MenuItemData extra = ExtraPopup(image_ ? image_->format.bpp : 0);
    // An empty text means there is no extra popup for this pixel depth. It goes last so that the
    // positions of the others, which are the keys of popups_, stay as they are.
    if (extra.text[0]) top.push_back(extra);
    for (size_t p = 0; p < top.size(); ++p) {
        const MenuItemData& item = top[p];
        if (item.items.empty()) {
            QAction* action = menuBar_->addAction(QString::fromUtf8(item.text));
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            actions_[id] = action;
            continue;
        }
        QMenu* menu = menuBar_->addMenu(QString::fromUtf8(item.text));
        popups_[int(p)] = menu;
        for (const MenuItemData& sub : item.items) addItem(menu, sub);
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenus(); });
    }
    // The zoom and image commands are no check items.
    for (int id : {kPrint, kInfo, kHistogram, kHistogram2D, kZoomIn, kZoomOut, kZoomSmooth, kZoomOriginal, kGrainSize})
        if (QAction* a = Action(id)) a->setCheckable(false);
    const int bits = image_ ? image_->format.bpp : 0;
    // The state at creation; UpdateMenus sets it anew from CommandStateOf.
    if (bits == 1 || bits == 24 || bits == 128) popups_[kPalettePosition]->menuAction()->setEnabled(false);
    PlaceMenuBar();
    // Equal ends mean that there is no line, which is what OnPaint and mouseMoveEvent test for.
    lineEnd = lineStart;
}

// Takes the height from the menu bar's current size hint, so it has to run again whenever the
// style or width changes. The status bar is moved last, after the new height has been handed on.
void OZO_ImgView::PlaceMenuBar() {
    const int menuHeight = menuBar_->sizeHint().height();
    SetMenuBarHeight(menuHeight);
    menuBar_->setGeometry(QRect(0, 0, std::max(1, width()), menuHeight));
    if (statusBar_) statusBar_->move(ClientOrigin());
}

bool OZO_ImgView::event(QEvent* event) {
    // The menu bar spans the window's width and takes the height its style gives it.
    const QEvent::Type type = event->type();
    if (type == QEvent::Wheel) {
        // The wheel over the menu and status bars, which pass it on to the window, scrolls as over
        // the picture: a picture of a few rows leaves little else to turn it over.
        wheelEvent(static_cast<QWheelEvent*>(event));
        return event->isAccepted();
    }
    const bool place = type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::Resize ||
                       type == QEvent::Show;
    const bool handled = OZO_ImgFullSizeView::event(event);
    // The base handles the event first. The null test covers events that arrive before BuildMenus
    // has made the bar.
    if (place && menuBar_) PlaceMenuBar();
    return handled;
}

// Looks up with find, since operator[] would add a null entry for an unknown id, and UpdateMenus
// dereferences each entry.
QAction* OZO_ImgView::Action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* OZO_ImgView::Popup(int position) const {
    const auto it = popups_.find(position);
    return it == popups_.end() ? nullptr : it->second;
}

// Collects what decides whether commands are enabled and checked into a plain value, so that
// CommandStateOf needs no access to the window. Fields that depend on a palettizer or an image
// keep their defaults when there is none.
ViewerState OZO_ImgView::State() const {
    ViewerState s;
    s.typeCode = image_ ? image_->TypeCode() : 0;
    s.smooth = smooth_ != nullptr;
    // Smooth doubling interpolates over three samples at least.
    if (const OZO_BMP* shown = DisplayedBitmap()) s.underThreePixels = shown->Width() < 3 || shown->Height() < 3;
    s.zoomOne = GetZoomRatio() == 1.0f;
    s.component = componentShown_;
    s.componentItem = componentItem_;
    s.levelOverlay = levelOverlayOn;
    s.cellOverlay = cellOverlayOn;
    s.profileWindow = profileWindowOpen;
    s.viewGamma = viewGamma;
    s.lookUpMenu = lookUpMenu_;
    if (palettizer) {
        s.paletteCode = palettizer->PaletteCode();
        s.lookUpMethod = palettizer->LookUpMethod();
        s.clusterPalette = palettizer->HasClusterPalette();
        s.customPalette = palettizer->HasCustomPalette();
        s.labelPalette = palettizer->LabelFlag();
    }
    s.calibrated = metresPerPixel != 0;
    if (image_) {
        const PixelValue low = image_->GetMinValue(), high = image_->GetMaxValue();
        // Either limit may be unset, so the flags tell whether minimum and maximum mean anything.
        s.minimumSet = !low.IsUnset();
        s.maximumSet = !high.IsUnset();
        s.minimum = ScalarOf(low);
        s.maximum = ScalarOf(high);
    }
    return s;
}

CommandState OZO_ImgView::StateOf(int id) const { return CommandStateOf(id, State()); }

void OZO_ImgView::UpdateMenus() {
    // Decided once, on the first refresh that finds a palettizer; palette changes after that do
    // not alter lookUpMenu_ here.
    if (!lookUpMenuSet_ && palettizer) {
        // As created: on for the grey and elevation palettes and for RGB images.
        const int code = palettizer->PaletteCode();
        lookUpMenu_ = code == PALETTE_GREY || code == PALETTE_ELEVATION || (image_ && image_->format.bpp == 24);
        lookUpMenuSet_ = true;
    }
    // One snapshot serves all items, so they agree with each other.
    const ViewerState s = State();
    for (auto& [id, action] : actions_) {
        const CommandState c = CommandStateOf(id, s);
        action->setEnabled(c.enabled);
        // Puts right the tick that Qt toggles by itself when a checkable item is clicked.
        // setChecked emits toggled but not triggered, so no command runs from here.
        if (action->isCheckable()) action->setChecked(c.checked);
    }
    for (int position : {kPalettePosition, kLookUpPosition})
        if (QMenu* menu = Popup(position)) menu->menuAction()->setEnabled(CommandStateOf(TopLevel(position), s).enabled);
}

void OZO_ImgView::showEvent(QShowEvent* event) {
    UpdateMenus();
    PlaceMenuBar();
    OZO_ImgFullSizeView::showEvent(event);
}

// Returns true when the command was run or is grey, and false when the id belongs to some other
// window. Handlers can therefore rely on their item's enabled state, also when the call does not
// come from a menu.
bool OZO_ImgView::OnCommand(int id) {
    // A grey item does nothing, whoever asks.
    if (!StateOf(id).enabled) return true;
    switch (id) {
        case kZoomIn: OnZoomIn(); break;
        case kZoomOut: OnZoomOut(); break;
        case kZoomSmooth: OnZoomSmooth(); break;
        case kZoomOriginal: OnZoomOriginalCommand(); break;
        case kCopy: OnCopy(); break;
        case kPrint: OnFilePrint(); break;
        case kLookupLinear: OnLookupLinear(); break;
        case kLookupGamma: OnLookupGamma(); break;
        case kLookupUniform: OnLookupUniform(); break;
        case kLookupRange: OnLookupRange(); break;
        case kViewAll: OnViewAllComponents(); break;
        // The number has a meaning only together with the flag: 1 with true is red, 1 with false
        // is the argument. True goes with the colour components, false with those of complex
        // values.
        case kViewRed: OnViewComponent(1, true); break;
        case kViewGreen: OnViewComponent(2, true); break;
        case kViewBlue: OnViewComponent(3, true); break;
        case kViewHue: OnViewComponent(4, true); break;
        case kViewIntensity: OnViewComponent(5, true); break;
        case kViewSaturation: OnViewComponent(6, true); break;
        case kViewMagnitude: OnViewComponent(0, false); break;
        case kViewArgument: OnViewComponent(1, false); break;
        case kViewReal: OnViewComponent(3, false); break;
        case kViewImaginary: OnViewComponent(4, false); break;
        case kNeighbours: OnNeighbours(); break;
        case kInfo: OnImageInfo(); break;
        case kGrainSize: OnAstmGrainSize(); break;
        case kHistogram: OnHistogram(); break;
        case kHistogram2D: On2DHistogram(); break;
        default:
            // Covers the whole run of ids from grey to circular, so the palette ids must stay
            // contiguous and no other command may take an id between them.
            if (id >= kPaletteGrey && id <= kPaletteCircular) {
                OnPaletteCommand(id);
                break;
            }
            // The analysis windows' commands are not this window's.
            return false;
    }
    UpdateMenus();
    return true;
}

void OZO_ImgView::Message(const QString& text) {
    OZO_Question q;
    q.text = text.toStdString();
    q.flags = OZO_Question::kOk;
    q.owner = this;
    Ask(q);
}

// ---- painting -------------------------------------------------------------------------------------

int OZO_ImgView::DrawImage(QPainter& painter, const QRect& rect) {
    // Does the base's drawing and also merges an overlay into the stretched picture before it
    // reaches the painter. Printing comes through here too, so overlays appear on paper as well.
    const OZO_BMP* shown = ShownBitmap();
    if (!shown || rect.isEmpty()) return painter.isActive() ? 0 : -1;
    const QRect part = image_window::PaintedPart(painter, rect);
    if (part.isEmpty()) return painter.isActive() ? 0 : -1;
    // Left until the painted part is known not to be empty, so a paint that touches no picture
    // builds no overlay.
    BuildPendingOverlay();
    QImage picture = image_window::StretchBitmapPart(*shown, rect.size(), part);
    const bool gammaOne = !palettizer || palettizer->Gamma() == 1.0;
    // The cell overlay wins when both are on.
    const OZO_BMP* overlay = cellOverlayOn ? cellOverlay.get() : levelOverlayOn ? levelOverlay.get() : nullptr;
    // Overlays are merged only at gamma 1; having no palettizer counts as that.
    if (gammaOne && overlay && overlay->Ready() && overlay->Pixels()) {
        // Combined here: raster operations do not reach every device (printers).
        const QImage over = image_window::StretchBitmapPart(*overlay, rect.size(), part);
        // Bright surroundings use AND: overlay 0xFF leaves a picture byte 0x50 as it is and 0x00
        // makes it black. Otherwise OR is used: 0x00 leaves 0x50 and 0xFF makes it white. Alpha is
        // set to opaque either way.
        const bool useAnd = overlayGrey > 128;
        for (int y = 0; y < picture.height(); ++y) {
            auto* d = reinterpret_cast<QRgb*>(picture.scanLine(y));
            // Both images come from the same target size and part, so row y and column x mean the
            // same place in each. The cast needs 32 bits per pixel.
            const auto* o = reinterpret_cast<const QRgb*>(over.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                d[x] = useAnd ? ((d[x] & o[x]) | 0xFF000000u) : ((d[x] | o[x]) | 0xFF000000u);
        }
    }
    painter.drawImage(rect.topLeft() + part.topLeft(), picture);
    return painter.isActive() ? 0 : -1;
}

void OZO_ImgView::OnPaint(QPainter& painter) {
    OZO_ImgFullSizeView::OnPaint(painter);
    // The line and its marker are left out while an overlay is on or when the line has no length.
    if (levelOverlayOn || cellOverlayOn || lineStart == lineEnd) return;
    const float z = GetZoomRatio();
    const int bar = StatusBarHeight();
    // Image point to picture position: scaled by the zoom, then moved below the status bar. At
    // zoom 2 with a bar 20 high, (10, 5) becomes (20, 30); the translation below takes off the
    // scroll position.
    auto map = [&](QPoint p) { return QPoint(int(float(p.x()) * z), int(float(p.y()) * z) + bar); };
    painter.save();
    painter.translate(-GetDeviceScrollPosition());
    painter.setBrush(Qt::NoBrush);
    if (lineDrawn) {
        painter.setPen(contrastPen_);
        painter.drawLine(map(lineStart), map(lineEnd));
    }
    if (markerShown) {
        const QPoint c = map(marker);
        painter.setPen(QPen(markerColour, 1));
        // A cross of five pixels that keeps its size at every zoom, because the offsets are added
        // after the mapping.
        for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) painter.drawPoint(c + d);
    }
    painter.restore();
    if (statusBar_) statusBar_->move(ClientOrigin());
}

void OZO_ImgView::paintEvent(QPaintEvent* event) {
    OZO_ImgFullSizeView::paintEvent(event);
    if (!painted_) {
        // Set before the callback runs, so a repaint that the callback causes does not call it
        // again.
        painted_ = true;
        if (onFirstPaint) onFirstPaint();
    }
}

void OZO_ImgView::mouseMoveEvent(QMouseEvent* event) {
    // DrawImage skips an overlay that is not ready, so a mouse move withdraws the level overlay
    // from the next paint.
    if (levelOverlay) levelOverlay->SetReady(false);
    OZO_ImgFullSizeView::mouseMoveEvent(event);
    if (!statusBar_) return;
    const float z = GetZoomRatio();
    // The reverse of the mapping in OnPaint: add the scroll position, take off the status bar,
    // divide by the zoom. At zoom 2 with a bar 20 high, client (30, 50) scrolled by (100, 0) gives
    // (130, 30) and so pixel (65, 15).
    const QPoint client = ViewportToClient(event->position().toPoint()) + GetDeviceScrollPosition() -
                          QPoint(0, StatusBarHeight());
    const QPoint p(int(float(client.x()) * (1.0f / z)), int(float(client.y()) * (1.0f / z)));
    if (p.x() < 0 || p.y() < 0) return;
    if (neighbours_ && neighbours_->IsWindow() && neighbours_->isEnabled()) {
        UpdateNeighbourValues(p.x(), p.y());
        UpdateNeighbourPicture(p.x(), p.y());
    }
    const bool inside = image_ && p.x() < image_->width && p.y() < image_->height;
    // Dragging with the right button moves the line's end only; the start stays where it was set.
    // Points outside the image leave the end at its last valid place.
    if ((event->buttons() & Qt::RightButton) && !smooth_ && !lineAdjusting && inside) {
        lineEnd = p;
        viewport()->update();
    } else if (!(event->buttons() & Qt::RightButton) && !smooth_) {
        // Without the button the line is dropped by making its ends equal, unless a profile window
        // still uses it or it is being adjusted.
        if (lineStart != lineEnd && !profileWindowOpen && !lineAdjusting) {
            lineEnd = lineStart;
            eraseBackground_ = true;
            viewport()->update();
        }
    }
}

void OZO_ImgView::keyPressEvent(QKeyEvent* event) {
    using namespace scroll_steps;
    const bool control = event->modifiers() & Qt::ControlModifier;
    int code = kNoAction;
    switch (event->key()) {
        case Qt::Key_Home: code = kTop; break;
        case Qt::Key_End: code = kBottom; break;
        case Qt::Key_PageUp: code = kPageUp; break;
        case Qt::Key_PageDown: code = kPageDown; break;
        // Other keys go to the base, which decides by itself whether the event is accepted.
        default: OZO_ImgFullSizeView::keyPressEvent(event); return;
    }
    // These keys move along the picture's long way: down where it scrolls down, else across (a
    // picture of a few rows has only the horizontal bar). Ctrl+Home and Ctrl+End go to a corner.
    if (control) {
        OnHScroll(code, 0);
        OnVScroll(code, 0);
    } else if (HasVerticalBar() || !HasHorizontalBar()) {
        OnVScroll(code, 0);
    } else {
        OnHScroll(code, 0);
    }
    event->accept();
}

// The visible part of the picture in screen coordinates, or a null rectangle when it is scrolled
// out of sight.
QRect OZO_ImgView::ShownPictureOnScreen() const {
    // The picture's top-left lies at the viewport's origin less the scroll position.
    const QRect picture(-GetDeviceScrollPosition(), QSize(displayedWidth_, displayedHeight_));
    const QRect shown = picture.intersected(viewport()->rect());
    return shown.isEmpty() ? QRect() : QRect(viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

void OZO_ImgView::PlaceBesidePicture(QWidget& window) const {
    const QRect area = ozo::AvailableArea(*this);
    if (area.isEmpty()) return;
    // A window laid out by its layout has its size only once adjusted.
    if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
    // Sizes include the frame, because a top-level widget's move() places the frame's corner and
    // not the contents.
    const QSize frame = window.size().grownBy(ozo::FrameMargins(window));
    const QRect whole = frameGeometry();
    const QRect picture = ShownPictureOnScreen();
    auto covered = [](const QRect& place, const QRect& what) {
        const QRect cover = place.intersected(what);
        return cover.isEmpty() ? int64_t(0) : int64_t(cover.width()) * cover.height();
    };
    // The title, menu and status bars above the picture.
    const QRect bars = picture.isEmpty() ? QRect() : QRect(whole.topLeft(), QPoint(whole.right(), picture.top() - 1));
    // Right, left, below and above the window, then the same around the picture; each slid onto the
    // screen. The first that hides least of the picture, then of the bars, then of the window, wins.
    QRect best;
    // Tuples compare from the left, so any cover of the picture outweighs the rest: (0, 500, 500)
    // beats (10, 0, 0). The strict comparison below keeps the earlier place on a tie.
    std::tuple<int64_t, int64_t, int64_t> bestCover(INT64_MAX, INT64_MAX, INT64_MAX);
    for (const QRect& around : {whole, picture}) {
        if (around.isEmpty()) continue;
        // QRect's right() and bottom() are the last pixels inside, hence the + 1: a window at x =
        // 100 that is 400 wide has right() 499, and the other one starts at 500.
        for (const QPoint at : {QPoint(around.right() + 1, around.top()), QPoint(around.left() - frame.width(), around.top()),
                                QPoint(around.left(), around.bottom() + 1), QPoint(around.left(), around.top() - frame.height())}) {
            const QRect place = ozo::FitInto(QRect(at, frame), area);
            const std::tuple<int64_t, int64_t, int64_t> cover(covered(place, picture), covered(place, bars),
                                                              covered(place, whole));
            if (cover < bestCover) {
                bestCover = cover;
                best = place;
            }
        }
    }
    if (!best.isNull()) window.move(best.topLeft());
}

void OZO_ImgView::customEvent(QEvent* event) {
    // Events that carry no message for this window go on to the base.
    if (!ozo::DeliverMessage(this, event)) OZO_ImgFullSizeView::customEvent(event);
}

intptr_t OZO_ImgView::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    // Each handler tells by its return value whether the message was its own and puts the answer
    // in result, so an answer of 0 still ends the search.
    if (intptr_t result = 0; OnLineAndInfoMessage(message, wParam, lParam, result)) return result;
    if (intptr_t result = 0; OnHistogramMessage(message, wParam, result)) return result;
    // The gamma travels as the bit pattern of a float in the low 32 bits of wParam: 0x3F800000 is
    // 1.0. A numeric conversion would give a wrong value.
    if (message == ozo::UM_GAMMA_CHANGED) OnGammaChanged(double(std::bit_cast<float>(uint32_t(wParam))));
    return 0;
}

// The hook, when set, takes the message in place of the notifier. With neither, the message is
// dropped.
void OZO_ImgView::PostToWorkbench(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (postHook)
        postHook(message, wParam, lParam);
    else if (notifier)
        notifier->Post(message, wParam, lParam);
}

void OZO_ImgView::closeEvent(QCloseEvent* event) {
    OZO_ImgFullSizeView::closeEvent(event);
    // Once, whatever closes the window; the analysis windows and their parts go first.
    analysisWindows.CloseAll();
    smooth_.reset();
    levelOverlay.reset();
    cellOverlay.reset();
    levelOverlayOn = cellOverlayOn = false;
    // Widened through a signed type, so a negative id keeps its value when the receiver casts
    // back.
    if (!closedPosted_) PostToWorkbench(ozo::UM_VIEWER_CLOSED, uint64_t(int64_t(operandId)), 0);
    closedPosted_ = true;
}

// ---- zoom -----------------------------------------------------------------------------------------

void OZO_ImgView::Zoom(double factor) {
    OZO_ImgFullSizeView::Zoom(factor);
    // Needs the displayed size that the base has just set.
    GrowToPicture();
    eraseBackground_ = true;
    UpdateMenus();
    viewport()->update();
}

// Adds the room for scroll bars to the wanted client size. The result may exceed most; the caller
// fits it to the screen. Example: picture and client 1000 x 500, most 800 x 510, bars 16. Round
// one finds only the width short. Round two leaves 510 - 16 = 494 rows, so the vertical bar is
// needed too. Round three confirms both, and the result is 1016 x 516.
QSize WindowClientWithBars(QSize picture, QSize client, QSize most, QSize bars) {
    if (!most.isValid()) return client;
    // A bar taken by one direction may leave the other too little room: settle both.
    bool horizontal = false;
    bool vertical = false;
    for (int round = 0; round < 3; ++round) {
        const int barWidth = vertical ? bars.width() : 0;
        const int barHeight = horizontal ? bars.height() : 0;
        const int width = std::min(client.width() + barWidth, most.width()) - barWidth;
        const int height = std::min(client.height() + barHeight, most.height()) - barHeight;
        horizontal = picture.width() > width;
        vertical = picture.height() > height;
    }
    return client + QSize(vertical ? bars.width() : 0, horizontal ? bars.height() : 0);
}

// The window size, without its frame margins, that shows the whole picture. The status bar's
// height counts as part of the picture, as in SetSizes, and the client is at least as wide as the
// menu and status bars.
QSize OZO_ImgView::SizeToShow(QSize picture, const QRect& area) const {
    const int frame = frameWidth();
    const QSize chrome(2 * frame, 2 * frame + menuBar_->sizeHint().height());
    const QSize withBar(picture.width(), picture.height() + StatusBarHeight());
    const QSize client(std::max({withBar.width(), menuBar_->sizeHint().width(), statusBar_ ? statusBar_->width() : 0}),
                       withBar.height());
    // Without a known screen area this stays an invalid size, which WindowClientWithBars takes as
    // no limit.
    const QSize most = area.isEmpty() ? QSize() : area.size().shrunkBy(ozo::FrameMargins(*this)) - chrome;
    return WindowClientWithBars(withBar, client, most, BarSize()) + chrome;
}

// Makes the window larger where the picture needs it and does not ask for less than the present
// size, so zooming out leaves the window as it is. Hidden, maximized and full-screen windows are
// left alone.
void OZO_ImgView::GrowToPicture() {
    if (!isVisible() || isMaximized() || isFullScreen()) return;
    const QRect area = ozo::AvailableArea(*this);
    const QSize want = SizeToShow(QSize(displayedWidth_, displayedHeight_), area).expandedTo(size());
    if (want == size()) return;
    const QMargins margins = ozo::FrameMargins(*this);
    // The frame is what must fit on the screen, whereas resize() takes the size without it: the
    // margins are added for the fit and taken off again.
    QRect place(frameGeometry().topLeft(), want.grownBy(margins));
    if (!area.isEmpty()) place = ozo::FitInto(place, area);
    resize(place.size().shrunkBy(margins));
    if (place.topLeft() != frameGeometry().topLeft()) move(place.topLeft());
}

void OZO_ImgView::OnZoomIn() { Zoom(2.0); }

void OZO_ImgView::OnZoomOut() {
    Zoom(0.5);
    eraseBackground_ = true;
}

void OZO_ImgView::OnZoomOriginalCommand() {
    // Dropped first, so that the original size is not worked out with a smooth bitmap still in
    // place.
    smooth_.reset();
    OnZoomOriginal();
    GrowToPicture();
    UpdateMenus();
}

// Replaces the smooth bitmap with one of twice the displayed size. When the doubling gives
// nothing, the old bitmap and sizes stay and the window is merely laid out and painted again.
void OZO_ImgView::OnZoomSmooth() {
    const OZO_BMP* displayed = DisplayedBitmap();
    if (!displayed) return;
    if (displayed->Width() < 3) {
        Message(" Cannot zoom bitmap less than 3 pix wide!");
        return;
    }
    if (displayed->Height() < 3) {
        Message(" Cannot zoom bitmap less than 3 pix high!");
        return;
    }
    // Override cursors stack, so each needs its restore; a return added before that call would
    // leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    int status = 0;
    std::unique_ptr<OZO_BMP> doubled = SmoothDoubleBitmap(*displayed, &status);
    if (doubled) {
        displayedWidth_ = doubled->Width();
        displayedHeight_ = doubled->Height();
        // Frees the previous smooth bitmap, so pointers to it end here; displayed must not be read
        // below this line.
        smooth_ = std::move(doubled);
    }
    QGuiApplication::restoreOverrideCursor();
    SetSizes();
    GrowToPicture();
    UpdateMenus();
    eraseBackground_ = true;
    viewport()->update();
}

// ---- copy and print -------------------------------------------------------------------------------

void OZO_ImgView::OnCopy() {
    ViewerClipboard& board = clipboard ? *clipboard : SystemClipboard();
    if (!OpenForCopy(board, [this](const QString& text) { Message(text); })) return;
    const OZO_BMP* picture = ShownBitmap();
    // The picture goes to the clipboard in two forms, as the bytes of a bitmap file and as a
    // QImage. A picture without a block counts as a failed copy and leads to the offer to save.
    if (picture && picture->Block() && board.SetBitmap(BitmapFileBytes(*picture), BitmapToImage(*picture))) {
        board.Close();
        return;
    }
    OZO_Question ask;
    ask.text = "Unable to set Clipboard data. Do you want to save bitmap";
    ask.flags = OZO_Question::kYesNo;
    ask.owner = this;
    const int answer = Ask(ask).button;
    // The clipboard stays open while the question is up and is closed whatever the answer. New
    // exits after OpenForCopy must close it as well.
    board.Close();
    if (answer != OZO_Answer::kIdYes || !picture) return;
    OZO_Question save;
    save.kind = OZO_Question::SaveFile;
    save.path = "FailedClipboard.bmp";
    save.defaultExtension = "BMP";
    save.owner = this;
    const OZO_Answer chosen = Ask(save);
    if (chosen.button != OZO_Answer::kIdOk || chosen.path.empty()) return;
    // WriteBitmapFile returns 0 on success.
    if (WriteBitmapFile(chosen.path, *picture) != 0) Message("Cannot write bitmap");
}

void OZO_ImgView::OnFilePrint() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Cancelling is the user's choice, not a failure: nothing to tell.
    if (RunModalDialog(dialog) != QDialog::Accepted) return;
    if (!printer.isValid()) {
        Message("Printer fetch error!");
        return;
    }
    PrintOn(printer);
}

// Prints the title and below it the picture, with a progress window that can cancel. Returns 0
// when printed or cancelled and -1 after an error has been shown. The window is disabled
// meanwhile, so each way out has to enable it again.
int OZO_ImgView::PrintOn(QPrinter& printer) {
    const QString title = PrintTitle(caption);
    printer.setDocName(title);
    setEnabled(false);
    QProgressDialog progress(this);
    progress.setLabelText(title + "\n" + printer.printerName());
    // An equal minimum and maximum show a busy bar without a percentage.
    progress.setRange(0, 0);
    progress.setMinimumDuration(0);
    QPainter painter;
    bool ok = painter.begin(&printer);
    if (ok) {
        painter.save();
        painter.setViewport(QRect(QPoint(20, 10), painter.viewport().size()));
        // Gives the logical window the viewport's size, so units stay device pixels and only the
        // origin moves, by (20, 10). The restore below undoes this before the picture is drawn.
        painter.setWindow(QRect(QPoint(0, 0), painter.viewport().size()));
        const QRect extent = painter.fontMetrics().boundingRect(title);
        painter.drawText(QRect(QPoint(0, 0), extent.size()), Qt::AlignCenter, title);
        painter.restore();
        // Keeps 100 device pixels at the top for the title: on a page 3000 high the picture is
        // laid out in 2900 and then moved down by 100.
        const int d = printer.width(), e = printer.height() - 100;
        const OZO_BMP* shown = DisplayedBitmap();
        const QRect place = shown ? PrintLayout(d, e, shown->Width(), shown->Height()) : QRect();
        if (!place.isEmpty() && DrawImage(painter, place.translated(0, 100)) == -1) ok = false;
        // Called before the cancel test, so a cancel made in the callback still counts.
        if (onPrintProgress) onPrintProgress(progress);
        if (progress.wasCanceled()) {
            // File output cannot be aborted: what was written goes.
            const bool aborted = printer.abort();
            painter.end();
            if (!aborted && !printer.outputFileName().isEmpty()) QFile::remove(printer.outputFileName());
            progress.close();
            setEnabled(true);
            return 0;
        } else {
            // end() stands first so that it runs even when drawing has failed already; the other
            // order would skip it.
            ok = painter.end() && ok;
        }
    }
    progress.close();
    setEnabled(true);
    // Tested after end(), when errors from finishing the job can show in the printer's state as
    // well. The window is enabled again by then, before the message appears.
    if (!ok || printer.printerState() == QPrinter::Error) {
        Message("Printer error!");
        return -1;
    }
    return 0;
}
