/*
 * Scrolls content larger than its window, working out when bars are needed, how far they run and
 * what a step is worth. The functions in scroll_steps do the arithmetic on plain sizes, and
 * CScrollWind feeds them its state and applies the results. UpdateBars turns the content size and
 * the window size into bars, ranges and position, and runs again after a resize. Bar actions pass
 * through OnBarAction and OnScroll, wheel turns through DoMouseWheel, and both meet in OnScrollBy,
 * which moves the bars' values; Qt then calls scrollContentsBy to shift the picture. In
 * scale-to-fit mode the content takes the client's size instead and the bars go away.
 */
#include "operand_views/scroll_wind.h"

#include <QApplication>
#include <QBrush>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace scroll_steps {

namespace {
// Saturates rather than wraps, so sums and differences made in 64 bits come back as the nearest
// int.
int ToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }
}  // namespace

Steps DeriveSteps(QSize total, QSize page, QSize line) {
    Steps s{total, page, line};
    s.total.setHeight(std::abs(s.total.height()));
    s.page.setHeight(std::abs(s.page.height()));
    s.line.setHeight(std::abs(s.line.height()));
    // In this order: the line step is a tenth of the derived page.
    if (s.page.width() == 0) s.page.setWidth(s.total.width() / 10);
    if (s.page.height() == 0) s.page.setHeight(s.total.height() / 10);
    if (s.line.width() == 0) s.line.setWidth(s.page.width() / 10);
    if (s.line.height() == 0) s.line.setHeight(s.page.height() / 10);
    return s;
}

// Decides which bars are needed and what they leave of the client. Total 120 x 95 in a client of
// 100 x 100 with bars of 10: the width is 20 over, so a horizontal bar appears; its height turns
// the spare 5 rows into 5 missing ones, so a vertical bar follows. The result is a range of 30 x 5
// and a client of 90 x 90.
BarFit FitBars(QSize total, QSize client, QSize barSize, QPoint position) {
    BarFit fit;
    fit.client = client;
    // The client must exceed the bar in both directions. Otherwise room is false and range and
    // move are not worked out, so the caller has to test room first.
    if (!(client.width() > barSize.width() && client.height() > barSize.height())) {
        fit.room = false;
        return fit;
    }
    int64_t rangeX = int64_t(total.width()) - client.width();
    int64_t rangeY = int64_t(total.height()) - client.height();
    QPoint move = position;
    // A bar takes its room from the other direction, which may then need its bar too.
    fit.horizontal = rangeX > 0;
    if (!fit.horizontal) move.setX(0);
    else rangeY += barSize.height();
    fit.vertical = rangeY > 0;
    if (!fit.vertical) move.setY(0);
    else rangeX += barSize.width();
    // The vertical bar can make the horizontal one necessary after that was ruled out: total 95 x
    // 200 in 100 x 100 with bars of 10 goes from 5 columns spare to 5 missing. The new bar then
    // costs height too, and the vertical range grows from 100 to 110.
    if (fit.vertical && !fit.horizontal && rangeX > 0) {
        fit.horizontal = true;
        rangeY += barSize.height();
    }
    if (rangeX > 0 && move.x() >= rangeX) move.setX(ToInt(rangeX));
    if (rangeY > 0 && move.y() >= rangeY) move.setY(ToInt(rangeY));
    if (fit.horizontal) fit.client.setHeight(client.height() - barSize.height());
    if (fit.vertical) fit.client.setWidth(client.width() - barSize.width());
    fit.range = QSize(ToInt(rangeX), ToInt(rangeY));
    fit.move = move;
    return fit;
}

// Content smaller than the page gives 0, not a negative limit.
int ScrollLimit(int total, int page) { return ToInt(std::max<int64_t>(0, int64_t(total) - page)); }

// A negative limit counts as 0, which also keeps the bounds given to std::clamp in order.
int ClampScroll(int position, int64_t delta, int limit) {
    return ToInt(std::clamp<int64_t>(int64_t(position) + delta, 0, std::max(0, limit)));
}

