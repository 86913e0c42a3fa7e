#include "workbench/escape_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>

OZO_QtEscapeKeys::OZO_QtEscapeKeys() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

OZO_QtEscapeKeys::~OZO_QtEscapeKeys() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool OZO_QtEscapeKeys::EscapePressed() { return pressed_.exchange(false); }

bool OZO_QtEscapeKeys::eventFilter(QObject* watched, QEvent* event) {
    // Keys go to widgets; the worker's messages go to the run loop, which is none. Skipping those
    // unread keeps their hand-over through Qt's queue out of this filter.
    if (watched->isWidgetType() && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        pressed_ = true;
    return QObject::eventFilter(watched, event);
}
