#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "operands/memory_manager.h"
#include "operands/operand_store.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/batch_run.h"
#include "project/run/project_settings.h"
#include "project/run/run_loop.h"
#include "project/run_host.h"

// A project run without a person and without a window: its managers, the run loop and the batch run,
// with the view, the document and the frame the run loop asks played by plain objects. GUI thread
// (the thread of the QCoreApplication) only.
class OZO_HeadlessProject : private OZO_RunView, private OZO_RunDocument, private OZO_BatchRunHost {
public:
    // The run's questions (a save over a file, the batch's box) go to ask; a failed step is told to
    // stepFailed before its report.
    OZO_HeadlessProject(std::function<OZO_Answer(const OZO_Question&)> ask,
                        std::function<void(const OZO_StepFailure&)> stepFailed);
    ~OZO_HeadlessProject() override;
    OZO_HeadlessProject(const OZO_HeadlessProject&) = delete;
    OZO_HeadlessProject& operator=(const OZO_HeadlessProject&) = delete;

    // Reads the project file; false with the message why it cannot be run.
    bool Open(const std::string& path, std::string& message);

    OZO_ProjLogMng& Logs() { return logs_; }
    const OZO_ProjLogMng& Logs() const { return logs_; }
    OZO_OpMangr& Manager() { return manager_; }
    const OZO_OpdMangr& Operands() const { return operands_; }
    OZO_BatchRun& Run() { return *run_; }
    const OZO_BatchRun& Run() const { return *run_; }
    // A run is going: a step under way or queued, or the run loop's run.
    bool Going() const { return run_->Going(); }
    // Runs the steps of the run started (a pass, StartPassNumber) one after the other on this thread
    // until it has ended: each step's done message is taken here, not from the event loop, which
    // runs only for what was posted (a run step, a failed run's end) and, when nothing is, sleeps
    // until something is. `between` is called before each step and each turn of the event loop
    // (a caught signal interrupts the run there).
    void RunSteps(const std::function<void()>& between = {});

private:
    // The view.
    QObject* MessageTarget() override;
    void SetClassCursor(int) override {}
    void SetWaitCursor(bool) override {}
    void InvalidateView() override {}
    void BeginModalState() override {}
    QObject* Widget() override { return nullptr; }
    bool ReportStepError(int code) override;
    bool ConfirmReplayedStep() override { return run_->ConfirmReplayedStep(); }
    bool RunGoing() const override;
    bool StepsOnWorker() const override { return false; }
    bool ShowsTips() const override { return false; }

    // The document.
    void MarkModifiedDespiteReplay() override {}
    void MarkModified() override {}
    void ApplyOperandLog() override;
    void EndRun() override;
    void RunProject() override {}
    void RunProjectOneFile() override {}
    void StopBatchRun(int code) override { run_->StopPass(code); }
    void OnStepFailed(int code) override { run_->StepFailed(code); }
    void RewindBatch() override { logs_.RewindBatch(); }
    void PushCalibrationToOperandManager() override { PushCalibratedFlag(settings_, operands_); }
    void PushCalibrationToOperands() override { PushMetresPerPixel(settings_, operands_); }
    void RefreshOperandDisplays() override {}
    void UpdateAllViews() override {}
    ExecTimeLog* TimeLog() override { return nullptr; }

    // What the run asks.
    OZO_Answer AskAboutRun(const OZO_Question& question) override { return ask_(question); }
    void StepFailed(const OZO_StepFailure& failure) override { stepFailed_(failure); }
    bool ViewsRunGoing() const override;

    std::function<OZO_Answer(const OZO_Question&)> ask_;
    std::function<void(const OZO_StepFailure&)> stepFailed_;
    OZO_ProjLogMng logs_;
    OZO_OpdMangr operands_;
    OZO_MemMng memory_;
    OZO_OpMangr manager_;
    OZO_ProjSet settings_;
    OZO_WindowlessFrame frame_;
    std::unique_ptr<OZO_BatchRun> run_;
    std::unique_ptr<OZO_RunLoop> loop_;
};
