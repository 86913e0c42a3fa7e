#include "workbench/ozo_app.h"

#include <cstdlib>
#include <ctime>

#include "engine/core/status_messages.h"
#include "io/swap_files.h"
#include "operand_views/operand_windows.h"
#include "platform/numbers.h"
#include "platform/qt/message_box.h"
#include "platform/qt/question_dialogs.h"
#include "platform/report.h"
#include "platform/temp_folder.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_doc.h"
#include "workbench/project_template.h"

COzoApp::COzoApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt has just adopted the user's locale; numbers in files and command lines stay in "C".
    ozo::UseCNumericLocale();
    ozo::SetApplicationTitle("Vantrel");
    ozo::InstallMessageBoxReportHook();
    InstallQuestionDialogs();
    InstallOperandWindows();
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
    // The recent-file list is read by the frame; the display and print defaults are constants
    // (app_defaults.h).
    OZOengine::OZO_EReport::PopulateMessages();

    // The document template is project_template.h: it needs the frame.
    mainFrame_ = std::make_unique<CMainFrame>();
    if (!mainFrame_->MdiArea() || !mainFrame_->StatusBar() || !mainFrame_->ToolBar()) return false;
    mainFrame_->setAcceptDrops(true);

    if (!ProcessCommandLine(*mainFrame_, arguments())) return false;

    mainFrame_->show();
    std::srand(unsigned(std::time(nullptr)));
    mainFrame_->update();
    return true;
}

COzoDoc* COzoApp::OpenDocumentFile(const QString& name) {
    return mainFrame_ ? ::OpenDocumentFile(*mainFrame_, name) : nullptr;
}

void COzoApp::CollectOpenDocuments(std::vector<COzoDoc*>& documents) {
    for (COzoDoc* document : OpenProjects()) documents.push_back(document);
}

QString CommandLineFile(const QStringList& arguments) {
    for (int i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].isEmpty() && !arguments[i].startsWith('-')) return arguments[i];
    }
    return {};
}

bool ProcessCommandLine(CMainFrame& frame, const QStringList& arguments) {
    const QString file = CommandLineFile(arguments);
    if (file.isEmpty()) return OpenNewDocument(frame) != nullptr;
    return OpenDocumentFile(frame, file) != nullptr;
}
