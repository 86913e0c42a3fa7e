// The manager's commands that the run loop, the document and the view's edit modes ask for: every
// change of the manager's state that happens between two posted messages of a run.
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operations/catalogue/project_vocabulary.h"
#include "project/operation_manager.h"

void OZO_OpMangr::BeginReplay() {
    execution_.replaying_ = true;
    execution_.interrupted_ = false;
}

void OZO_OpMangr::BeginRedo() { execution_.replaying_ = true; }

void OZO_OpMangr::StopReplay() {
    execution_.replaying_ = false;
    focusKept_ = false;
}

void OZO_OpMangr::BeginOpenedReplay() { execution_.replayingOpened_ = true; }

void OZO_OpMangr::EndOpenedReplay() { execution_.replayingOpened_ = false; }

void OZO_OpMangr::Disarm() { picking_.armed_ = false; }

void OZO_OpMangr::InterruptRun() {
    AbortOperation();
    execution_.interrupted_ = true;
}

void OZO_OpMangr::TakeQueuedStep() { execution_.runStepQueued_ = false; }

void OZO_OpMangr::FinishWorkerStep(OZO_Oper* op) {
    CompleteStep(op);
    op->MarkExecuted();
}

int64_t OZO_OpMangr::TakeElapsedMs() { return execution_.elapsedMs_.exchange(0); }

void OZO_OpMangr::QueueNextStep() {
    JoinFinishedWorker();
    picking_.pendingOperation_ = nullptr;
    execution_.runStepQueued_ = true;
}

void OZO_OpMangr::DropFailedStepLines() {
    if (!logManager) return;
    const OZO_OperLog& log = logManager->OperationLog();
    const int line = log.CurrentLine();
    // Only from a block's end (or the start): the undo may have found no record to take back.
    if (line >= 0 && (line >= int(log.Lines().size()) || log.Lines()[size_t(line)].find(ClosingTag(KeyOp)) == std::string::npos)) return;
    // The failed block and the source copies made for it leave the log: the project keeps what the
    // screen shows, so Save, Redo and every later batch pass meet none of them.
    logManager->TruncateLog(line);
}

void OZO_OpMangr::DiscardFinishedStep() {
    JoinFinishedWorker();
    UndoFailedStep();
    if (logManager) logManager->TruncateLog(logManager->OperationLog().CurrentLine());
    picking_.pendingOperation_ = nullptr;
    execution_.interrupted_ = false;
}

void OZO_OpMangr::AbandonRegionSelection(OZO_Oper* op) {
    // An operation in the store goes with the undo of the step.
    if (!op || store.Contains(op)) return;
    if (picking_.pendingOperation_ == op) picking_.pendingOperation_ = nullptr;
    execution_.interactiveOperation_ = nullptr;
    delete op;
}

void OZO_OpMangr::DetachRunLoop() {
    CloseWorker();
    execution_.workerTarget_ = nullptr;
    // The loop's queued steps go with it.
    execution_.runStepQueued_ = false;
    execution_.doneHere_.reset();
}

void OZO_OpMangr::AwaitPosting() { std::lock_guard posted(execution_.postMutex_); }

void OZO_OpMangr::KeepDoneMessagesHere() { execution_.keepsDoneHere_ = true; }

std::optional<uint64_t> OZO_OpMangr::TakeDoneMessage() { return std::exchange(execution_.doneHere_, std::nullopt); }

void OZO_OpMangr::BeginEdit(OZO_EditKind kind) { SetEditKind(kind); }

void OZO_OpMangr::SetEditKind(OZO_EditKind kind) {
    editing_.editMode_ = kind;
    if (operandManager) operandManager->SetPlacementMode(kind);
}

void OZO_OpMangr::ChooseReplaceTarget(int operandId) { editing_.replaceTargetId_ = operandId; }

void OZO_OpMangr::EndEdit() {
    SetEditKind(OZO_EditKind::None);
    focusKept_ = false;
    editing_.EndRerun();
}

void OZO_OpMangr::CancelEditMode() { SetEditKind(OZO_EditKind::None); }

void OZO_OpMangr::CancelPicking() {
    AbortOperation();
    if (picking_.waitingForSources_ && picking_.pendingOperation_) DropPendingOperation();
    else UndoLastTransaction();
    picking_.waitingForSources_ = false;
    picking_.armed_ = false;
    SetEditKind(OZO_EditKind::None);
}

void OZO_OpMangr::RunEveryPass() { batch_.runMode_ = OZO_RunMode::EveryPass; }

OZO_RunMode OZO_OpMangr::RunOnePass() { return batch_.runMode_.exchange(OZO_RunMode::OnePass); }

void OZO_OpMangr::BatchRewound() { batch_.runMode_ = OZO_RunMode::Ready; }

void OZO_OpMangr::BatchFinished() {
    batch_.runMode_ = logManager && !logManager->FileLists().empty() ? OZO_RunMode::Ready : OZO_RunMode::Idle;
}

void OZO_OpMangr::BatchStopped(bool failed) { batch_.runMode_ = failed ? OZO_RunMode::Failed : OZO_RunMode::Ready; }

int OZO_OpMangr::RerunPass(int line) {
    BeginReplay();
    DropPendingOperation();
    try {
        // Nothing left to undo back to: the run loop finds the end and goes on.
        if (RerunFrom(line) > 0) PostRunStep();
    } catch (const OZOengine::RaisedStatus& raised) {
        // The editing error path: the step undone, its cause shown, a revert offered.
        FailFirstStep(raised.Status());
        return raised.Status();
    }
    return 0;
}

void OZO_OpMangr::AppendDroppedFiles(OZO_Rect anchor, const std::vector<std::string>& names) {
    OpenDroppedFiles(anchor, names);
    PushTransaction();
    PostRunStep();
}

bool OZO_OpMangr::UndoStep() {
    // What the user worked on is the undone step's source, not the newest operand left; copies made
    // for the step go with it, so the first source that outlives the undo is taken.
    std::vector<int> sources;
    if (!editing_.transactions_.empty()) {
        const auto& positions = editing_.transactions_.back()->positions;
        for (auto op = positions.rbegin(); op != positions.rend(); ++op)
            sources.insert(sources.end(), (*op)->sourceIds.begin(), (*op)->sourceIds.end());
    }
    if (UndoLastTransaction() == OZOengine::ST_UNDO_ON_EMPTY_PROJECT) return false;
    focusKept_ = false;
    // None left: an empty focus, and the view stays where it is.
    scrollFocus_ = QRect();
    for (int id : sources)
        if (FocusOperand(id)) break;
    return true;
}

int OZO_OpMangr::RunFirstStep() {
    const int result = ExecuteNextStep();
    if (result != 0) FailFirstStep(result);
    return result;
}

int OZO_OpMangr::FinishRegionSelection(OZO_Oper* op, bool cancelled) {
    const int result = cancelled ? int(OZOengine::ST_USER_INTERRUPTED) : RunOperation(op);
    if (result != 0) AbandonRegionSelection(op);
    return result;
}
