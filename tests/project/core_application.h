#pragma once
#include <QCoreApplication>

// The one application object of the project model's tests: Qt Core's, for posted messages; the
// model opens no window, so no display and no Qt Gui are needed.
inline QCoreApplication* CoreApplication() {
    static QCoreApplication* app = [] {
        static int argc = 1;
        static char name[] = "test_project";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    return app;
}
