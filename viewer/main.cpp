#include <QApplication>

#include "platform/numbers.h"
#include "platform/qt/message_box.h"
#include "viewer/command_line.h"

int main(int argc, char** argv) {
    // Parsed before Qt sees the arguments, since QApplication takes some of them for itself.
    ozoImageCmdLnInfo info;
    info.Parse(argc, argv);
    // Without a workbench window to report to there is nothing to do.
    if (info.notificationWindow == 0) {
        return 0;
    }
    QApplication app(argc, argv);
    ozo::UseCNumericLocale();
    ozo::InstallMessageBoxReportHook();
    // Reading and showing the transfer file comes with the viewer window.
    return 0;
}
