#include <QApplication>
#include <cstdio>

#include "platform/numbers.h"
#include "platform/qt/message_box.h"
#include "platform/qt/question_dialogs.h"
#include "platform/qt/screen_place.h"
#include "platform/qt/window_titles.h"
#include "platform/report.h"
#include "viewer/command_line.h"
#include "viewer/image_view_app.h"

int main(int argc, char** argv) {
    // Without a workbench to report to there is nothing to do, not even a display to open.
    ozoImageCmdLnInfo info;
    info.Parse(argc, argv);
    if (info.notificationWindow == 0) {
        std::fputs("ozoImage: started without a workbench (no -w); the viewer is started by OZO: "
                   "double-click an image operand there to view it\n",
                   stderr);
        return 1;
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
    ozo::WidenDialogsToTheirTitles();
    OZO_ImageViewApp viewer;
    int result = 0;
    if (viewer.InitInstance(argc, argv)) {
        result = app.exec();
    }
    viewer.Flush();
    return result;
}
