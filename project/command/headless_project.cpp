#include "project/command/headless_project.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "project/project_file.h"

OZO_HeadlessProject::OZO_HeadlessProject(std::function<OZO_Answer(const OZO_Question&)> ask,
                                         std::function<void(const OZO_StepFailure&)> stepFailed)
    : ask_(std::move(ask)), stepFailed_(std::move(stepFailed)) {
    // The swap files of the run's one project, as the workbench numbers its first.
    memory_.SetPrefix("p1");
    operands_.SetMemoryManager(&memory_);
    manager_.SetOperandManager(&operands_);
    manager_.SetLogManager(&logs_);
    manager_.SetView(static_cast<OZO_RunView*>(this));
    manager_.KeepDoneMessagesHere();
    run_ = std::make_unique<OZO_BatchRun>(manager_, logs_, static_cast<OZO_BatchRunHost&>(*this));
    loop_ = std::make_unique<OZO_RunLoop>(manager_, static_cast<OZO_RunView&>(*this),
                                          static_cast<OZO_RunDocument&>(*this), frame_);
}

OZO_HeadlessProject::~OZO_HeadlessProject() {
    // The worker posts to the run loop: the loop joins it before the managers go.
    manager_.AbortOperation();
    loop_.reset();
    manager_.DeleteExecutedOperations();
    operands_.SetMemoryManager(nullptr);
}

bool OZO_HeadlessProject::Open(const std::string& path, std::string& message) {
    if (ReadProjectInto(path, logs_, settings_, message) != ProjectRead::Read) return false;
    // As the document tells its view once the file is read.
    PushCalibratedFlag(settings_, operands_);
    PushMetresPerPixel(settings_, operands_);
    return true;
}

QObject* OZO_HeadlessProject::MessageTarget() { return loop_.get(); }

bool OZO_HeadlessProject::ReportStepError(int code) {
    loop_->ReportOperationError(code);
    return true;
}

bool OZO_HeadlessProject::RunGoing() const { return loop_ && loop_->RunGoing(); }

bool OZO_HeadlessProject::ViewsRunGoing() const { return RunGoing(); }

void OZO_HeadlessProject::ApplyOperandLog() {
    if (logs_.OperandLog().Lines().empty()) return;
    const TextLines copy = logs_.OperandLog().Lines();
    operands_.ApplyOperandLog(copy);
}

void OZO_HeadlessProject::EndRun() {
    manager_.EndOpenedReplay();
    manager_.Disarm();
    run_->RunEnded();
}

void OZO_HeadlessProject::RunSteps(const std::function<void()>& between) {
    for (;;) {
        if (between) between();
        if (loop_->TakeDoneMessage()) continue;
        if (!Going()) {
            // What the run posted as it ended (a failed run's fence for its queued steps) is taken
            // before the next run starts, as the event loop took it before it slept.
            QCoreApplication::sendPostedEvents();
            if (!Going()) return;
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
