#pragma once
#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <QSize>

class QBrush;
class QPainter;

// The arithmetic of a scrolling window, apart from any widget.
namespace scroll_steps {

// Mapping modes of a scrolling window.
inline constexpr int kNoMapping = 0;
inline constexpr int kTextMapping = 1;
inline constexpr int kScaleToFit = -1;

// Scroll-bar action codes, one per direction in the low (horizontal) and high (vertical) byte.
inline constexpr int kLineUp = 0;
inline constexpr int kLineDown = 1;
inline constexpr int kPageUp = 2;
inline constexpr int kPageDown = 3;
inline constexpr int kThumbPosition = 4;
inline constexpr int kThumbTrack = 5;
inline constexpr int kTop = 6;
inline constexpr int kBottom = 7;
inline constexpr int kNoAction = 0xFF;

// One notch of the wheel, and the lines-per-notch setting that asks for a page per notch.
inline constexpr int kWheelDelta = 120;
inline constexpr int kWheelPageScroll = -1;

struct Steps {
    QSize total;
    QSize page;
    QSize line;
};
// Device sizes for a total and a page: heights made non-negative; a page of 0 is a tenth of the
// total, then a line of 0 a tenth of the page, so a total under 10 pixels steps by 0.
Steps DeriveSteps(QSize total, QSize page, QSize line = QSize(0, 0));

struct BarFit {
    bool room = true;        // false: the client is too small for any bar, both are hidden
    bool horizontal = false;
    bool vertical = false;
    QSize range;             // total minus what the client shows, after the bars took their room
    QPoint move;             // the scroll position kept within the range
    QSize client;            // the client size left beside the needed bars
};
// Which bars a device total needs in a client (its size without bars), the bars being barSize
// (vertical bar's width, horizontal bar's height), starting from the scroll position.
BarFit FitBars(QSize total, QSize client, QSize barSize, QPoint position);

// The largest position of a bar over a total with the client showing page of it.
int ScrollLimit(int total, int page);
// The position after moving by delta, kept within 0 .. limit.
int ClampScroll(int position, int64_t delta, int limit);
// The position one bar action asks for; other codes keep the position.
int ActionPosition(int code, int position, int thumb, int line, int page);
// a x b / c rounded to the nearest integer, halves away from zero, as the platform's MulDiv.
int MulDivRound(int a, int b, int c);
// The signed displacement of one wheel message (delta positive away from the user) with the
// lines per notch, the line and the page step: never more than a page forwards.
int WheelDisplacement(int delta, int linesPerNotch, int line, int page);

}  // namespace scroll_steps

// What OnPrepareDC is told about a print job.
struct ScrollPrintInfo {
    bool printing = false;
    int maxPage = 0xFFFF;
    int currentPage = 1;
    bool continuePrinting = true;
};

// A top-level window that scrolls its content: the derived window states the content size and
// paints; this base shows and sizes the two scroll bars, answers their actions and the wheel,
// keeps the position and scrolls the viewport. The bars' values are the scroll position; Qt's
// own line and page steps are replaced by the window's. Coordinates are client coordinates: the
// area inside the frame below the menu bar, the client top margin included (a derived window's
// status bar lies there).
class CScrollWind : public QAbstractScrollArea {
    // Kind-of tests name the class; the image windows derived from it keep no name of their own.
    Q_OBJECT

public:
    explicit CScrollWind(QWidget* parent = nullptr);
    ~CScrollWind() override;

    void SetScrollSizes(QSize total, QSize page);
    void SetScaleToFitSize(QSize total);
    QPoint GetDeviceScrollPosition() const;
    void ScrollToDevicePosition(QPoint point);
    void UpdateBars();
    void FillOutsideRect(QPainter& painter, const QBrush& brush, const QRect& content) const;
    // kind 1 (outside): the window rectangle for a client rectangle with room for the bars the
    // content needs; any other kind: only the frame.
    void CalcWindowRect(QRect& rect, int kind) const;
    bool DoMouseWheel(Qt::KeyboardModifiers flags, int delta, QPoint point);

    virtual void ScrollContent(int dx, int dy, const QRect* scrollRect, const QRect* clipRect);
    virtual void OnDraw(QPainter& painter) = 0;
    virtual void OnPrepareDC(QPainter& painter, ScrollPrintInfo* printInfo = nullptr);
    virtual bool OnScroll(int code, int position, bool doScroll);
    virtual bool OnScrollBy(QSize delta, bool doScroll);

    // Handlers of the window's size, paint, bar and wheel messages. OnPaint gets a painter on
    // the viewport in client coordinates.
    virtual void OnSize();
    virtual void OnPaint(QPainter& painter);
    void OnHScroll(int code, int position);
    void OnVScroll(int code, int position);
    bool OnMouseWheel(Qt::KeyboardModifiers flags, int delta, QPoint point);

    int MappingMode() const { return mapMode_; }
    QSize TotalLogical() const { return totalLog_; }
    QSize TotalDevice() const { return totalDev_; }
    QSize PageDevice() const { return pageDev_; }
    QSize LineDevice() const { return lineDev_; }
    bool HasHorizontalBar() const { return hasHorzBar_; }
    bool HasVerticalBar() const { return hasVertBar_; }
    // The client area's size without the bars shown.
    QSize ClientSize() const;
    // The client area with the bars' room, as if none were shown.
    QSize TrueClientSize() const;
    // Width of the vertical bar and height of the horizontal bar in the present style.
    QSize BarSize() const;
    // A viewport point in client coordinates.
    QPoint ViewportToClient(QPoint point) const;

    // Room above the client area for the window's menu bar, which the window places itself: the
    // client area and the vertical scroll bar begin below it, as below a frame's menu.
    void SetMenuBarHeight(int height);
    // Room at the top of the client area that the content scrolls under (a status bar).
    void SetClientTopMargin(int height);
    // The client area's top-left corner in the window.
    QPoint ClientOrigin() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    int mapMode_ = scroll_steps::kNoMapping;
    QSize totalLog_{0, 0};
    QSize totalDev_{0, 0};
    QSize pageDev_{0, 0};
    QSize lineDev_{0, 0};
    int center_ = 0;
    int insideUpdate_ = 0;

private:
    void OnBarAction(Qt::Orientation orientation, int action);
    void ShowBars(bool horizontal, bool vertical);
    void UpdateNow();

    bool hasHorzBar_ = false;
    bool hasVertBar_ = false;
    // Both are viewport margins: the scroll area's own layout resets the contents margins whenever
    // it lays its children out, so room kept there would be taken back at every layout.
    int menuBarHeight_ = 0;
    int clientTopMargin_ = 0;
    QWidget* barSpacer_ = nullptr;  // keeps the vertical bar below the menu bar
};
