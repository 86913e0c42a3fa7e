/*
 * Sets up the application and its window behaviour, then returns 1 if initialisation fails,
 * otherwise the event loop's exit code.
 */
#include "workbench/window_program.h"

#include "platform/qt/screen_place.h"
#include "platform/qt/window_titles.h"
#include "workbench/ozo_app.h"

int RunWindowProgram(int argc, char** argv) {
    COzoApp app(argc, argv);
    ozo::KeepWindowsOnScreen();
    ozo::WidenDialogsToTheirTitles();
    if (!app.InitInstance()) {
        return 1;
    }
    return app.exec();
}
