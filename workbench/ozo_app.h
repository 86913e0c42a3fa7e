#pragma once
#include <QApplication>
#include <memory>

#include "platform/instance_lock.h"

class CMainFrame;

// The workbench application: one per process.
class COzoApp : public QApplication {
    Q_OBJECT
public:
    COzoApp(int& argc, char** argv);
    ~COzoApp() override;

    // The start-up sequence; false ends the process.
    bool InitInstance();
    CMainFrame* MainFrame() const { return mainFrame_.get(); }

private:
    std::unique_ptr<ozo::InstanceLock> instanceLock_;
    std::unique_ptr<CMainFrame> mainFrame_;
};
