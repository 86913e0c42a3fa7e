#include "platform/qt/window_titles.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <algorithm>

namespace ozo {

int TitleBarWidth(const QWidget& window) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // A title bar holds an icon and three buttons, each about a line high and a half, with gaps; the
    // tenth more leaves room for a window manager whose title font is a little larger.
    const int decorations = 8 * metrics.height();
    return metrics.horizontalAdvance(window.windowTitle()) * 11 / 10 + decorations;
}

namespace {

class TitleWidener : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || dialog->windowTitle().isEmpty()) return false;
        const int width = std::min(TitleBarWidth(*dialog), dialog->maximumWidth());
        if (dialog->width() < width) dialog->resize(width, dialog->height());
        return false;
    }
};

}  // namespace

void WidenDialogsToTheirTitles() {
    if (!qApp) return;
    static TitleWidener* widener = nullptr;
    if (widener) return;
    widener = new TitleWidener(qApp);
    qApp->installEventFilter(widener);
}

}  // namespace ozo
