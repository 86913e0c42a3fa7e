// The extended edits of a project: delete a chain or a save, insert an input before or an operation
// after an operand, replace an operation's inputs, insert another project, revert the last edit. Each
// keeps the old lines as the revert copy and re-runs the project from the edit point.
#include <algorithm>

#include "engine/core/raise_status.h"
#include "operations/catalogue/operation_catalogue.h"
#include "project/operation_manager.h"
#include "project/run_host.h"

namespace {

// The operation PrepareReplacement creates to bring a source into the column where the replaced
// operation expects it.
constexpr int kCopyCode = operation_code::OZO_icopyOp;

}  // namespace

bool OZO_OpMangr::OperationRunning() const {
    return execution_.Running();
}

// Asks the view only during a replay; with no view, or outside a replay, the step goes ahead. A
// refusal ends both the replay and the edit.
bool OZO_OpMangr::ConfirmFirstStep() {
    if (!execution_.replaying_ || !view || view->ConfirmReplayedStep()) return true;
    // Refused before the step began, as the run loop refuses a later one.
    execution_.replaying_ = false;
    EndEdit();
    return false;
}

// The step is taken back before anyone hears of the error. HandleOperationError is the fallback,
// reached only when there is no view or the view does not take the error.
void OZO_OpMangr::FailFirstStep(int code) {
    AbortOperation();
    if (view && view->ReportStepError(code)) return;
    HandleOperationError(code);
}

// Returns 0 when the step is refused, otherwise what RunFirstStep gives.
int OZO_OpMangr::StartFirstStep() {
    if (!ConfirmFirstStep()) return 0;
    return RunFirstStep();
}

// Brings the log's operand records up to date from the operand store. With no operand manager the
// records become empty.
void OZO_OpMangr::RewriteOperandLog() {
    if (!logManager) return;
    TextLines records;
    if (operandManager) operandManager->Store().WriteOperandLog(records);
    logManager->TakeOperandRecords(std::move(records));
}

// Swaps in the edited logs, which the caller must have composed beforehand from the operations
// still present, since the rewind may free them. Nothing runs yet: the pending rerun and the
// replay flag are only set, and the first step is started separately.
void OZO_OpMangr::RebuildAfterEdit(int line, const TextLines& newLogLines, const TextLines& newOperandLines) {
    if (!logManager) return;
    RewriteOperandLog();
    RewindTo(line);
    // The copy must be kept after the operand records are refreshed and before the new lines
    // arrive; any later, and a revert would bring back the edited project.
    logManager->KeepRevertCopy();
    logManager->TakeOperationLines(newLogLines);
    logManager->TakeOperandRecords(newOperandLines);
    SetEditKind(OZO_EditKind::None);
    editing_.rerunPending_ = true;
    execution_.replaying_ = true;
}

// The result tells whether the chain was deleted, not whether the rerun went well. A line still
// negative after the deletion means there is nothing to rerun.
bool OZO_OpMangr::DeleteOperationChain(int operandId) {
    if (!logManager || OperationRunning()) return false;
    int line = -1;
    if (!logManager->DeleteOperationChain(operandId, line)) return false;
    if (line >= 0) {
        execution_.replaying_ = true;
        try {
            RerunFrom(line);
        } catch (const OZOengine::RaisedStatus& raised) {
            // The chain is gone either way; the failed step is taken back and a revert offered.
            FailFirstStep(raised.Status());
        }
    }
    return true;
}

bool OZO_OpMangr::DeleteSaveOperation(OZO_Operand* operand) {
    if (!logManager || !operand || OperationRunning()) return false;
    const int code = store.GetSaveOperationCode(operand);
    if (code == 0) return false;
    // The operand's id alone is not enough, as other operations may use the same operand; the
    // save's code picks the right block.
    const int p = logManager->OperationLog().FindConsumerByCode(operand->Id(), code);
    if (p < 0) return false;
    // A save makes no operand: an operand copy of an earlier edit must not come back with a revert.
    if (!logManager->DeleteSaveBlock(p)) return false;
    int r = p < 1 ? 0 : logManager->OperationLog().FindPrecedingBlock(p - 1);
    if (r < 0) r = 0;
    execution_.replaying_ = true;
    try {
        RerunFrom(r);
    } catch (const OZOengine::RaisedStatus& raised) {
        FailFirstStep(raised.Status());
    }
    return true;
}

