#pragma once
#include <QString>

namespace ozo {

// Modal message box with an OK button and no icon, on the GUI thread; an empty title stands for
// the application title (ozo::ApplicationTitle()).
void ShowMessageBox(const QString& text, const QString& title = {});

// Makes ozo::Report() show message boxes. Call on the GUI thread after constructing the
// QApplication. A report from another thread is handed to the GUI thread and shown there while the
// reporting thread goes on (so a worker never waits on the user, nor deadlocks with a GUI thread
// that waits for it). On a platform without a screen (offscreen, minimal) nobody could answer a box,
// so reports go to stderr there.
void InstallMessageBoxReportHook();

}  // namespace ozo
