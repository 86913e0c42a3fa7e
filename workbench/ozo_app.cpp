#include "workbench/ozo_app.h"

#include "io/swap_files.h"
#include "platform/numbers.h"
#include "platform/qt/message_box.h"
#include "platform/report.h"
#include "platform/temp_folder.h"
#include "workbench/main_frame.h"

COzoApp::COzoApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt has just adopted the user's locale; numbers in files and command lines stay in "C".
    ozo::UseCNumericLocale();
    ozo::SetApplicationTitle("Vantrel");
    ozo::InstallMessageBoxReportHook();
}

COzoApp::~COzoApp() {
    mainFrame_.reset();
    instanceLock_.reset();
}

bool COzoApp::InitInstance() {
    instanceLock_ = std::make_unique<ozo::InstanceLock>("OZO_Application");
    if (!instanceLock_->Lock(10)) {
        // Without the lock a second workbench could empty the temporary folder under the first one.
        ozo::Report(instanceLock_->Error().empty() ? "Application is already running"
                                                   : instanceLock_->Error());
        return false;
    }
    // Leftovers of an earlier run (viewer transfer file, swap files); a failure is no reason to stop.
    ozo::ClearTempFolder();
    OZOio::InstallSwapFiles();

    mainFrame_ = std::make_unique<CMainFrame>();
    mainFrame_->show();
    return true;
}