// Gives the wanted position without checking it against the range; kBottom simply asks for
// INT_MAX, and ClampScroll cuts it back later. A code that matches no case keeps the position,
// hence no movement.
int ActionPosition(int code, int position, int thumb, int line, int page) {
    switch (code) {
    case kLineUp: return ToInt(int64_t(position) - line);
    case kLineDown: return ToInt(int64_t(position) + line);
    case kPageUp: return ToInt(int64_t(position) - page);
    case kPageDown: return ToInt(int64_t(position) + page);
    case kThumbTrack: return thumb;
    case kTop: return 0;
    case kBottom: return INT_MAX;
    default: return position;
    }
}

// Computes a * b / c with halves rounded away from zero: 7 * 1 / 2 gives 4 and -7 * 1 / 2 gives
// -4. The rounding is done on magnitudes and the sign put back last, because integer division
// truncates towards zero. A divisor of 0 yields -1.
int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t p = int64_t(a) * b;
    const int64_t d = c < 0 ? -int64_t(c) : int64_t(c);
    const int64_t magnitude = ((p < 0 ? -p : p) + d / 2) / d;
    return ToInt((p < 0) != (c < 0) ? -magnitude : magnitude);
}

// A positive delta gives a negative displacement, towards the start of the content. With 3 lines
// per notch and a line of 10, a delta of kWheelDelta gives -30; half of that is -1.5 lines,
// rounded to -2, so -20.
int WheelDisplacement(int delta, int linesPerNotch, int line, int page) {
    if (linesPerNotch == kWheelPageScroll) return delta > 0 ? -page : page;
    const int n = MulDivRound(-delta, linesPerNotch, kWheelDelta);
    // Only forwards is the step held to a page.
    return ToInt(std::min<int64_t>(int64_t(n) * line, page));
}

}  // namespace scroll_steps

using namespace scroll_steps;

CScrollWind::CScrollWind(QWidget* parent) : QAbstractScrollArea(parent) {
    // Makes this a window of its own even when it has a parent, which still owns it.
    setWindowFlag(Qt::Window);
    setFrameShape(QFrame::NoFrame);
    // UpdateBars alone decides when a bar shows.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // actionTriggered reports what the user does to a bar; setValue does not emit it, so the
    // scrolling done in this class does not come back through OnBarAction.
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Horizontal, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnBarAction(Qt::Vertical, action); });
}

CScrollWind::~CScrollWind() = default;

// The client area as if no bars were shown, below the menu bar. FitBars needs this size because it
// decides about the bars itself.
QSize CScrollWind::TrueClientSize() const {
    return (contentsRect().size() - QSize(0, menuBarHeight_)).expandedTo(QSize(0, 0));
}

QPoint CScrollWind::ClientOrigin() const { return contentsRect().topLeft() + QPoint(0, menuBarHeight_); }

void CScrollWind::SetMenuBarHeight(int height) {
    height = std::max(0, height);
    if (height == menuBarHeight_) return;
    menuBarHeight_ = height;
    // The spacer sits above the vertical bar so that the bar starts below the menu bar. It is
    // created once and afterwards just resized.
    if (!barSpacer_) {
        barSpacer_ = new QWidget(this);
        addScrollBarWidget(barSpacer_, Qt::AlignTop);
    }
    barSpacer_->setFixedHeight(height);
    setViewportMargins(0, menuBarHeight_ + clientTopMargin_, 0, 0);
}

void CScrollWind::SetClientTopMargin(int height) {
    clientTopMargin_ = std::max(0, height);
    setViewportMargins(0, menuBarHeight_ + clientTopMargin_, 0, 0);
}

// Subtracts the bars according to the flags set by ShowBars, so the result changes as soon as the
// flags do.
QSize CScrollWind::ClientSize() const {
    QSize s = TrueClientSize();
    const QSize bar = BarSize();
    if (hasVertBar_) s.setWidth(s.width() - bar.width());
    if (hasHorzBar_) s.setHeight(s.height() - bar.height());
    return s.expandedTo(QSize(0, 0));
}

QSize CScrollWind::BarSize() const {
    // The sizes the scroll area lays its bars out with.
    return QSize(verticalScrollBar()->sizeHint().width(), horizontalScrollBar()->sizeHint().height());
}

