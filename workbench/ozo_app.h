#pragma once
#include <QApplication>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/instance_lock.h"
#include "workbench/app_defaults.h"
#include "workbench/shared_printer.h"

class CMainFrame;
class COzoDoc;

// The workbench application: one per process.
class COzoApp : public QApplication {
    Q_OBJECT
public:
    COzoApp(int& argc, char** argv);
    ~COzoApp() override;

    // The start-up sequence; false ends the process.
    bool InitInstance();
    // Opens project files only (name ending exactly in "ozj"); null when nothing was opened.
    COzoDoc* OpenDocumentFile(const QString& name);
    // Appends every open project, in order of creation.
    static void CollectOpenDocuments(std::vector<COzoDoc*>& documents);

private:
    std::unique_ptr<ozo::InstanceLock> instanceLock_;
    std::unique_ptr<CMainFrame> mainFrame_;
};

// The project file named on a command line (the first argument that is no option); empty for none.
QString CommandLineFile(const QStringList& arguments);
// The command line's step of the start-up: no file opens one new project, a file goes to
// OpenDocumentFile. False when nothing could be opened (the process then ends).
bool ProcessCommandLine(CMainFrame& frame, const QStringList& arguments);
