/*
 * Turns an operation code and the operands picked for it into blocks of the operation log, then
 * queues or starts the run. Arming creates the operation and takes the current operand as its
 * first source; an operation with one source is applied at once, others wait while further picks
 * arrive. When the sources are complete, the record is written and either appended after the log's
 * current line or handed to the insert or replace edit. The pending operation, picked operands and
 * edit mode are shared by these steps, so the log is written before they are reset.
 */
#include "project/operation_manager.h"

#include <string>

#include "operations/operation_families.h"
#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "project/run_host.h"

namespace {

constexpr int kArrowCursor = OZO_RunView::kArrowCursor;

// The cursor shown while source k + 1 is awaited; the arrow when the operation has none for it.
int CursorAfter(const OZO_Oper& op, size_t k) {
    // The list is indexed from the second source: k = 1 gives cursorIds[0], k = 2 gives
    // cursorIds[1]. For k = 0 or a k past the list the arrow is returned.
    return k >= 1 && k - 1 < op.cursorIds.size() ? op.cursorIds[k - 1] : kArrowCursor;
}

}  // namespace

OZO_OpMangr::OZO_OpMangr()
    : createOperation(CreateOperation), startThread([](std::function<void()> body) { return std::thread(std::move(body)); }) {}

OZO_OpMangr::~OZO_OpMangr() {
    CloseWorker();
    ClearTransactions();
    // The pending operation is deleted here only when the store does not hold it; otherwise it
    // would be freed under the store.
    if (picking_.pendingOperation_ && !store.Contains(picking_.pendingOperation_)) delete picking_.pendingOperation_;
    picking_.pendingOperation_ = nullptr;
}

// True tells the caller to give up. False means no operation is current, or that a finished one
// was released on the way, so the call can change state.
bool OZO_OpMangr::RefuseWhileWorking() {
    if (!execution_.currentOperation_.load()) return false;
    if (IsWorkerRunning()) return true;
    // The worker has ended but the run loop has not yet taken its completion (the log's move to the
    // block's end, the error report, the next step): releasing it here would lose that.
    if (execution_.workerTarget_.load() && !execution_.interrupted_ && !execution_.abortRequested_) return true;
    // Reached with no worker running and either no completion awaited or the run interrupted or
    // aborted.
    ReleaseWorker();
    return false;
}

void OZO_OpMangr::PostRunStep() {
    QObject* target = view ? view->MessageTarget() : nullptr;
    if (!target) return;
    execution_.runStepQueued_ = true;
    ozo::PostMessage(target, ozo::UM_RUN_STEP, 0, 0);
}

// True only when further sources are awaited. False also covers an operation with one source that
// has already been applied, so it is not by itself a sign of failure.
bool OZO_OpMangr::ArmOperation(int opCode) {
    picking_.armed_ = false;
    if (RefuseWhileWorking()) return false;
    OZO_Oper* op = createOperation ? createOperation(opCode) : nullptr;
    if (!op) return false;
    if (!operandManager || !operandManager->CurrentOperand()) {
        // The operation has not become pending yet, so nothing else would free it.
        delete op;
        return false;
    }
    SetPendingOperation(op);
    picking_.waitingForSources_ = false;
    const int sources = op->descriptor.sourceCount;
    if (sources <= 0) return false;
    if (sources == 1) {
        ApplyToSelectedOperand();
        return false;
    }
    SetOperationCursor(CursorAfter(*op, 1));
    picking_.waitingForSources_ = true;
    picking_.armed_ = true;
    return true;
}

// Takes over the operation only when there is a current operand; without one it returns early and
// the caller still owns it.
void OZO_OpMangr::SetPendingOperation(OZO_Oper* op) {
    OZO_Operand* current = operandManager ? operandManager->CurrentOperand() : nullptr;
    if (!current) return;
    // A newly armed operation replaces one still waiting for its sources.
    if (picking_.pendingOperation_ && picking_.pendingOperation_ != op && !store.Contains(picking_.pendingOperation_) &&
        picking_.pendingOperation_ != execution_.currentOperation_.load())
        delete picking_.pendingOperation_;
    picking_.pendingOperation_ = op;
    picking_.picked_.clear();
    if (op && op->descriptor.sourceCount > 0) {
        picking_.picked_.push_back(current);
        op->AddSource(current);
        // Copies made during an insert take their ids by counting up from this one.
        editing_.editIdCounter_ = current->Id();
    }
}

