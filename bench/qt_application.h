#pragma once
// The benchmark program's one offscreen application object, made by whichever benchmark needs it
// first (Qt allows one per process, and every benchmark file runs in the same program).
#include <QApplication>
#include <cstdlib>

inline QApplication* EnsureApplication() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "ozo_bench";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return app;
}
