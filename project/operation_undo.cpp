/*
 * Takes executed steps back and runs the log again from an earlier line. PushTransaction opens a
 * record with the current log line, AddToExecutedStore adds operations to it, and
 * UndoLastTransaction reverses the newest record in the store, the operands and the log position
 * together. RerunFrom rewinds this way, then executes the next step over the same log.
 */
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/memory_manager.h"
#include "project/operation_manager.h"

using namespace OZOengine::status_codes;

void OZO_OpMangr::PushTransaction() {
    editing_.OpenRecord(logManager ? logManager->OperationLog().CurrentLine() : -1);
    if (operandManager) operandManager->BeginTransaction();
}

int OZO_OpMangr::UndoLastTransaction() {
    if (editing_.transactions_.empty()) {
        if (logManager) logManager->ForgetBaseName();
        return ST_UNDO_ON_EMPTY_PROJECT;
    }
    DeleteOperationTips();
    const std::unique_ptr<operTrans>& newest = editing_.transactions_.back();
    if (logManager) logManager->MoveCurrentLine(newest->line);
    // Remove deletes the operation, so pointers to it are cleared first; a pending one would
    // otherwise be deleted again below.
    for (OZO_OperStore::Position position : newest->positions) {
        if (picking_.pendingOperation_ == position) picking_.pendingOperation_ = nullptr;
        if (execution_.interactiveOperation_ == position) execution_.interactiveOperation_ = nullptr;
        store.Remove(position);
    }
    editing_.transactions_.pop_back();
    lastAdded = store.Last();
    // A pending operation outside the store is deleted here; a stored one is only forgotten, as
    // the store owns it.
    if (picking_.pendingOperation_ && !store.Contains(picking_.pendingOperation_)) {
        if (execution_.interactiveOperation_ == picking_.pendingOperation_) execution_.interactiveOperation_ = nullptr;
        delete picking_.pendingOperation_;
    }
    picking_.pendingOperation_ = nullptr;
    ResetCursor();
    if (operandManager) operandManager->UndoTransaction();
    // A copy group cut short must not keep the next step from pushing its own record.
    editing_.inCopyGroup_ = false;
    execution_.interrupted_ = false;
    return 0;
}

// Drops the records alone: the operations stay, but can no longer be undone.
void OZO_OpMangr::ClearTransactions() { editing_.transactions_.clear(); }

void OZO_OpMangr::RewindTo(int line) {
    if (line < 0 || !logManager) return;
    const int last = logManager->OperationLog().FindLastOp();
    OZO_MemMng* memory = operandManager ? operandManager->Store().MemoryManager() : nullptr;
    if (memory) memory->StopSwapping();
    const OZO_OperLog& log = logManager->OperationLog();
    // A log whose only block starts at the line (line 0) counts as the line lying in the last block.
    if (last <= line) {
        if (!editing_.transactions_.empty()) UndoLastTransaction();
        while (!editing_.transactions_.empty() && log.CurrentLine() > line) UndoLastTransaction();
    } else if (last > line) {
        UndoLastTransaction();
        while (log.CurrentLine() > line && !editing_.transactions_.empty()) UndoLastTransaction();
    }
    if (memory) {
        memory->AllowSwapping();
        memory->EnsureMemory();
    }
}

int OZO_OpMangr::RerunFrom(int line) {
    if (!logManager) return 0;
    // Taking back the steps leaves the log's lines as they are: the run goes on over the same log.
    const OZO_OperLog& log = logManager->OperationLog();
    RewindTo(line);
    // Nothing is left to run when the current line is the last: a log of 40 lines then gives 40.
    // The other ways out return 0 or raise the step's failure.
    if (log.CurrentLine() == int(log.Lines().size()) - 1) return log.CurrentLine() + 1;
    if (!ConfirmFirstStep()) return 0;
    OZOengine::RaiseIfFailed(ExecuteNextStep());
    return 0;
}

void OZO_OpMangr::RestoreSavedLines() {
    if (!logManager) return;
    logManager->RestoreRevertCopy();
}