// Adds back the client's top margin, which lies in the client but outside the viewport. With a
// menu bar of 20 and a top margin of 30, the viewport's top row is client row 30.
QPoint CScrollWind::ViewportToClient(QPoint point) const {
    const QMargins m = viewportMargins();
    return point + QPoint(m.left(), m.top() - menuBarHeight_);
}

void CScrollWind::SetScrollSizes(QSize total, QSize page) {
    const int oldMode = mapMode_;
    mapMode_ = kTextMapping;
    totalLog_ = total;
    const Steps s = DeriveSteps(total, page);
    totalDev_ = s.total;
    pageDev_ = s.page;
    lineDev_ = s.line;
    UpdateBars();
    // Leaving scale-to-fit changes the scale of the whole picture, which moving the bars would not
    // redraw.
    if (oldMode != mapMode_) viewport()->update();
}

void CScrollWind::SetScaleToFitSize(QSize total) {
    mapMode_ = kScaleToFit;
    totalLog_ = total;
    // The bars must go before ClientSize is read below, or the content would be fitted to the area
    // they leave. UpdateBars then finds a range of 0 and keeps them hidden.
    if (hasHorzBar_ || hasVertBar_) {
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        ShowBars(false, false);
    }
    totalDev_ = ClientSize();
    UpdateBars();
    viewport()->update();
}

