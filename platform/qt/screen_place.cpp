#include "platform/qt/screen_place.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>

namespace ozo {

QRect FitInto(QRect frame, const QRect& area) {
    if (area.isEmpty()) return frame;
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.setHeight(std::min(frame.height(), area.height()));
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    return frame;
}

QPoint PlaceBeside(QSize frame, const QRect& picture, const QRect& area) {
    const QPoint candidates[] = {
        QPoint(picture.right() + 1, picture.top()),
        QPoint(picture.left() - frame.width(), picture.top()),
        QPoint(picture.left(), picture.bottom() + 1),
        QPoint(picture.left(), picture.top() - frame.height()),
    };
    // Each side's place slides along the side onto the area; the first then clear of the picture
    // wins, else the one hiding the least of it.
    QRect best;
    int64_t bestCover = INT64_MAX;
    for (const QPoint at : candidates) {
        const QRect place = FitInto(QRect(at, frame), area);
        const QRect cover = place.intersected(picture);
        const int64_t covered = cover.isEmpty() ? 0 : int64_t(cover.width()) * cover.height();
        if (covered == 0) return place.topLeft();
        if (covered < bestCover) {
            bestCover = covered;
            best = place;
        }
    }
    return best.topLeft();
}

namespace {

QMargins OwnMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// The frame the window system reports for a shown top-level window (null before it is framed);
// fresher than the widget's own idea of its frame, which follows only its next move.
QMargins SystemMargins(const QWidget& window) {
    const QWindow* handle = window.isWindow() ? window.windowHandle() : nullptr;
    return handle && window.isVisible() ? handle->frameMargins() : QMargins();
}

}  // namespace

QMargins FrameMargins(const QWidget& window) {
    if (const QMargins system = SystemMargins(window); !system.isNull()) return system;
    QMargins own = OwnMargins(window);
    if (!own.isNull() || !window.isWindow()) return own;
    // Not yet decorated: the window manager will most likely give it the frame it gave the others.
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible()) continue;
        const QMargins theirs = OwnMargins(*other);
        if (!theirs.isNull()) return theirs;
    }
    return own;
}

QRect AvailableArea(const QWidget& widget) {
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void KeepOnScreen(QWidget& window) {
    const QRect area = AvailableArea(window);
    if (area.isEmpty()) return;
    const QMargins margins = FrameMargins(window);
    const QRect frame = window.geometry().marginsAdded(margins);
    const QRect fitted = FitInto(frame, area);
    if (fitted == frame) return;
    // The client's place and size: the window system then puts the frame around it.
    window.setGeometry(fitted.marginsRemoved(margins));
}

void KeepOnScreenWhenFramed(QWidget& window, int timeoutMs) {
    static const char* const kName = "ozo-keep-on-screen";
    // One watch a window: a show while one runs leaves it to that one.
    if (window.findChild<QTimer*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) return;
    auto* timer = new QTimer(&window);
    timer->setObjectName(QLatin1String(kName));
    timer->setInterval(20);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, clock, timeoutMs] {
        if (!window.isVisible()) return;
        const bool framed = !SystemMargins(window).isNull();
        if (!framed && clock.elapsed() < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        KeepOnScreen(window);
    });
    timer->start();
}

namespace {

class ScreenKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
            KeepOnScreenWhenFramed(*widget);
        return false;
    }
};

}  // namespace

void KeepWindowsOnScreen() {
    if (!qApp) return;
    static ScreenKeeper* keeper = nullptr;
    if (keeper) return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

void PlaceBesideWindow(QWidget& window, const QWidget& picture) {
    const QRect area = AvailableArea(picture);
    if (area.isEmpty()) return;
    // A window laid out by its layout has its size only once adjusted.
    if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
    const QMargins margins = FrameMargins(window);
    const QSize frame = window.size().grownBy(margins);
    const QRect pictureFrame = picture.window()->frameGeometry();
    window.move(PlaceBeside(frame, pictureFrame, area));
}

}  // namespace ozo
