#include "workbench/edit_modes.h"

#include <QSize>

#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "workbench/command_table.h"

using namespace view_command;

namespace {

// The confirmations of a delete: Yes and No with the warning icon.
bool Confirm(const char* text) {
    OZO_Question box;
    box.text = text;
    box.caption = "Confirm Delete action";
    box.flags = OZO_Question::kYesNo | OZO_Question::kExclamation;
    return Ask(box).button == OZO_Answer::kIdYes;
}

void Tell(const char* text) {
    OZO_Question box;
    box.text = text;
    box.flags = OZO_Question::kOk;
    Ask(box);
}

}  // namespace

void OZO_EditModes::OnCommand(int id) {
    // An edit under a running operation would rewind the log beneath it.
    if (target_.Manager().OperationRunning()) return;
    int mode = 0;
    int cursor = 0;
    switch (id) {
        case kDeleteOperationChain: mode = 1, cursor = kDeleteCursor; break;
        case kAddOperation: mode = 2, cursor = kAddCursor; break;
        case kInsertInputBefore: mode = 3, cursor = kInsertBeforeCursor; break;
        case kInsertOperationAfter: mode = 4, cursor = kInsertAfterCursor; break;
        case kInsertProjectAfter: mode = 5, cursor = kInsertAfterCursor; break;
        case kReplaceOperationInputs: mode = 6, cursor = kReplaceTargetCursor; break;
        case kRevertExtendedEdit:
            target_.SetEditMode(8);
            if (!target_.RevertExtendedEdit()) {
                // Nothing runs that would end the mode.
                target_.SetEditMode(0);
                Tell("Cannot restore last modified operation chain. The backup store is missing");
            }
            return;
        default: return;
    }
    target_.SetEditMode(mode);
    target_.SetCursor(cursor);
}

void OZO_EditModes::MarkFrom(int firstId) {
    for (const auto& operand : target_.Operands().store.operands)
        if (operand->id >= firstId) operand->marked = true;
}

void OZO_EditModes::DeleteClicked(OZO_Operand& operand) {
    OZO_OpMangr& manager = target_.Manager();
    if (manager.Store().IsOperandSaved(&operand) && Confirm("Delete Save operation only?")) {
        const bool ok = target_.DeleteSaveOperation(operand);
        target_.DeleteDone(ok);
        if (!ok) Tell("Error deleting save operation");
        return;
    }
    if (!Confirm("Delete this operation and all operations depending on it!")) return;
    const bool ok = target_.DeleteOperationChain(operand.id);
    target_.DeleteDone(ok);
    if (!ok) Tell("No operation was deleted");
}

void OZO_EditModes::OnClick(QPoint cell, QSize cellSize) {
    const int mode = target_.EditMode();
    if (target_.PendingOperation() || mode == 0) return;
    OZO_OpMangr& manager = target_.Manager();
    // The click repeats the commands' test: nothing changes under a running operation.
    if (manager.OperationRunning()) return;
    OZO_OpdMangr& operands = target_.Operands();
    OZO_Operand* operand = operands.store.FindOperandAt(cell);
    if (!operand) return;
    operands.currentOperand = operand;
    switch (mode) {
        case 1: DeleteClicked(*operand); break;
        case 2: target_.ShowOperandMenu(cell); break;
        case 3:
            manager.Editing().SetEditMode(1);
            operands.placementMode = 1;
            target_.SetNewOperandCell({operand->frame.left, operand->frame.top, operand->frame.left + cellSize.width(),
                                       operand->frame.top + cellSize.height()});
            target_.ShowOperandMenu(cell);
            break;
        case 4:
            manager.Editing().SetEditMode(2);
            operands.placementMode = 2;
            MarkFrom(operand->id + 1);
            target_.Invalidate();
            target_.ShowOperandMenu(cell);
            break;
        case 5: target_.InsertProjectAfter(); break;
        case 6:
            target_.SetEditMode(7);
            target_.SetCursor(kReplaceSourceCursor);
            MarkFrom(operand->id);
            manager.Editing().SetReplaceTargetId(operand->id);
            target_.Invalidate();
            return;
        case 7: {
            const OZO_Oper* old = manager.Store().FindByOperandId(manager.Editing().ReplaceTargetId());
            if (!old) return;
            manager.Editing().SetEditMode(3);
            operands.placementMode = 3;
            target_.SetPendingOperation(target_.ArmOperation(old->descriptor.code));
            return;
        }
        default: return;
    }
    target_.SetEditMode(0);
    target_.SetCursor(kArrowCursor);
}
