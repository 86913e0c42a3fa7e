#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/project_vocabulary.h"
#include "platform/qt/message_receiver.h"
#include "workbench/operation_manager.h"
#include "platform/qt/question_hook.h"
#include "workbench/run_host.h"

using namespace OZOengine::status_codes;

namespace {

int64_t MillisecondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// The view shows the wait cursor while a log line is being prepared, on every path out.
class WaitCursor {
public:
    explicit WaitCursor(OZO_RunView* view) : view_(view) {
        if (view_) view_->SetWaitCursor(true);
    }
    ~WaitCursor() {
        if (view_) view_->SetWaitCursor(false);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    OZO_RunView* view_;
};

// The status of the exception being handled (call only inside a catch block): a raised status is its code,
// running out of memory 408, an operand missing where the operation looks for it (the operation
// arrays' std::invalid_argument) 700, a path the system refuses 101, and anything else 25, which has
// no message of its own: only a failed allocation is reported as low memory.
int CaughtStatus() {
    try {
        throw;
    } catch (const OZOengine::RaisedStatus& raised) {
        return raised.Status();
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    } catch (const std::invalid_argument&) {
        return ST_NO_SOURCE;
    } catch (const std::filesystem::filesystem_error&) {
        return ST_PATH_NOT_FOUND;
    } catch (...) {
        return ST_UNEXPECTED_EXCEPTION;
    }
}

// An operation's Execute, with whatever it throws turned into a status.
int ExecuteCaught(OZO_Oper& op) {
    try {
        return op.Execute();
    } catch (...) {
        return CaughtStatus();
    }
}

}  // namespace

int OZO_OpMangr::ExecuteNextStep() {
    if (!logManager) return ST_PROJECT_INVALID;
    OZO_OperLog& log = logManager->operationLog;
    const bool replay = replaying;
    if (replay && interrupted) {
        // The step that was interrupted is taken back here; the report of 5 must not undo again.
        RewindTo(log.currentLine);
        return ST_USER_INTERRUPTED;
    }
    if (interrupted) return ST_USER_INTERRUPTED;
    stepLine = log.currentLine;
    if (replay) {
        if (int r = PrepareNextStep()) return r;
    } else {
        // An interactive step runs under the record its append pushed.
        stepRecord = transactions.size();
    }
    log.currentLine += 1;
    return ExecuteLoggedOperation(log.currentLine);
}

int OZO_OpMangr::PrepareNextStep() {
    stepRecord = 0;
    if (!logManager) return ST_PROJECT_INVALID;
    const OZO_OperLog& log = logManager->operationLog;
    if (!HasElementBlock(log.lines, KeyOp, log.currentLine + 1)) return ST_PROJECT_INVALID;
    // The operation after a run of copies shares their record.
    if (inCopyGroup) stepRecord = transactions.size();
    OZO_Oper* op = nullptr;
    try {
        op = CreateLoggedOperation(log.currentLine + 1);
    } catch (const OZOengine::RaisedStatus& raised) {
        return raised.Status();
    }
    if (!op) return ST_PROJECT_INVALID;
    const bool copy = op->descriptor.code == operation_code::OZO_icopyOp;
    if (!inCopyGroup) PushTransaction();
    inCopyGroup = copy;
    stepRecord = transactions.size();
    delete op;
    return 0;
}

int OZO_OpMangr::ExecuteLoggedOperation(int line) {
    WaitCursor wait(view);
    if (!logManager || !HasElementBlock(logManager->operationLog.lines, KeyOp, line)) return ST_PROJECT_INVALID;
    OZO_Oper* op = nullptr;
    try {
        op = CreateLoggedOperation(line);
    } catch (const OZOengine::RaisedStatus& raised) {
        return raised.Status();
    }
    if (!op) return ST_PROJECT_INVALID;
    // An operation armed between replay steps would otherwise leak and be picked into while it runs.
    if (pendingOperation && !store.Contains(pendingOperation) && pendingOperation != currentOperation.load())
        DropPendingOperation();
    pendingOperation = op;
    const int r = BindOperandsAndRun(op);
    if (r != 0) {
        // An operation in the store goes with the undo that follows the report.
        if (!store.Contains(op)) {
            if (pendingOperation == op) pendingOperation = nullptr;
            if (interactiveOperation == op) interactiveOperation = nullptr;
            delete op;
        }
        return r;
    }
    // A file list of a replayed block becomes the project's batch list (run mode 6), unless a pass
    // over it is going.
    if (logManager->RegisterFileListOperation(*op)) runMode = 6;
    return 0;
}

OZO_Oper* OZO_OpMangr::CreateLoggedOperation(int line) {
    const OZO_OperLog& log = logManager->operationLog;
    const int code = log.GetOpCode(line);
    if (code == 0) return nullptr;
    OZO_Oper* op = createOperation ? createOperation(code) : nullptr;
    if (!op) OZOengine::RaiseStatus(ST_PROJECT_UNKNOWN_OPERATION);
    if (int r = log.LoadOperationParameters(line, op)) {
        delete op;
        OZOengine::RaiseStatus(r);
    }
    return op;
}

int OZO_OpMangr::BindOperandsAndRun(OZO_Oper* op) {
    interactiveOperation = nullptr;
    if (!op || !operandManager) return ST_NO_SOURCE;
    op->sources.clear();
    for (int id : op->sourceIds) {
        OZO_Operand* source = operandManager->store.FindById(id);
        // A logged id that no operand has: the operation would run on nothing.
        if (!source) return ST_NO_SOURCE;
        op->AddSource(source);
    }
    if (op->descriptor.category != CategorySelectSubimage) return RunOperation(op);
    if (view) view->BeginModalState();
    try {
        op->PrepareInteractive(view ? view->Widget() : nullptr);
    } catch (const OZOengine::RaisedStatus& raised) {
        if (view) view->EndModalState();
        return raised.Status();
    }
    interactiveOperation = op;
    return 0;
}

int OZO_OpMangr::RunOperation(OZO_Oper* op) {
    if (!op || !operandManager) return ST_NO_SOURCE;
    creatingDestinations = true;
    size_t registered = 0;
    try {
        const auto t0 = std::chrono::steady_clock::now();
        op->CreateDestinations();
        elapsedMs = MillisecondsSince(t0);
        for (; registered < op->destinations.size(); ++registered) {
            OZO_Operand* d = op->destinations[registered];
            AdoptBaseName(d->name);
            if (d->sourceName.empty() && logManager) d->sourceName = logManager->operationLog.baseName;
            try {
                operandManager->RegisterOperand(std::unique_ptr<OZO_Operand>(d));
            } catch (...) {
                // The operand went with the refused handle.
                op->destinations.erase(op->destinations.begin() + long(registered));
                throw;
            }
        }
        AddToExecutedStore(op);
    } catch (...) {
        // Destinations not handed to the operand store are the operation's to free.
        while (op->destinations.size() > registered) {
            delete op->destinations.back();
            op->destinations.pop_back();
        }
        creatingDestinations = false;
        return CaughtStatus();
    }
    creatingDestinations = false;
    workerTarget = view ? view->MessageTarget() : nullptr;

    if (op->descriptor.category == CategorySelectSubimage) {
        if (int r = ExecuteCaught(*op)) return r;
        if (int r = logManager->operationLog.OverwriteBlock(op->recordLines, logManager->operationLog.currentLine))
            return r;
        FinishOperation(op);
        CompleteStep(op);
        op->executed = true;
        pendingOperation = nullptr;
        interactiveOperation = nullptr;
        PostRunStep();
        return 0;
    }

    // The previous worker has stored its result and is only returning: wait for it.
    if (worker.joinable()) worker.join();
    currentOperation = op;
    pendingOperation = op;
    workerResult = 2;
    workerEnded = false;
    try {
        worker = startThread([this] { WorkerThreadProc(); });
    } catch (...) {
        // No thread, no result to wait for; the undo after the report removes the operation. The
        // system is out of the resources a thread takes.
        workerEnded = true;
        currentOperation = nullptr;
        workerResult = 0;
        return ST_NO_MEMORY;
    }
    return 0;
}

void OZO_OpMangr::WorkerThreadProc() {
    {
        std::lock_guard lock(mutex);
        OZO_Oper* op = currentOperation.load();
        QObject* target = workerTarget.load();
        if (op && target) {
            int r = 0;
            if (!abortRequested) {
                const auto t0 = std::chrono::steady_clock::now();
                r = ExecuteCaught(*op);
                elapsedMs += MillisecondsSince(t0);
            }
            if (abortRequested) {
                workerResult = 0;
            } else if (r != 0) {
                workerResult = r;
                std::lock_guard posting(postMutex);
                ozo::PostMessage(target, ozo::UM_OPERATION_DONE, 0, 0);
            } else {
                try {
                    FinishOperation(op);
                    op->executed = true;
                    workerResult = 0;
                } catch (...) {
                    // Tracking or posting failed.
                    workerResult = CaughtStatus();
                    std::lock_guard posting(postMutex);
                    try {
                        ozo::PostMessage(target, ozo::UM_OPERATION_DONE, 0, 0);
                    } catch (...) {
                    }
                }
            }
        }
    }
    workerEnded = true;
}

void OZO_OpMangr::FinishOperation(OZO_Oper* op) {
    for (OZO_Operand* d : op->destinations) {
        d->Finalize();
        if (operandManager) operandManager->store.TrackOperand(*d);
    }
    // Repaints and the log's move to the block's end follow on the GUI thread (CompleteStep).
    if (QObject* target = workerTarget.load()) {
        std::lock_guard posting(postMutex);
        ozo::PostMessage(target, ozo::UM_VIEWER_CLOSED, 0, 0);
        ozo::PostMessage(target, ozo::UM_OPERATION_DONE, 0, 0);
    }
}

void OZO_OpMangr::CompleteStep(OZO_Oper* op) {
    if (op) op->Publish();
    if (!logManager) return;
    OZO_OperLog& log = logManager->operationLog;
    const int last = int(log.lines.size()) - 1;
    if (log.currentLine >= 0) {
        if (log.currentLine > last) {
            log.currentLine = -1;
        } else {
            TextLines block;
            log.currentLine = ExtractElementLines(log.lines, KeyOp, log.currentLine, block);
        }
    }
    if (log.currentLine == last || log.lines.empty() ||
        (logManager->pauseFlag && log.currentLine == logManager->pauseLine)) {
        replaying = false;
        if (runMode == 6) {
            runMode = 5;
            const auto& lists = logManager->fileLists;
            const auto& chosen = logManager->chosenBatchItems;
            if (logManager->batchCounter == -1 && !lists.empty() && !chosen.empty() &&
                chosen.begin()->first == lists.begin()->first)
                logManager->batchCounter = 0;
        }
    }
    if (op) ComputeScrollTarget(op);
}

void OZO_OpMangr::ReleaseWorker() {
    int poll = 0;
    if (worker.joinable()) {
        for (int polls = 1; !workerEnded && polls < 1001; ++polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (workerEnded) worker.join();
        else poll = 2;
    }
    if (poll == 2 && pendingOperation == currentOperation.load()) pendingOperation = nullptr;
    currentOperation = nullptr;
    abortRequested = false;
    workerResult = 0;
    if (abortHoldsMutex) {
        abortHoldsMutex = false;
        mutex.unlock();
    }
}

void OZO_OpMangr::AbortOperation() {
    if (!worker.joinable()) return;
    abortRequested = true;
    // Execute is never interrupted: wait in 10 ms slices until the worker has stored its result.
    // The mutex counts as taken over only once that result is there; taken before the worker
    // started, it is given back at once.
    while (!abortHoldsMutex && workerResult == 2 && !workerEnded) {
        if (!mutex.try_lock()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (workerResult != 2 || workerEnded) {
            abortHoldsMutex = true;
        } else {
            mutex.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ReleaseWorker();
}

void OZO_OpMangr::CloseWorker() {
    AbortOperation();
    if (worker.joinable()) worker.join();
}

bool OZO_OpMangr::IsWorkerRunning() const { return worker.joinable() && !workerEnded; }

int OZO_OpMangr::ReportOperationError(int code, int line) {
    std::string text;
    if (line < 1) {
        text = " Operation failed. ";
    } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Operation at project line %d failed. ", line + 5);
        text = buffer;
    }
    text += OZOengine::OZO_EReport::GetMessageText(code);
    const bool revert = replaying && logManager && !logManager->operationLog.savedLines.empty();
    if (revert) text += " Do you want to revert to previous parameters?";
    OZO_Question box;
    box.kind = OZO_Question::MessageBox;
    box.text = text;
    box.caption = "Operation error";
    box.flags = (revert ? OZO_Question::kYesNo : OZO_Question::kOk) | OZO_Question::kExclamation;
    box.owner = view ? view->Widget() : nullptr;
    return Ask(box).button;
}

int OZO_OpMangr::UndoFailedStep() {
    int u = 0;
    // Only the failing step is taken back, and only once: a step whose record was never pushed, or
    // was already undone by the rewind of an interrupted replay, leaves the earlier steps alone.
    if (stepRecord > 0 && transactions.size() == stepRecord) {
        u = UndoLastTransaction();
    } else if (stepRecord == 0 && logManager && logManager->operationLog.currentLine == stepLine + 1) {
        // The step had advanced to its block's "<Op>" line without a record of its own.
        logManager->operationLog.currentLine = stepLine;
    }
    stepRecord = 0;
    return u;
}

int OZO_OpMangr::HandleOperationError(int code) {
    const int u = UndoFailedStep();
    // The report ends the run: an interruption must not carry over to the next command.
    interrupted = false;
    const int line = logManager ? logManager->operationLog.currentLine : -1;
    const int answer = ReportOperationError(code, line);
    if (answer == OZO_Answer::kIdYes) {
        RestoreSavedLines();
        // The re-run from the start has begun; rewinding to the edit now would undo its running step.
        rerunPending = false;
        rerunLine = 0;
        try {
            RerunFrom(0);
        } catch (const OZOengine::RaisedStatus& raised) {
            // The re-run's first step failed too: taken back and reported, with nothing more to revert to.
            AbortOperation();
            UndoFailedStep();
            replaying = false;
            ReportOperationError(raised.Status(), logManager ? logManager->operationLog.currentLine : -1);
            return raised.Status();
        }
        return u;
    }
    if (!rerunPending) return u;
    // Back to the edit point: the steps whose records start there or later. A rewind would also take
    // back the step before when the failed step was the first of the re-run. Line 0 is the first
    // block's start, before which the log's current line is -1.
    const int editLine = rerunLine > 0 ? rerunLine : -1;
    while (!transactions.empty() && transactions.back()->line >= editLine) UndoLastTransaction();
    RestoreSavedLines();
    if (logManager) logManager->operationLog.currentLine = editLine;
    editMode = 0;
    if (operandManager) operandManager->placementMode = 0;
    rerunPending = false;
    rerunLine = 0;
    replaying = true;
    return ExecuteNextStep();
}

void OZO_OpMangr::DeleteExecutedOperations() {
    if (pendingOperation && store.Contains(pendingOperation)) pendingOperation = nullptr;
    if (interactiveOperation && store.Contains(interactiveOperation)) interactiveOperation = nullptr;
    store.RemoveAll();
    lastAdded = nullptr;
    if (logManager) logManager->operationLog.currentLine = -1;
}