// The new input takes over id a, so the operand holding a must move up with all later ones. That
// is why the boundary is a - 1: with a = 3 and one destination, ids above 2 move by one and the
// old 3 becomes 4.
void OZO_OpMangr::InsertInputOperationBefore(OZO_Oper* inputOp) {
    if (!inputOp || !logManager || !operandManager || inputOp->destinationIds.empty()) return;
    const int a = inputOp->destinationIds.front();
    TextLines newLog;
    store.WriteOperationLogWithInputBefore(a, inputOp, newLog);
    TextLines newOperands;
    operandManager->Store().WriteOperandLogShifted(a - 1, inputOp->DestinationCount(), newOperands);
    // Looked up while the log still has its old lines. When no producer is found, the edit stops
    // here with the logs unchanged.
    editing_.rerunLine_ = logManager->OperationLog().FindProducer(a);
    if (editing_.rerunLine_ < 0) return;
    // The rewind may free the operation: its count is taken first.
    const int shift = inputOp->DestinationCount();
    RebuildAfterEdit(editing_.rerunLine_, newLog, newOperands);
    // Same boundary and count as the operand records, so that the file lists and the records agree
    // on the new ids.
    logManager->ShiftFileLists(a - 1, shift);
}

void OZO_OpMangr::AddOperationInLog(OZO_Oper* op, const TextLines& copyLines, int copyCount) {
    OZO_Oper* pending = picking_.pendingOperation_;
    if (!op || !pending || !logManager || !operandManager) return;
    int b = 0;
    // A source operand at hand is preferred; the recorded id serves when there is none. With
    // neither there is no place to insert at, and nothing is changed.
    if (!pending->sources.empty() && pending->sources.front()) b = pending->sources.front()->Id();
    else if (!pending->sourceIds.empty()) b = pending->sourceIds.front();
    else return;
    TextLines newLog;
    store.WriteOperationLogWithOperationAfter(b, op, copyLines, copyCount, newLog);
    TextLines newOperands;
    // Operand b keeps its id and only later ones move, so the boundary is b itself. Copies count
    // as new operands too: b = 5, one destination and two copies move ids above 5 by three.
    operandManager->Store().WriteOperandLogShifted(b, op->DestinationCount() + copyCount, newOperands);
    editing_.rerunLine_ = logManager->OperationLog().FindProducer(b);
    if (editing_.rerunLine_ < 0) return;
    // The rewind may free the operation: its count is taken first.
    const int shift = op->DestinationCount() + copyCount;
    RebuildAfterEdit(editing_.rerunLine_, newLog, newOperands);
    logManager->ShiftFileLists(b, shift);
}

// Makes the pending operation stand in for the old one: it takes over the destination ids and
// frames, and each source outside the expected column is routed through a copy operation. The
// copies' records go to copyLines and their number is returned, the two values
// ReplaceOperationInLog works with. 0 means no copies, or that something needed was not there.
int OZO_OpMangr::PrepareReplacement(TextLines& copyLines) {
    OZO_Oper* op = picking_.pendingOperation_;
    OZO_Oper* old = store.FindByOperandId(editing_.replaceTargetId_);
    if (!op || !old || !operandManager || old->destinationIds.empty() || old->sourceIds.empty()) return 0;
    const OZO_OpdStore& operands = operandManager->Store();
    const OZO_Operand* d = operands.FindById(old->destinationIds.front());
    const OZO_Operand* s = operands.FindById(old->sourceIds.front());
    if (!d || !s) return 0;
    const int thumbWidth = operands.Layout().thumbWidth > 0 ? operands.Layout().thumbWidth : 120;
    // One destination width plus half a thumbnail to the left of the destination: with left 500,
    // right 620 and thumbWidth 120 this is 1000 - 620 - 60 = 320.
    const int column = 2 * d->Frame().left - d->Frame().right - thumbWidth / 2;
    std::vector<int> noted;
    for (size_t i = 0; i < old->sourceIds.size() && i < op->sources.size(); ++i) {
        const OZO_Operand* source = op->sources[i];
        if (source && source->Frame().left != column) noted.push_back(source->Id());
    }
    // The destination records are the old operation's; its operands stay the operand store's.
    op->destinationIds = old->destinationIds;
    op->destinationFrames = old->destinationFrames;
    // Must come before the loop below, which redirects the recorded source ids to the copies.
    op->RecordSources();
    const int k = int(noted.size());
    if (k == 0) return 0;
    // The copies take the ids from the old destination on, and the destination moves behind them:
    // with old id 7 and two copies, the copies are 7 and 8 and the destination is 9.
    op->destinationIds.front() += k;
    int c = old->destinationIds.front();
    std::vector<int> taken;
    for (int m : noted) {
        const OZO_Operand* source = operands.FindById(m);
        if (!source) continue;
        std::unique_ptr<OZO_Oper> copy(createOperation ? createOperation(kCopyCode) : nullptr);
        if (!copy) continue;
        const OZO_Rect place = operands.FindFreePlace(d->Frame().top, s->Frame().left, taken);
        // The copies are not in the operand store yet, so the places already given are passed
        // along to keep the next copy off them.
        taken.push_back(place.top);
        copy->SetOperandIds(m, source->Frame(), c, place);
        copy->AppendRecordTo(copyLines);
        // Every use of the source is redirected, as one operand may be an input more than once.
        for (size_t i = 0; i < op->sourceIds.size(); ++i) {
            if (op->sourceIds[i] != m) continue;
            op->sourceIds[i] = c;
            if (i < op->sourceFrames.size()) op->sourceFrames[i] = place;
        }
        ++c;
    }
    return k;
}

