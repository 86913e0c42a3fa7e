#include <QApplication>

#include "platform/numbers.h"
#include "platform/qt/message_box.h"
#include "platform/qt/question_dialogs.h"
#include "platform/qt/screen_place.h"
#include "platform/report.h"
#include "viewer/command_line.h"
#include "viewer/image_view_app.h"

int main(int argc, char** argv) {
    // Without a workbench to report to there is nothing to do, not even a display to open.
    ozoImageCmdLnInfo info;
    info.Parse(argc, argv);
    if (info.notificationWindow == 0) {
        return 0;
    }
    // Qt sees only the program's name: no parameter of ours may turn into an option of its own.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    ozo::UseCNumericLocale();
    ozo::SetApplicationTitle("ozoImage");
    ozo::InstallMessageBoxReportHook();
    InstallQuestionDialogs();
    ozo::KeepWindowsOnScreen();
    OZO_ImageViewApp viewer;
    int result = 0;
    if (viewer.InitInstance(argc, argv)) {
        result = app.exec();
    }
    viewer.Flush();
    return result;
}
