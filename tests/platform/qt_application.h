#pragma once
#include <QApplication>
#include <cstdlib>

// The one QApplication of the test process, made on first use and kept to the end; without a
// display the offscreen platform is used.
inline QApplication* TestApplication() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_platform";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return app;
}
