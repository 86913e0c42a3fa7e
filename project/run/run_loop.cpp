#include "project/run/run_loop.h"

#include <QCoreApplication>
#include <cstring>
#include <optional>

#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operands/memory_manager.h"
#include "platform/memory_status.h"
#include "project/operation_manager.h"
#include "project/run/batch_run.h"
#include "project/run/project_settings.h"
#include "project/run_host.h"

namespace {

// Posted to the run loop when a run ends on an error or Esc: run steps queued before it belong to
// the run that ended (a replay queues a spare one) and are dropped.
QEvent::Type StaleStepFence() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

}  // namespace

OZO_RunLoop::OZO_RunLoop(OZO_OpMangr& manager, OZO_RunView& view, OZO_RunDocument& document, OZO_RunFrame& frame,
                         OZO_EscapeKeys* keys)
    : manager_(manager), view_(view), document_(document), frame_(frame), keys_(keys) {}

OZO_RunLoop::~OZO_RunLoop() {
    // The worker posts here: it must be gone before this object is.
    manager_.DetachRunLoop();
}

intptr_t OZO_RunLoop::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    switch (message) {
        case ozo::UM_RUN_STEP:
            manager_.TakeQueuedStep();
            return discardSteps_ ? 0 : OnRunStep();
        case ozo::UM_OPERATION_DONE:
            if (wParam == ozo::kOperationDoneWithMemoryCheck) CheckMemoryAfterStep();
            return OnOperationDone();
        case ozo::UM_REGION_SELECTED:
            return OnRegionSelected(wParam == ozo::kRegionCancelled);
        case ozo::UM_VIEWER_PALETTE:
            return OnViewerPalette(int(wParam), int(lParam));
        case ozo::UM_VIEWER_GAMMA:
            return OnViewerGamma(uint32_t(wParam), int(lParam));
        case ozo::UM_VIEWER_UNIFORM:
            return OnViewerUniform(int(lParam));
        case ozo::UM_VIEWER_CLOSED:
            return OnViewerClosed(int(wParam));
        case ozo::UM_CALIBRATION_CHANGED:
            return OnCalibrationChanged();
        case ozo::UM_MEMORY_CHECK:
            if (wParam == ozo::kMemoryCheckAfterStep) return CheckMemoryAfterStep();
            return OnMemoryCheck(true);
        default:
            return 0;
    }
}

void OZO_RunLoop::customEvent(QEvent* event) {
    // A message the worker posted is read, its type too, only after its post has ended.
    manager_.AwaitPosting();
    if (event->type() == StaleStepFence()) {
        discardSteps_ = false;
        return;
    }
    ozo::MessageTarget<QObject>::customEvent(event);
}

bool OZO_RunLoop::IsAtProjectEnd() const { return OZO_BatchRun::AtProjectEnd(manager_.LogManager()); }

int OZO_RunLoop::Progress() const {
    if (!manager_.Execution().Replaying() || !manager_.LogManager()) return 0;
    const OZO_OperLog& log = manager_.LogManager()->OperationLog();
    if (log.Lines().empty()) return 0;
    return int(int64_t(log.FileLineOf(log.CurrentLine())) * 100 / int64_t(log.FileLineCount()));
}

void OZO_RunLoop::SendToFrame(uint32_t message, uint64_t wParam) {
    if (QObject* target = frame_.MessageTarget()) ozo::SendMessage(target, message, wParam, 0);
}

void OZO_RunLoop::PostToFrame(uint32_t message) {
    if (QObject* target = frame_.MessageTarget()) ozo::PostMessage(target, message, 0, 0);
}

bool OZO_RunLoop::EscapePressed() { return keys_ && keys_->EscapePressed(); }

void OZO_RunLoop::EndRunDisplay() {
    // A press during the run ends with it and never cancels the next command.
    EscapePressed();
    runGoing_ = false;
    ozo::EndMemoryStep();
}

int OZO_RunLoop::OnRunStep() {
    BeginRunStep();
    if (IsAtProjectEnd()) return EndAtProjectEnd();
    if (EscapePressed()) InterruptOnEscape();
    PaintBeforeStep();
    // A step under way (on the worker, making its destinations or waiting for the user) finishes
    // first; its done message queues the next.
    if (manager_.Execution().Running() || manager_.Execution().CreatingDestinations() || manager_.Execution().Interactive())
        return 0;
    if (manager_.Execution().Replaying() && !manager_.Execution().Interrupted() && !document_.ConfirmReplayedStep())
        return StopRefusedStep();
    return StartNextStep();
}

