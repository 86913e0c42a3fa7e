#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "operands/context_menu.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/project_vocabulary.h"
#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "platform/work_counters.h"
#include "project/operation_manager.h"
#include "project/run_host.h"

using namespace OZOengine::status_codes;

namespace {

// The menu text of the command that arms the code, else the operation's own name; empty for no
// operation.
std::string FailedOperationName(int code) {
    const OperationRow* row = code > 0 ? FindOperationRow(code) : nullptr;
    // A code no operation has is named by the message itself.
    if (!row || !row->className[0]) return std::string();
    for (const CommandOffer& offer : row->commands)
        if (std::string text = OperandCommandText(offer.id); !text.empty()) return text;
    return row->descriptor.name;
}

// Tells the view a step's operation is finished: a memory check, then the done message. Posted once
// the step's result is set; repaints and the log's move to the block's end follow on the GUI thread
// (CompleteStep). A step that ran on the view's own thread posts the done message alone, which
// carries the check: one message for the event loop to take instead of two.
void PostStepFinished(QObject* target, std::mutex& postMutex, bool inPlace = false) {
    if (!target) return;
    std::lock_guard posting(postMutex);
    if (inPlace) {
        ozo::PostMessage(target, ozo::UM_OPERATION_DONE, ozo::kOperationDoneWithMemoryCheck, 0);
        return;
    }
    ozo::PostMessage(target, ozo::UM_MEMORY_CHECK, ozo::kMemoryCheckAfterStep, 0);
    ozo::PostMessage(target, ozo::UM_OPERATION_DONE, 0, 0);
}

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
// running out of memory 408, a path the system refuses 101, and anything else 25, which has no
// message of its own: only a failed allocation is reported as low memory.
int CaughtStatus() {
    try {
        throw;
    } catch (const OZOengine::RaisedStatus& raised) {
        return raised.Status();
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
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
    const OZO_OperLog& log = logManager->OperationLog();
    const bool replay = execution_.replaying_;
    if (replay && execution_.interrupted_) {
        // The step that was interrupted is taken back here; the report of 5 must not undo again.
        RewindTo(log.CurrentLine());
        return ST_USER_INTERRUPTED;
    }
    if (execution_.interrupted_) return ST_USER_INTERRUPTED;
    editing_.stepLine_ = log.CurrentLine();
    if (replay) {
        if (int r = PrepareNextStep()) return r;
    } else {
        // An interactive step runs under the record its append pushed.
        editing_.stepRecord_ = editing_.transactions_.size();
    }
    logManager->MoveCurrentLine(log.CurrentLine() + 1);
    return ExecuteLoggedOperation(log.CurrentLine());
}

int OZO_OpMangr::PrepareNextStep() {
    editing_.stepRecord_ = 0;
    if (!logManager) return ST_PROJECT_INVALID;
    const OZO_OperLog& log = logManager->OperationLog();
    if (!log.HoldsBlockFrom(log.CurrentLine() + 1)) return ST_PROJECT_INVALID;
    // The operation after a run of copies shares their record.
    if (editing_.inCopyGroup_) editing_.stepRecord_ = editing_.transactions_.size();
    const OZO_Oper* op = nullptr;
    if (int r = PeekLoggedOperation(log.CurrentLine() + 1, op)) return r;
    if (!op) return ST_PROJECT_INVALID;
    const bool copy = op->descriptor.code == operation_code::OZO_icopyOp;
    if (!editing_.inCopyGroup_) PushTransaction();
    editing_.inCopyGroup_ = copy;
    editing_.stepRecord_ = editing_.transactions_.size();
    return 0;
}

int OZO_OpMangr::ExecuteLoggedOperation(int line) {
    WaitCursor wait(view);
    if (!logManager || !logManager->OperationLog().HoldsBlockFrom(line)) return ST_PROJECT_INVALID;
    OZO_Oper* op = nullptr;
    if (int r = CreateLoggedOperation(line, op)) return r;
    if (!op) return ST_PROJECT_INVALID;
    // An operation armed between replay steps would otherwise leak and be picked into while it runs.
    if (picking_.pendingOperation_ && !store.Contains(picking_.pendingOperation_) &&
        picking_.pendingOperation_ != execution_.currentOperation_.load())
        DropPendingOperation();
    picking_.pendingOperation_ = op;
    const int r = BindOperandsAndRun(op);
    if (r != 0) {
        // An operation in the store goes with the undo that follows the report.
        if (!store.Contains(op)) {
            if (picking_.pendingOperation_ == op) picking_.pendingOperation_ = nullptr;
            if (execution_.interactiveOperation_ == op) execution_.interactiveOperation_ = nullptr;
            delete op;
        }
        return r;
    }
    // A file list of a replayed block becomes the project's batch list, unless a pass
    // over it is going.
    if (logManager->RegisterFileListOperation(*op)) batch_.runMode_ = OZO_RunMode::ListRegistered;
    return 0;
}

int OZO_OpMangr::BuildLoggedOperation(int line, std::unique_ptr<OZO_Oper>& op,
                                      std::shared_ptr<const PackedLines>* content) {
    op.reset();
    const OZO_OperLog& log = logManager->OperationLog();
    const int code = log.GetOpCode(line);
    if (code == 0) return 0;
    std::unique_ptr<OZO_Oper> made(createOperation ? createOperation(code) : nullptr);
    if (!made) return ST_PROJECT_UNKNOWN_OPERATION;
    if (int r = log.LoadOperationParameters(line, made.get(), content)) return r;
    op = std::move(made);
    return 0;
}

bool OZO_OpMangr::HoldsLoggedStep(int line) const {
    if (!nextStep_.op || nextStep_.line != line || !logManager) return false;
    // Lines of the version it was read from are those lines; others may still hold the block.
    const OZO_OperLog& log = logManager->OperationLog();
    return log.LinesVersion() == nextStep_.version || (nextStep_.content && log.BlockHolds(line, *nextStep_.content));
}

int OZO_OpMangr::CreateLoggedOperation(int line, OZO_Oper*& op) {
    op = nullptr;
    if (HoldsLoggedStep(line)) {
        op = nextStep_.op.release();
        nextStep_ = {};
        return 0;
    }
    nextStep_ = {};
    std::unique_ptr<OZO_Oper> made;
    const int r = BuildLoggedOperation(line, made, nullptr);
    op = made.release();
    return r;
}

int OZO_OpMangr::PeekLoggedOperation(int line, const OZO_Oper*& op) {
    op = nullptr;
    if (!HoldsLoggedStep(line)) {
        nextStep_ = {};
        std::shared_ptr<const PackedLines> content;
        std::unique_ptr<OZO_Oper> made;
        if (int r = BuildLoggedOperation(line, made, &content)) return r;
        if (!made) return 0;
        nextStep_ = {std::move(made), line, std::move(content), logManager->OperationLog().LinesVersion()};
    }
    op = nextStep_.op.get();
    return 0;
}

int OZO_OpMangr::BindOperandsAndRun(OZO_Oper* op) {
    execution_.interactiveOperation_ = nullptr;
    if (!op || !operandManager) return ST_NO_SOURCE;
    op->sources.clear();
    for (int id : op->sourceIds) {
        OZO_Operand* source = operandManager->Store().FindById(id);
        // A logged id that no operand has: the operation would run on nothing.
        if (!source) return ST_NO_SOURCE;
        op->AddSource(source);
    }
    if (op->descriptor.category != CategorySelectSubimage) return RunOperation(op);
    if (view) view->BeginModalState();
    try {
        op->PrepareInteractive(OwnerWindow(view));
    } catch (const OZOengine::RaisedStatus& raised) {
        if (view) view->EndModalState();
        return raised.Status();
    }
    execution_.interactiveOperation_ = op;
    return 0;
}

int OZO_OpMangr::RunOperation(OZO_Oper* op) {
    if (!op || !operandManager) return ST_NO_SOURCE;
    execution_.creatingDestinations_ = true;
    size_t registered = 0;
    try {
        const auto t0 = std::chrono::steady_clock::now();
        op->CreateDestinations();
        execution_.elapsedMs_ = MillisecondsSince(t0);
        // Making the destinations is the operation's own work (a count labels here, an input is read).
        ozo::CountSpanSince(ozo::Work().makeNanoseconds, t0);
        for (; registered < op->destinations.size(); ++registered) {
            OZO_Operand* d = op->destinations[registered];
            // Only a first name is adopted: spell out a chain's long names only then.
            if (logManager && logManager->OperationLog().GetBaseName().empty()) AdoptBaseName(d->Name());
            if (d->SourceName().empty() && logManager) d->SetSourceName(logManager->OperationLog().GetBaseName());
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
        execution_.creatingDestinations_ = false;
        return CaughtStatus();
    }
    execution_.creatingDestinations_ = false;
    execution_.workerTarget_ = view ? view->MessageTarget() : nullptr;

    if (op->descriptor.category == CategorySelectSubimage) {
        if (int r = ExecuteCaught(*op)) return r;
        if (int r = logManager->RewriteCurrentRecord(op->recordLines)) return r;
        FinishOperation(op);
        PostStepFinished(execution_.workerTarget_.load(), execution_.postMutex_);
        CompleteStep(op);
        op->MarkExecuted();
        picking_.pendingOperation_ = nullptr;
        execution_.interactiveOperation_ = nullptr;
        PostRunStep();
        return 0;
    }

    // The previous step has stored its result and is only returning: wait for it.
    execution_.AwaitIdle();
    execution_.currentOperation_ = op;
    picking_.pendingOperation_ = op;
    execution_.workerResult_ = OZO_OpExecution::kNoResultYet;
    execution_.workerEnded_ = false;
    if (view && !view->StepsOnWorker()) {
        // As if handed to a worker that has already ended: the done message finishes the step.
        execution_.RunHere([this] { WorkerThreadProc(true); });
        return 0;
    }
    try {
        execution_.Hand([this] { return startThread([this] { execution_.Serve([this] { WorkerThreadProc(); }); }); });
    } catch (...) {
        // No thread, no result to wait for; the undo after the report removes the operation. The
        // system is out of the resources a thread takes.
        execution_.workerEnded_ = true;
        execution_.currentOperation_ = nullptr;
        execution_.workerResult_ = 0;
        return ST_NO_MEMORY;
    }
    return 0;
}

void OZO_OpMangr::WorkerThreadProc(bool inPlace) {
    // A step run here for a host that loops over its steps leaves its done message for that loop.
    const auto keptHere = [this, inPlace](uint64_t wParam) {
        if (!inPlace || !execution_.keepsDoneHere_) return false;
        execution_.doneHere_ = wParam;
        return true;
    };
    {
        std::lock_guard lock(execution_.mutex_);
        OZO_Oper* op = execution_.currentOperation_.load();
        QObject* target = execution_.workerTarget_.load();
        if (op && target) {
            int r = 0;
            if (!execution_.abortRequested_) {
                const auto t0 = std::chrono::steady_clock::now();
                r = ExecuteCaught(*op);
                const auto spent = std::chrono::steady_clock::now() - t0;
                execution_.elapsedMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(spent).count();
                ozo::CountSpan(ozo::Work().stepNanoseconds, spent);
            }
            if (execution_.abortRequested_) {
                execution_.workerResult_ = 0;
            } else if (r != 0) {
                execution_.workerResult_ = r;
                if (!keptHere(0)) {
                    std::lock_guard posting(execution_.postMutex_);
                    ozo::PostMessage(target, ozo::UM_OPERATION_DONE, 0, 0);
                }
            } else {
                try {
                    FinishOperation(op);
                    op->MarkExecuted();
                    // The result before the messages: the view reads it when the done message comes.
                    execution_.workerResult_ = 0;
                    if (!keptHere(ozo::kOperationDoneWithMemoryCheck))
                        PostStepFinished(target, execution_.postMutex_, inPlace);
                } catch (...) {
                    // Tracking or posting failed.
                    execution_.workerResult_ = CaughtStatus();
                    if (!keptHere(0)) {
                        std::lock_guard posting(execution_.postMutex_);
                        try {
                            ozo::PostMessage(target, ozo::UM_OPERATION_DONE, 0, 0);
                        } catch (...) {
                        }
                    }
                }
            }
        }
    }
    execution_.workerEnded_ = true;
}

void OZO_OpMangr::FinishOperation(OZO_Oper* op) {
    for (OZO_Operand* d : op->destinations) {
        d->Finalize();
        if (operandManager) operandManager->TrackOperand(*d);
    }
}

void OZO_OpMangr::CompleteStep(OZO_Oper* op) {
    if (op) op->Publish();
    if (!logManager) return;
    logManager->CloseCurrentBlock();
    if (logManager->AtProjectEnd()) {
        execution_.replaying_ = false;
        if (batch_.runMode_ == OZO_RunMode::ListRegistered) {
            batch_.runMode_ = OZO_RunMode::OnePass;
            logManager->CountReplayAsFirstPass();
        }
    }
    if (op) ComputeScrollTarget(op);
}

void OZO_OpMangr::ReleaseWorker() {
    // An operation left on a worker that did not end in time is no longer the pending one. Only the
    // GUI thread sets the current operation.
    OZO_Oper* const running = execution_.Current();
    if (!execution_.Release() && picking_.pendingOperation_ == running) picking_.pendingOperation_ = nullptr;
}

void OZO_OpMangr::AbortOperation() {
    if (!execution_.HasWorker()) return;
    execution_.RequestAbort();
    ReleaseWorker();
}

void OZO_OpMangr::JoinFinishedWorker() {
    if (execution_.HasWorker()) ReleaseWorker();
}

void OZO_OpMangr::CloseWorker() {
    AbortOperation();
    execution_.Join();
}

bool OZO_OpMangr::IsWorkerRunning() const { return execution_.WorkerRunning(); }

int OZO_OpMangr::FailingOperationCode() const {
    // The run stands on the failing block's "<Op>" line, or just before it.
    return logManager ? logManager->OperationLog().GetOpCode(std::max(0, logManager->OperationLog().CurrentLine())) : 0;
}

std::string OZO_OpMangr::StepOperandText(int position) const {
    if (!logManager) return std::string();
    const OZO_OperLog& log = logManager->OperationLog();
    position = std::max(position, 0);
    // The operand the step worked on is drawn on the screen; what it makes never was. A copy made
    // for the step is the operand the user picked, under the copy's number.
    if (const std::vector<int> used = log.BlockIds(position, std::string(KeyOpdIdSrc)); !used.empty()) {
        // As the copy is drawn ("4=2"): its number and its original's, which stays on the screen
        // when the failed step takes the copy back.
        auto copied = [&log](int id) {
            int original = 0;
            // A hand-edited file may copy in a circle: the walk ends at an id met before.
            std::vector<int> met{id};
            for (int producer = log.FindProducer(id);
                 producer >= 0 && log.GetOpCode(producer) == operation_code::OZO_icopyOp;
                 producer = log.FindProducer(original)) {
                const std::vector<int> from = log.BlockIds(producer, std::string(KeyOpdIdSrc));
                if (from.empty() || std::find(met.begin(), met.end(), from.front()) != met.end()) break;
                original = from.front();
                met.push_back(original);
            }
            return original;
        };
        for (int id : used)
            if (const int original = copied(id); original > 0)
                return " on operand " + std::to_string(id) + "=" + std::to_string(original);
        for (int id : used)
            if (operandManager && operandManager->Store().FindById(id)) return " on operand " + std::to_string(id);
        return std::string();
    }
    if (const std::vector<int> made = log.BlockIds(position, std::string(KeyOpdIdDest)); !made.empty())
        return " making operand " + std::to_string(made.front());
    return std::string();
}

int OZO_OpMangr::ReportOperationError(int code, int line, int operationCode, const std::string& reason,
                                      const std::string* operand) {
    // A line names a line of a file the user may never have opened: the operation's menu text and
    // the operand it worked on say which step it was on the screen; the line follows for a saved
    // project.
    if (operationCode < 0) operationCode = logManager && line >= 0 ? logManager->OperationLog().GetOpCode(line) : 0;
    const std::string name = FailedOperationName(operationCode);
    std::string operation = name.empty() ? std::string("Operation") : "Operation \"" + name + "\"";
    if (!name.empty()) operation += operand ? *operand : StepOperandText(line);
    std::string text = " " + operation + " failed. ";
    if (line >= 1 && (!view || view->ProjectHasFile()))
        text += "The step is at line " +
                std::to_string((logManager ? logManager->OperationLog().FileLineOf(line) : line) + 5) +
                " of the project file. ";
    text += OZOengine::OZO_EReport::GetMessageText(code);
    if (!reason.empty()) text += "\n" + reason;
    const bool revert = execution_.replaying_ && logManager && !logManager->OperationLog().SavedLines().empty();
    // Under a reason of its own the question takes a line of its own too.
    if (revert) text += reason.empty() ? " Do you want to revert to previous parameters?" : "\nDo you want to revert to previous parameters?";
    OZO_Question box;
    box.kind = OZO_Question::MessageBox;
    box.text = text;
    box.caption = kOperationErrorCaption;
    box.flags = (revert ? OZO_Question::kYesNo : OZO_Question::kOk) | OZO_Question::kExclamation;
    box.owner = OwnerWindow(view);
    return Ask(box).button;
}

int OZO_OpMangr::UndoFailedStep() {
    int u = 0;
    // Only the failing step is taken back, and only once: a step whose record was never pushed, or
    // was already undone by the rewind of an interrupted replay, leaves the earlier steps alone.
    if (editing_.stepRecord_ > 0 && editing_.transactions_.size() == editing_.stepRecord_) {
        u = UndoLastTransaction();
    } else if (editing_.stepRecord_ == 0 && logManager &&
               logManager->OperationLog().CurrentLine() == editing_.stepLine_ + 1) {
        // The step had advanced to its block's "<Op>" line without a record of its own.
        logManager->MoveCurrentLine(editing_.stepLine_);
    }
    editing_.stepRecord_ = 0;
    return u;
}

int OZO_OpMangr::HandleOperationError(int code, const std::string& reason) {
    // Named before the undo moves the run back, past copies made for the step.
    const int failed = FailingOperationCode();
    const std::string operand =
        StepOperandText(logManager ? logManager->OperationLog().CurrentLine() : 0);
    // A step the user has just made (no replay, redo, edit or batch pass runs it from the log).
    const bool madeNow = !execution_.replaying_ && !editing_.rerunPending_;
    const int u = UndoFailedStep();
    if (madeNow) DropFailedStepLines();
    // The report ends the run: an interruption must not carry over to the next command.
    execution_.interrupted_ = false;
    const int line = logManager ? logManager->OperationLog().CurrentLine() : -1;
    const int answer = ReportOperationError(code, line, failed, reason, &operand);
    if (answer == OZO_Answer::kIdYes) {
        RestoreSavedLines();
        // The re-run from the start has begun; rewinding to the edit now would undo its running step.
        editing_.rerunPending_ = false;
        editing_.rerunLine_ = 0;
        try {
            RerunFrom(0);
        } catch (const OZOengine::RaisedStatus& raised) {
            // The re-run's first step failed too: taken back and reported, with nothing more to revert to.
            AbortOperation();
            const int again = FailingOperationCode();
            UndoFailedStep();
            execution_.replaying_ = false;
            ReportOperationError(raised.Status(), logManager ? logManager->OperationLog().CurrentLine() : -1, again);
            return raised.Status();
        }
        return u;
    }
    if (!editing_.rerunPending_) return u;
    // Back to the edit point: the steps whose records start there or later. A rewind would also take
    // back the step before when the failed step was the first of the re-run. Line 0 is the first
    // block's start, before which the log's current line is -1.
    const int editLine = editing_.rerunLine_ > 0 ? editing_.rerunLine_ : -1;
    while (!editing_.transactions_.empty() && editing_.transactions_.back()->line >= editLine) UndoLastTransaction();
    RestoreSavedLines();
    if (logManager) logManager->MoveCurrentLine(editLine);
    EndEdit();
    execution_.replaying_ = true;
    return ExecuteNextStep();
}

void OZO_OpMangr::DeleteExecutedOperations() {
    if (picking_.pendingOperation_ && store.Contains(picking_.pendingOperation_)) picking_.pendingOperation_ = nullptr;
    if (execution_.interactiveOperation_ && store.Contains(execution_.interactiveOperation_))
        execution_.interactiveOperation_ = nullptr;
    store.RemoveAll();
    lastAdded = nullptr;
    if (logManager) logManager->MoveCurrentLine(-1);
}
