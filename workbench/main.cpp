#include "platform/qt/screen_place.h"
#include "platform/qt/window_titles.h"
#include "project/command/headless_run.h"
#include "workbench/ozo_app.h"

int main(int argc, char** argv) {
    if (IsRunCommand(argc, argv)) return RunWithoutWindow(argc, argv, OZO_VERSION);
    COzoApp app(argc, argv);
    ozo::KeepWindowsOnScreen();
    ozo::WidenDialogsToTheirTitles();
    if (!app.InitInstance()) {
        return 1;
    }
    return app.exec();
}