void OZO_RunLoop::BeginRunStep() {
    if (!runGoing_) {
        // Presses before the run began do not count.
        EscapePressed();
        runGoing_ = true;
    }
    view_.EndEditMode();
    manager_.Disarm();
    if (manager_.OperandManager()) manager_.OperandManager()->ClearMarks();
}

int OZO_RunLoop::EndAtProjectEnd() {
    manager_.EndEdit();
    view_.UpdateScrollSizes();
    document_.ApplyOperandLog();
    document_.EndRun();
    SendToFrame(ozo::UM_RUN_END);
    frame_.Repaint();
    view_.KeepInSight(manager_.ScrollFocus(), manager_.ScrollTarget());
    view_.RebuildTips();
    EndRunDisplay();
    if (manager_.Batch().RunMode() == OZO_RunMode::EveryPass) {
        // The rewind and the next pass's first step share one reading of the memory status, a fresh
        // one: the release below frees what the steps before took.
        ozo::BeginMemoryStep();
        if (manager_.OperandManager() && manager_.OperandManager()->Store().MemoryManager())
            manager_.OperandManager()->Store().MemoryManager()->ReleaseAll();
        document_.NextBatchPass();
        if (!manager_.Execution().Current()) ozo::EndMemoryStep();
    }
    return 0;
}

void OZO_RunLoop::InterruptOnEscape() {
    manager_.InterruptRun();
    SendToFrame(ozo::UM_RUN_END);
    frame_.InvalidateFrame();
}

void OZO_RunLoop::PaintBeforeStep() {
    // A replay's steps follow each other faster than the screen can show them: their paints are
    // merged into the next pass of the event loop instead of one full paint per step.
    if (manager_.Execution().Replaying())
        view_.InvalidateView();
    else
        view_.Repaint();
}

int OZO_RunLoop::StopRefusedStep() {
    // Refused before the step began: the run stops there and keeps every step that ran (an
    // interruption's rewind would take back the step before).
    if (!discardSteps_) {
        discardSteps_ = true;
        QCoreApplication::postEvent(this, new QEvent(StaleStepFence()));
    }
    manager_.StopReplay();
    manager_.EndEdit();
    document_.StopBatchRun(OZOengine::ST_USER_INTERRUPTED);
    document_.EndRun();
    SendToFrame(ozo::UM_RUN_END);
    view_.InvalidateView();
    EndRunDisplay();
    return 0;
}

int OZO_RunLoop::StartNextStep() {
    // A step reads the memory status once at most, when it first needs it, up to its done message;
    // the check posted before that message is the step's too. It may answer from the reading of
    // the steps before, within the bound memory_status.cpp gives.
    ozo::BeginRunMemoryStep();
    const int result = manager_.ExecuteNextStep();
    if (result != 0 && result != OZOengine::ST_USER_INTERRUPTED) return FailStep(result);
    const bool onWorker = manager_.Execution().Current() && manager_.Execution().HasWorker();
    if (!onWorker) ozo::EndMemoryStep();
    // A step handed to the worker, whether or not the thread has already ended: a quick operation
    // must mark the document modified too.
    if (onWorker) {
        PostToFrame(ozo::UM_BUSY_START);
        if (result == OZOengine::ST_USER_INTERRUPTED) {
            manager_.AbortOperation();
            return ReportOperationError(result);
        }
        modifiedBeforeStep_ = document_.IsModified();
        document_.MarkModified();
    } else if (result == OZOengine::ST_USER_INTERRUPTED) {
        return ReportOperationError(result);
    }
    view_.UpdateScrollSizes();
    // The frame shows the run's progress; one without a window has nowhere to, and the line count
    // behind the figure is not worked out for it.
    if (frame_.MessageTarget()) SendToFrame(ozo::UM_RUN_STEP, uint64_t(Progress()));
    // A step the user made, on the worker, has no focus yet: the one held is older, and the user may
    // have scrolled away from it. Its done message brings the new one. A replay's is the step before.
    if (manager_.Execution().Replaying() || !(manager_.Execution().Current() && manager_.Execution().HasWorker()))
        view_.KeepInSight(manager_.ScrollFocus(), manager_.ScrollTarget());
    // During a replay the status bar repaints what it changed when the event loop comes round.
    if (!manager_.Execution().Replaying()) frame_.Repaint();
    view_.InvalidateView();
    return result;
}

