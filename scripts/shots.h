// What the programs that take the windows' pictures share: the folder the PNGs go to, and a run that
// fails when a window could not be made or saved.
#pragma once
#include <QApplication>
#include <QString>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <string>

#include "tests/platform/qt_application.h"

namespace shots {

inline std::string folder;
inline bool failed = false;

// The folder from the command line, then the application; false after the usage line.
inline bool Start(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the PNGs>\n", argv[0]);
        return false;
    }
    folder = argv[1];
    TestApplication();
    return true;
}

// Lets the windows settle and paint, then saves the widget's own picture.
inline void Shoot(QWidget& w, const std::string& name) {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    if (w.grab().save(QString::fromStdString(folder + "/" + name + ".png"))) return;
    std::fprintf(stderr, "%s: not saved\n", name.c_str());
    failed = true;
}

// False, and the run fails, when what a picture needs is not there.
inline bool Found(bool there, const char* what) {
    if (!there) {
        std::fprintf(stderr, "%s not found\n", what);
        failed = true;
    }
    return there;
}

}  // namespace shots