void OZO_OpMangr::ApplyToSelectedOperand() {
    OZO_Operand* current = operandManager ? operandManager->CurrentOperand() : nullptr;
    OZO_Oper* op = picking_.pendingOperation_;
    if (!current || !op) return;
    TextLines copyLines;
    int copyCount = 0;
    if (editing_.editMode_ == OZO_EditKind::ReplaceInputs) {
        // A source must have a lower id than the replaced operation's destination: with target 7,
        // operand 6 is accepted while 7 and 8 are refused.
        if (current->Id() >= editing_.replaceTargetId_) {
            TellOverView(view,
                         "Cannot use operand: one of selected operands has an ID higher than destination ID for "
                         "this operation!");
            SetEditKind(OZO_EditKind::None);
            return;
        }
        copyCount = PrepareReplacement(copyLines);
    } else {
        op->RecordSources();
        operandManager->PlaceDestinations(*op);
        op->WriteRecord();
    }
    if (editing_.editMode_ == OZO_EditKind::InsertAfter || editing_.editMode_ == OZO_EditKind::ReplaceInputs) {
        if (editing_.editMode_ == OZO_EditKind::InsertAfter) AddOperationInLog(op, copyLines, copyCount);
        else ReplaceOperationInLog(copyLines, copyCount);
        // Must follow the log edit, since this may delete the operation whose record the edit
        // uses.
        DropPendingOperation();
        SetEditKind(OZO_EditKind::None);
        // Without new lines (the edit refused) there is nothing to re-run.
        if (editing_.rerunPending_) StartFirstStep();
        return;
    }
    AppendToLog(op);
    DropPendingOperation();
    PushTransaction();
    PostRunStep();
}

// Returns 1 while more sources are needed, -2 when the pick breaks an edit's id rule, and 0 when
// nothing awaits a source or the pending operation is the one running. Both a missing current
// operand and a completed pick give -1.
int OZO_OpMangr::PickOperand() {
    if (picking_.pendingOperation_ && picking_.pendingOperation_ == execution_.currentOperation_.load()) return 0;
    OZO_Operand* current = operandManager ? operandManager->CurrentOperand() : nullptr;
    if (!current) return -1;
    // An insert accepts no source with a higher id than the first one picked: after 5, operand 6
    // is refused, 5 or 3 is not.
    const bool refusedAfter = editing_.editMode_ == OZO_EditKind::InsertAfter && !picking_.picked_.empty() &&
                              current->Id() > picking_.picked_[0]->Id();
    const bool refusedReplace =
        editing_.editMode_ == OZO_EditKind::ReplaceInputs && current->Id() >= editing_.replaceTargetId_;
    if (refusedAfter || refusedReplace) {
        SetArrowCursor();
        SetEditKind(OZO_EditKind::None);
        operandManager->ClearMarks();
        return -2;
    }
    OZO_Oper* op = picking_.pendingOperation_;
    if (!picking_.waitingForSources_ || !op) {
        SetArrowCursor();
        return 0;
    }
    picking_.picked_.push_back(current);
    op->AddSource(current);
    // With three sources needed, the second pick makes the size 2, shows cursorIds[1] and returns
    // 1; the third falls through to the log write.
    if (int(picking_.picked_.size()) < op->descriptor.sourceCount) {
        picking_.waitingForSources_ = true;
        SetOperationCursor(CursorAfter(*op, picking_.picked_.size()));
        return 1;
    }
    const bool edit =
        editing_.editMode_ == OZO_EditKind::InsertAfter || editing_.editMode_ == OZO_EditKind::ReplaceInputs;
    if (editing_.editMode_ == OZO_EditKind::ReplaceInputs) {
        TextLines copyLines;
        const int copyCount = PrepareReplacement(copyLines);
        ReplaceOperationInLog(copyLines, copyCount);
    } else {
        op->RecordSources();
        std::vector<const OZO_Operand*> sources(picking_.picked_.begin(), picking_.picked_.end());
        std::vector<int> owners;
        // Sources found here are replaced by copies, and the operation is recorded on those copies
        // instead of the picked operands.
        if (operandManager->FindSourcesLeftOfLastColumn(sources, owners)) {
            ApplyWithSourceCopies(owners);
        } else {
            operandManager->PlaceDestinations(*op);
            op->WriteRecord();
            if (editing_.editMode_ == OZO_EditKind::InsertAfter) AddOperationInLog(op, {}, 0);
            else AppendToLog(op);
        }
    }
    // Clears the picked operands too, so it comes after the copy step that reads them.
    DropPendingOperation();
    // An edit's re-run pushes a record per replayed step; an append pushes its own.
    if (edit) {
        SetEditKind(OZO_EditKind::None);
        if (editing_.rerunPending_) PostRunStep();
    } else {
        PushTransaction();
        PostRunStep();
    }
    SetArrowCursor();
    return -1;
}