int OZO_RunLoop::OnOperationDone() {
    ozo::EndMemoryStep();
    OZO_Oper* op = manager_.Execution().Current();
    if (!op || manager_.Execution().Interrupted() || manager_.Execution().AbortRequested()) return 0;
    // The worker stores its result before it posts: a done message without one belongs to no step.
    const std::optional<int> stored = manager_.Execution().WorkerResult();
    if (!stored) return 0;
    const int result = *stored;
    // Esc during a step the user started: Execute ran to its end, and its result is dropped now. A
    // replay's Esc is taken at its next step, which takes the step back and reports the interruption.
    if (!manager_.Execution().ReplayGoing() && manager_.Batch().RunMode() == OZO_RunMode::Idle && EscapePressed())
        return DiscardStep();
    if (result != 0) {
        // Read before the worker is let go; its result, seen above, was stored after the reason.
        const std::string reason = op->FailureReason();
        return FailStep(result, reason);
    }
    manager_.FinishWorkerStep(op);
    if (const int display = op->TakeDisplayStatus()) frame_.ReportDisplayFailure(display);
    const OZO_RunMode mode = manager_.Batch().RunMode();
    if ((manager_.Execution().ReplayingOpened() || mode == OZO_RunMode::EveryPass || mode == OZO_RunMode::ListRegistered) &&
        frame_.LogExecutionTimes()) {
        const int64_t elapsedMs = manager_.TakeElapsedMs();
        if (ExecTimeLog* times = document_.TimeLog()) times->AddEntry(op->GetDescription(), elapsedMs);
    }
    if (IsAtProjectEnd()) {
        manager_.EndEdit();
        if (view_.RevertRerunGoing()) {
            view_.EndEditMode();
            if (manager_.LogManager()) manager_.LogManager()->ForgetRevertCopy();
        }
        document_.ApplyOperandLog();
        PostToFrame(ozo::UM_RUN_END);
    }
    manager_.QueueNextStep();
    view_.InvalidateView();
    if (!view_.StepsOnWorker()) {
        // Nothing to paint or to keep live between steps: the next one starts now, as its run step
        // message would start it. Its own done message comes round the event loop, or the host's
        // loop (TakeDoneMessage), so the steps of a long log do not nest.
        manager_.TakeQueuedStep();
        return discardSteps_ ? 0 : OnRunStep();
    }
    ozo::PostMessage(this, ozo::UM_RUN_STEP, 0, 0);
    return 0;
}

int OZO_RunLoop::DiscardStep() {
    manager_.DiscardFinishedStep();
    // The project is as it was before the step.
    if (!modifiedBeforeStep_) document_.ClearModified();
    document_.EndRun();
    SendToFrame(ozo::UM_OPERATION_DONE);
    SendToFrame(ozo::UM_RUN_END);
    view_.UpdateScrollSizes();
    view_.RebuildTips();
    view_.InvalidateView();
    EndRunDisplay();
    return 0;
}

int OZO_RunLoop::FailStep(int code, const std::string& reason) {
    manager_.AbortOperation();
    const int answer = ReportOperationError(code, reason);
    view_.UpdateScrollSizes();
    view_.KeepInSight(manager_.ScrollFocus(), manager_.ScrollTarget());
    view_.InvalidateView();
    return answer;
}

int OZO_RunLoop::ReportOperationError(int code, const std::string& reason) {
    if (!discardSteps_) {
        discardSteps_ = true;
        QCoreApplication::postEvent(this, new QEvent(StaleStepFence()));
    }
    SendToFrame(ozo::UM_OPERATION_DONE);
    document_.OnStepFailed(code);
    const int answer = manager_.HandleOperationError(code, reason);
    // The cause first, then the batch's own box.
    document_.StopBatchRun(code);
    // Unless the answer started a re-run, the run ends here: a replay left marked running would keep
    // the view deaf to input and the document's run commands greyed.
    if (!manager_.Execution().Current() && !manager_.Execution().Interactive()) {
        manager_.StopReplay();
        document_.EndRun();
    }
    SendToFrame(ozo::UM_RUN_END);
    view_.InvalidateView();
    EndRunDisplay();
    return answer;
}

