#pragma once
#include <QApplication>
#include <cstdlib>

#include "platform/qt/question_dialogs.h"

// The one QApplication of the test process, made on first use and kept to the end; without a
// display the offscreen platform is used. Questions go to the real dialogs, as in the programs.
inline QApplication* TestApplication() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_platform";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        InstallQuestionDialogs();
        return made;
    }();
    return app;
}