void OZO_OpMangr::ReplaceOperationInLog(const TextLines& copyLines, int copyCount) {
    OZO_Oper* old = store.FindByOperandId(editing_.replaceTargetId_);
    if (!old || !picking_.pendingOperation_ || !logManager || !operandManager || old->destinationIds.empty()) return;
    const int first = old->destinationIds.front();
    TextLines newLog;
    store.WriteOperationLogReplacing(old, picking_.pendingOperation_, copyLines, copyCount, newLog);
    // The new operation reuses the old destinations, so only the copies need room: ids from first
    // on move by copyCount, and with no copies nothing moves.
    TextLines newOperands;
    operandManager->Store().WriteOperandLogShifted(first - 1, copyCount, newOperands);
    editing_.rerunLine_ = logManager->OperationLog().FindProducer(editing_.replaceTargetId_);
    if (editing_.rerunLine_ < 0) return;
    RebuildAfterEdit(editing_.rerunLine_, newLog, newOperands);
    logManager->ShiftFileLists(first - 1, copyCount);
}

void OZO_OpMangr::InsertProjectOperations(int insertedOperandCount, const TextLines& insertedLogLines,
                                          const TextLines& insertedOperandLines) {
    if (!logManager || !operandManager || !operandManager->CurrentOperand() || OperationRunning()) return;
    // The id is taken now, because the rewind in RebuildAfterEdit may free the current operand.
    const int b = operandManager->CurrentOperand()->Id();
    editing_.rerunLine_ = logManager->OperationLog().FindProducer(b);
    if (editing_.rerunLine_ < 0) return;
    TextLines newLog;
    store.WriteOperationLogWithProject(b, insertedOperandCount, insertedLogLines, newLog);
    TextLines newOperands;
    operandManager->Store().WriteOperandLogReplacing(b, insertedOperandCount, insertedOperandLines, newOperands);
    RebuildAfterEdit(editing_.rerunLine_, newLog, newOperands);
    logManager->ShiftFileLists(b, insertedOperandCount);
    DropPendingOperation();
    // This edit starts its own rerun, once the logs and file lists carry the new ids.
    StartFirstStep();
}

// Returns true once the copy is restored, even if the replay then fails at a step.
bool OZO_OpMangr::RevertExtendedEdit() {
    if (!logManager || OperationRunning()) return false;
    // Without the log's copy nothing is reverted, the operand records neither.
    if (logManager->OperationLog().SavedLines().empty()) return false;
    logManager->RestoreRevertCopy();
    // Lists back: the run buttons with them.
    if (batch_.runMode_ == OZO_RunMode::Idle && !logManager->FileLists().empty()) batch_.runMode_ = OZO_RunMode::Ready;
    execution_.replaying_ = true;
    try {
        // The restored log is replayed from its first line, whichever line the edit began at.
        RerunFrom(0);
    } catch (const OZOengine::RaisedStatus& raised) {
        FailFirstStep(raised.Status());
    }
    return true;
}