int OZO_RunLoop::OnRegionSelected(bool cancelled) {
    // Bounded, in case a frame never leaves its modal state.
    for (int i = 0; i < 64 && frame_.InModalState(); ++i) frame_.EndModalState();
    OZO_Oper* op = manager_.Execution().Interactive();
    if (!op) return 0;
    // A replayed or redone selection changes the project only when the rectangle taken differs from
    // the one logged.
    const bool logged = manager_.Execution().ReplayGoing();
    TextLines before;
    if (logged && manager_.LogManager()) before = manager_.LogManager()->OperationLog().Lines();
    const int result = manager_.FinishRegionSelection(op, cancelled);
    if (result != 0) {
        // The step waited for this answer: it ends here, reported, or the run would wait for good.
        FailStep(result);
        return result;
    }
    if (logged && manager_.LogManager() && manager_.LogManager()->OperationLog().Lines() == before) return 0;
    document_.MarkModifiedDespiteReplay();
    return 0;
}

int OZO_RunLoop::OnViewerPalette(int paletteCode, int operandId) {
    OZO_Operand* operand = manager_.OperandManager() ? manager_.OperandManager()->Store().FindById(operandId) : nullptr;
    if (auto* image = dynamic_cast<OZO_ImgOpd*>(operand)) {
        if (image->SetPalette(paletteCode) == 0) image->RefreshThumbnail();
    }
    document_.RefreshOperandDisplays();
    return 1;
}

int OZO_RunLoop::OnViewerGamma(uint32_t gammaBits, int operandId) {
    OZO_Operand* operand = manager_.OperandManager() ? manager_.OperandManager()->Store().FindById(operandId) : nullptr;
    if (auto* image = dynamic_cast<OZO_ImgOpd*>(operand)) {
        float gamma = 0.0f;
        std::memcpy(&gamma, &gammaBits, sizeof gamma);
        image->SetGamma(gamma);
    }
    document_.UpdateAllViews();
    return 1;
}

int OZO_RunLoop::OnViewerUniform(int operandId) {
    if (manager_.OperandManager()) manager_.OperandManager()->OnViewerUniform(operandId);
    document_.UpdateAllViews();
    return 1;
}

int OZO_RunLoop::OnViewerClosed(int operandId) {
    if (!manager_.OperandManager()) return 0;
    manager_.OperandManager()->OnViewerClosed(operandId);
    if (OZO_MemMng* memory = manager_.OperandManager()->Store().MemoryManager()) memory->EnsureMemory();
    return 0;
}

int OZO_RunLoop::OnCalibrationChanged() {
    document_.PushCalibrationToOperandManager();
    document_.PushCalibrationToOperands();
    return 0;
}

int OZO_RunLoop::CheckMemoryAfterStep() {
    // A step started outside the loop (a pass's first, after its rewind) has its check here, and the
    // done message that follows ends it.
    ozo::BeginRunMemoryStep();
    return OnMemoryCheck(false);
}

int OZO_RunLoop::OnMemoryCheck(bool force) {
    OZO_MemMng* memory = manager_.OperandManager() ? manager_.OperandManager()->Store().MemoryManager() : nullptr;
    if (memory) {
        if (force) memory->ForceSwapping();
        memory->EnsureMemory();
    }
    return 1;
}

void OZO_RunLoop::OnRunProject() { document_.RunProject(); }

void OZO_RunLoop::OnRewindProject() {
    document_.RewindBatch();
    manager_.BatchRewound();
}

void OZO_RunLoop::OnRunProjectOneFile() { document_.RunProjectOneFile(); }

bool OZO_RunLoop::TakeDoneMessage() {
    const std::optional<uint64_t> done = manager_.TakeDoneMessage();
    if (!done) return false;
    OnMessage(ozo::UM_OPERATION_DONE, *done, 0);
    return true;
}
