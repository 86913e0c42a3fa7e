/*
 * Turns reports into modal boxes, or leaves them to the default reporting when no box can be
 * shown. That test runs once, at installation; the installed hook then decides per report, by the
 * thread it runs on, whether to open the box directly or queue it for the application's thread.
 */
#include "platform/qt/message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <cstdio>

#include "platform/report.h"

namespace ozo {
namespace {

bool CanShowBoxes() {
    // The cast also fails for a null instance and for an application object without widget
    // support.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

void ShowMessageBox(const QString& text, const QString& title) {
    const QString caption = title.isEmpty() ? QString::fromStdString(ApplicationTitle()) : title;
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
}

void InstallMessageBoxReportHook() {
    if (!CanShowBoxes()) {
        SetReportHook({});
        return;
    }
    SetReportHook([](const std::string& text, const std::string& title) {
        const QString qText = QString::fromStdString(text);
        const QString qTitle = QString::fromStdString(title);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        } else if (app->thread() == QThread::currentThread()) {
            ShowMessageBox(qText, qTitle);
        } else {
            // The strings are captured by value because the queued call runs after the hook has
            // returned.
            QMetaObject::invokeMethod(app, [qText, qTitle] { ShowMessageBox(qText, qTitle); },
                                      Qt::QueuedConnection);
        }
    });
}

}  // namespace ozo