// Writes one copy block per owner, then a fresh operation whose sources point at the copies. The
// copies' blocks come first because the log is executed in order.
void OZO_OpMangr::ApplyWithSourceCopies(const std::vector<int>& ownerIds) {
    OZO_Oper* pending = picking_.pendingOperation_;
    if (!pending || !operandManager || !logManager) return;
    const OZO_OpdStore& operands = operandManager->Store();
    std::vector<int> pickedIds;
    for (const OZO_Operand* p : picking_.picked_) pickedIds.push_back(p->Id());
    std::vector<OZO_Rect> frames;
    operands.PlanColumnCopies(pickedIds, frames);

    // First id for the copies: an insert counter standing at 5 gives 6, while an append with 12
    // operands in the store gives 13.
    int c =
        editing_.editMode_ == OZO_EditKind::InsertAfter ? ++editing_.editIdCounter_ : int(operands.Count()) + 1;
    TextLines copyLines;
    std::vector<std::unique_ptr<OZO_Operand>> copies;
    for (size_t i = 0; i < ownerIds.size() && i < frames.size(); ++i) {
        const OZO_Operand* owner = operands.FindById(ownerIds[i]);
        if (!owner) continue;
        std::unique_ptr<OZO_Oper> copy(createOperation(4));
        if (!copy) continue;
        copy->SetOperandIds(ownerIds[i], owner->Frame(), c, frames[i]);
        if (editing_.editMode_ == OZO_EditKind::InsertAfter) {
            copy->AppendRecordTo(copyLines);
        } else if (copies.empty()) {
            // The log is cut once, before the first copy. Cutting again at the same current line
            // would remove the copy blocks just appended.
            execution_.replaying_ = false;
            logManager->TruncateLog(logManager->OperationLog().CurrentLine());
            logManager->AppendBlock(copy->recordLines);
        } else {
            logManager->AppendBlock(copy->recordLines);
        }
        // A temporary operand carrying the copy's id and its owner's id, so the new operation can
        // record it as a source before the copy has been run.
        auto stand = std::make_unique<OZO_Operand>(frames[i], owner->Kind());
        stand->SetId(c);
        stand->SetOwnerId(ownerIds[i]);
        stand->SetName(std::to_string(c));
        copies.push_back(std::move(stand));
        // Advances only for a copy actually made, which keeps the ids consecutive when an owner is
        // skipped.
        ++c;
    }

    std::unique_ptr<OZO_Oper> d(createOperation(pending->descriptor.code));
    if (!d) return;
    for (size_t i = 0; i < pending->sources.size(); ++i) {
        OZO_Operand* source = pending->sources[i];
        if (!source) continue;
        const int recorded = i < pending->sourceIds.size() ? pending->sourceIds[i] : source->Id();
        OZO_Operand* given = source;
        for (const auto& copy : copies) {
            // Matches a copy made of the recorded source, or, when the source is itself a copy,
            // one made of the same owner. Without a match the source is used as picked.
            if (copy->OwnerId() == recorded || (source->OwnerId() != source->Id() && copy->OwnerId() == source->OwnerId())) {
                given = copy.get();
                break;
            }
        }
        d->AddSource(given);
    }
    d->RecordSources();
    const int count = int(copies.size());
    // c - count is the first copy's id: copies 13 and 14 leave c at 15, so 2 and 13 are passed.
    operandManager->AssignDestinationIds(*d, count, c - count);
    d->WriteRecord();
    if (editing_.editMode_ == OZO_EditKind::InsertAfter) AddOperationInLog(d.get(), copyLines, count);
    else if (count == 0) AppendToLog(d.get());
    else logManager->AppendBlock(d->recordLines);
    // The stand-ins were only sources of the record.
    d->sources.clear();
}

void OZO_OpMangr::AppendToLog(OZO_Oper* op) {
    if (!op || !logManager) return;
    execution_.replaying_ = false;
    // Blocks after the current line, those a redo would have run, are dropped before the new one
    // is added.
    logManager->TruncateLog(logManager->OperationLog().CurrentLine());
    logManager->AppendBlock(op->recordLines);
}

void OZO_OpMangr::SetOperationCursor(int cursorId) {
    // Only the low 16 bits are passed on: 0x12345 becomes 0x2345.
    if (view) view->SetClassCursor(cursorId & 0xFFFF);
}

void OZO_OpMangr::SetArrowCursor() {
    if (view) view->SetClassCursor(kArrowCursor);
}

// Ends the wait for sources and forgets the picks as well as restoring the arrow.
void OZO_OpMangr::ResetCursor() {
    picking_.waitingForSources_ = false;
    SetArrowCursor();
    picking_.picked_.clear();
}

void OZO_OpMangr::DropPendingOperation() {
    // An operation held by the store or currently running is only let go of, not deleted, because
    // it is still in use there.
    if (picking_.pendingOperation_ && !store.Contains(picking_.pendingOperation_) &&
        picking_.pendingOperation_ != execution_.currentOperation_.load())
        delete picking_.pendingOperation_;
    picking_.pendingOperation_ = nullptr;
    ResetCursor();
}
