#include "platform/qt/screen_place.h"
#include "platform/qt/window_titles.h"
#include "platform/work_counters.h"
#include "project/command/headless_run.h"
#include "workbench/ozo_app.h"

int main(int argc, char** argv) {
    if (IsRunCommand(argc, argv)) {
        const int status = RunWithoutWindow(argc, argv, OZO_VERSION);
        ozo::ReportWork();
        return status;
    }
    COzoApp app(argc, argv);
    ozo::KeepWindowsOnScreen();
    ozo::WidenDialogsToTheirTitles();
    if (!app.InitInstance()) {
        return 1;
    }
    return app.exec();
}