// Centred content smaller than the client gets a negative position: 200 wide in a client of 300
// gives -50, which OnPrepareDC turns into a shift of 50 to the right.
QPoint CScrollWind::GetDeviceScrollPosition() const {
    QPoint pt(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (center_) {
        const QSize client = ClientSize();
        if (totalDev_.width() < client.width()) pt.setX(-((client.width() - totalDev_.width()) / 2));
        if (totalDev_.height() < client.height()) pt.setY(-((client.height() - totalDev_.height()) / 2));
    }
    return pt;
}

void CScrollWind::ScrollToDevicePosition(QPoint point) {
    // A bar's value change scrolls the content by the difference (scrollContentsBy).
    horizontalScrollBar()->setValue(point.x());
    verticalScrollBar()->setValue(point.y());
}

// Flags and policies have to change together, since ClientSize goes by the flags while Qt lays out
// by the policies.
void CScrollWind::ShowBars(bool horizontal, bool vertical) {
    hasHorzBar_ = horizontal;
    hasVertBar_ = vertical;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void CScrollWind::UpdateBars() {
    // Showing or hiding a bar resizes the viewport, which leads through resizeEvent and OnSize
    // back here. The flag ends that nested call, and Clear resets it on every way out.
    if (insideUpdate_) return;
    insideUpdate_ = 1;
    struct Clear {
        int& flag;
        ~Clear() { flag = 0; }
    } clear{insideUpdate_};
    // No parent here answers a recalculate-layout request: the size is always the window's own.
    const BarFit fit = FitBars(totalDev_, TrueClientSize(), BarSize(), GetDeviceScrollPosition());
    if (!fit.room) {
        if (!ClientSize().isEmpty()) ShowBars(false, false);
        return;
    }
    // The bars still have their old ranges here. That is enough, because FitBars moves the
    // position just to 0 or down to the new range.
    ScrollToDevicePosition(fit.move);
    ShowBars(fit.horizontal, fit.vertical);
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setSingleStep(std::max(1, lineDev_.width()));
    v->setSingleStep(std::max(1, lineDev_.height()));
    if (fit.horizontal) {
        // The page step is the visible size and sets the thumb's length. How far a page action
        // scrolls comes from pageDev_ in OnScroll.
        h->setPageStep(fit.client.width());
        h->setRange(0, ScrollLimit(totalDev_.width(), fit.client.width()));
    } else {
        h->setRange(0, 0);
    }
    if (fit.vertical) {
        v->setPageStep(fit.client.height());
        v->setRange(0, ScrollLimit(totalDev_.height(), fit.client.height()));
    } else {
        v->setRange(0, 0);
    }
}

// Fills what lies right of and below content placed at 0,0; just the size of the rectangle is
// used. For content of 200 x 150 in a client of 300 x 200 the right strip is 100 x 200 and the
// lower one 200 x 50, so the two do not overlap.
void CScrollWind::FillOutsideRect(QPainter& painter, const QBrush& brush, const QRect& content) const {
    const int w = content.width();
    const int h = content.height();
    // The client area on the viewport, then in the painter's coordinates: a painter moved to the
    // scroll position would otherwise leave the strips the scrolling brought into view unfilled.
    const QMargins m = viewportMargins();
    const QRect onViewport = QRect(QPoint(0, 0), ClientSize()).translated(-m.left(), -(m.top() - menuBarHeight_));
    const QRect client = painter.worldTransform().inverted().mapRect(onViewport);
    // Edges as left/top/right/bottom, the right and bottom ones outside.
    const auto fill = [&](int left, int top, int right, int bottom) {
        if (right > left && bottom > top) painter.fillRect(QRect(left, top, right - left, bottom - top), brush);
    };
    const int right = client.x() + client.width();
    const int bottom = client.y() + client.height();
    fill(std::max(w, client.x()), client.y(), right, bottom);
    fill(client.x(), std::max(h, client.y()), std::min(w, right), bottom);
}

// Grows a client rectangle by the frame and, for kind 1 outside scale-to-fit, by the bars. Both
// bars are judged before either is added, so room taken by one does not call up the other.
void CScrollWind::CalcWindowRect(QRect& rect, int kind) const {
    const int fw = frameWidth();
    rect.adjust(-fw, -fw, fw, fw);
    if (kind != 1 || mapMode_ == kScaleToFit) return;
    const QSize bar = BarSize();
    const bool vertical = totalDev_.height() > rect.height();
    const bool horizontal = totalDev_.width() > rect.width();
    if (vertical) rect.setRight(rect.right() + bar.width());
    if (horizontal) rect.setBottom(rect.bottom() + bar.height());
}

// The two rectangles are ignored. scroll moves the pixels along with the viewport's child widgets,
// and update then has the whole viewport painted again.
void CScrollWind::ScrollContent(int dx, int dy, const QRect*, const QRect*) {
    viewport()->scroll(dx, dy);
    viewport()->update();
}

void CScrollWind::OnPrepareDC(QPainter& painter, ScrollPrintInfo* printInfo) {
    // The shift comes before the scale, so the scroll position counts in device pixels whatever
    // the scale. Printing takes no shift.
    if (!(printInfo && printInfo->printing)) painter.translate(-GetDeviceScrollPosition());
    // Width and height scale separately, so proportions may change: 200 x 100 in a client of 400 x
    // 300 is drawn 2 times as wide and 3 times as high. The zero test prevents a division by zero.
    if (mapMode_ == kScaleToFit && totalLog_.width() != 0 && totalLog_.height() != 0)
        painter.scale(double(totalDev_.width()) / totalLog_.width(), double(totalDev_.height()) / totalLog_.height());
    if (printInfo) printInfo->continuePrinting = printInfo->maxPage != 0xFFFF || printInfo->currentPage == 1;
}

// The low byte of code is the horizontal action, the next byte the vertical one; both share
// position as the thumb value. With doScroll false nothing moves and the result tells whether it
// would.
bool CScrollWind::OnScroll(int code, int position, bool doScroll) {
    const QPoint old(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int x = ActionPosition(code & 0xFF, old.x(), position, lineDev_.width(), pageDev_.width());
    const int y = ActionPosition((code >> 8) & 0xFF, old.y(), position, lineDev_.height(), pageDev_.height());
    const int64_t dx = int64_t(x) - old.x();
    const int64_t dy = int64_t(y) - old.y();
    const auto toInt = [](int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
    const bool result = OnScrollBy(QSize(toInt(dx), toInt(dy)), doScroll);
    if (result && doScroll) UpdateNow();
    return result;
}

// Drops movement in a direction that has no bar, then clamps to the bar's range. False means the
// position would stay the same, as at the end of the range.
bool CScrollWind::OnScrollBy(QSize delta, bool doScroll) {
    if (!hasVertBar_) delta.setHeight(0);
    if (!hasHorzBar_) delta.setWidth(0);
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const int oldX = h->value();
    const int oldY = v->value();
    const int x = ClampScroll(oldX, delta.width(), h->maximum());
    const int y = ClampScroll(oldY, delta.height(), v->maximum());
    if (x == oldX && y == oldY) return false;
    if (doScroll) {
        if (x != oldX) h->setValue(x);
        if (y != oldY) v->setValue(y);
    }
    return true;
}

void CScrollWind::OnSize() {
    // The fitted size is the client's size, so a resize has to derive it again; otherwise the bars
    // alone need updating.
    if (mapMode_ == kScaleToFit) SetScaleToFitSize(totalLog_);
    else UpdateBars();
}

void CScrollWind::OnHScroll(int code, int position) { OnScroll((code & 0xFF) | (kNoAction << 8), position, true); }

void CScrollWind::OnVScroll(int code, int position) { OnScroll(kNoAction | ((code & 0xFF) << 8), position, true); }

// Turns with Shift or Ctrl, and those in a window whose parent is a splitter, are refused, and
// wheelEvent then ignores the event.
bool CScrollWind::OnMouseWheel(Qt::KeyboardModifiers flags, int delta, QPoint point) {
    if (flags & (Qt::ShiftModifier | Qt::ControlModifier)) return false;
    if (qobject_cast<QSplitter*>(parentWidget())) return false;
    return DoMouseWheel(flags, delta, point);
}

bool CScrollWind::DoMouseWheel(Qt::KeyboardModifiers, int delta, QPoint) {
    if (!hasVertBar_ && !hasHorzBar_) return false;
    const int lines = QApplication::wheelScrollLines();
    bool scrolled;
    // The vertical bar takes the wheel when both are shown; the horizontal one gets it when it is
    // alone.
    if (hasVertBar_)
        scrolled = OnScrollBy(QSize(0, WheelDisplacement(delta, lines, lineDev_.height(), pageDev_.height())), true);
    else
        scrolled = OnScrollBy(QSize(WheelDisplacement(delta, lines, lineDev_.width(), pageDev_.width()), 0), true);
    if (scrolled) UpdateNow();
    return scrolled;
}

void CScrollWind::UpdateNow() {
    // repaint draws at once instead of queueing, so the picture keeps up with a series of scroll
    // steps.
    if (viewport()->isVisible()) viewport()->repaint();
}

void CScrollWind::OnBarAction(Qt::Orientation orientation, int action) {
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // Must be read before the reset below. During actionTriggered the slider position already
    // holds the target while value() is still the old one: a thumb dragged from 100 to 140 gives
    // 140 here, and OnScroll works out the 40.
    const int thumb = bar->sliderPosition();
    // The bar has already taken its own step; the window's steps replace it.
    bar->setSliderPosition(bar->value());
    int code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = kLineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = kLineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = kPageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = kPageDown; break;
    case QAbstractSlider::SliderMove: code = kThumbTrack; break;
    case QAbstractSlider::SliderToMinimum: code = kTop; break;
    case QAbstractSlider::SliderToMaximum: code = kBottom; break;
    default: return;
    }
    if (orientation == Qt::Horizontal) OnHScroll(code, thumb);
    else OnVScroll(code, thumb);
}

void CScrollWind::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    OnSize();
}

void CScrollWind::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // Client coordinates: the viewport lies inside its margins, the menu bar's above the client.
    const QMargins m = viewportMargins();
    painter.translate(-m.left(), -(m.top() - menuBarHeight_));
    OnPaint(painter);
}

// The painter arrives in client coordinates without scroll shift or scale; OnPrepareDC is not
// called on this path.
void CScrollWind::OnPaint(QPainter& painter) { OnDraw(painter); }

// The event is accepted only if the content moved, so a turn at the end of the range is ignored.
void CScrollWind::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0 && OnMouseWheel(event->modifiers(), delta, ViewportToClient(event->position().toPoint())))
        event->accept();
    else
        event->ignore();
}

// Qt calls this when a bar's value changes, so dragging, wheel and ScrollToDevicePosition all
// reach ScrollContent here.
void CScrollWind::scrollContentsBy(int dx, int dy) { ScrollContent(dx, dy, nullptr, nullptr); }
