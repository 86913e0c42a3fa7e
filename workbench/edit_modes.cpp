/*
 * Turns the extended edit commands into a mode and a cursor, and lets the next click on an operand
 * carry the edit out through the target. Most modes end with that click, but replacing takes two:
 * the first picks the operand to replace, the second a source for the operation that is armed
 * again. Reverting needs no click and runs from the command itself. The mode is kept by the target
 * and not here, so both entry points read and set it there.
 */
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
    // Any answer but Yes counts as a refusal.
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
    using Mode = OZO_ViewEditMode;
    Mode mode = Mode::None;
    int cursor = 0;
    switch (id) {
        case kDeleteOperationChain: mode = Mode::DeleteChain, cursor = kDeleteCursor; break;
        case kAddOperation: mode = Mode::AddOperation, cursor = kAddCursor; break;
        case kInsertInputBefore: mode = Mode::InsertInputBefore, cursor = kInsertBeforeCursor; break;
        case kInsertOperationAfter: mode = Mode::InsertAfter, cursor = kInsertAfterCursor; break;
        case kInsertProjectAfter: mode = Mode::InsertProject, cursor = kInsertAfterCursor; break;
        case kReplaceOperationInputs: mode = Mode::PickReplaceTarget, cursor = kReplaceTargetCursor; break;
        case kRevertExtendedEdit:
            // The mode is set before the call and left set when the revert succeeds; just the
            // failure path resets it here.
            target_.SetEditMode(Mode::Revert);
            if (!target_.RevertExtendedEdit()) {
                // Nothing runs that would end the mode.
                target_.SetEditMode(Mode::None);
                Tell("Cannot restore last modified operation chain. The backup store is missing");
            }
            return;
        // An unknown command returns before the calls below, leaving the current mode and cursor
        // as they were.
        default: return;
    }
    target_.SetEditMode(mode);
    target_.SetCursor(cursor);
}

// Marks by id and clears no earlier mark. For a click on operand 5, an insert-after marks from 6
// on, while a replacement marks 5 as well.
void OZO_EditModes::MarkFrom(int firstId) {
    for (const auto& operand : target_.Operands().Store().Operands())
        if (operand->Id() >= firstId) operand->Mark(true);
}

// A saved operand brings up two questions: No to the first does not cancel but leads on to
// deleting the whole chain. DeleteDone is told of failure as well as success, but is not called
// when the user declines.
void OZO_EditModes::DeleteClicked(OZO_Operand& operand) {
    OZO_OpMangr& manager = target_.Manager();
    if (manager.Store().IsOperandSaved(&operand) && Confirm("Delete Save operation only?")) {
        const bool ok = target_.DeleteSaveOperation(operand);
        target_.DeleteDone(ok);
        if (!ok) Tell("Error deleting save operation");
        return;
    }
    if (!Confirm("Delete this operation and all operations depending on it!")) return;
    const bool ok = target_.DeleteOperationChain(operand.Id());
    target_.DeleteDone(ok);
    if (!ok) Tell("No operation was deleted");
}

void OZO_EditModes::OnClick(QPoint cell, QSize cellSize) {
    using Mode = OZO_ViewEditMode;
    const Mode mode = target_.EditMode();
    // While an armed operation holds the view, a click does not belong to an edit mode.
    if (target_.PendingOperation() || mode == Mode::None) return;
    OZO_OpMangr& manager = target_.Manager();
    // The click repeats the commands' test: nothing changes under a running operation.
    if (manager.OperationRunning()) return;
    OZO_OpdMangr& operands = target_.Operands();
    OZO_Operand* operand = operands.Store().FindOperandAt(cell);
    // A click beside the operands keeps the mode, so the user can aim again.
    if (!operand) return;
    // Must come before the switch, because inserting a project works from the current operand.
    operands.SetCurrentOperand(operand);
    switch (mode) {
        case Mode::DeleteChain: DeleteClicked(*operand); break;
        case Mode::AddOperation: target_.ShowOperandMenu(cell); break;
        case Mode::InsertInputBefore:
            manager.BeginEdit(OZO_EditKind::InsertInputBefore);
            // The new operand takes the clicked one's top-left corner at the size of one grid
            // cell: with left 200, top 100 and a cell of 80 x 60 it gets 200, 100, 280, 160.
            target_.SetNewOperandCell({operand->Frame().left, operand->Frame().top, operand->Frame().left + cellSize.width(),
                                       operand->Frame().top + cellSize.height()});
            target_.ShowOperandMenu(cell);
            break;
        case Mode::InsertAfter:
            manager.BeginEdit(OZO_EditKind::InsertAfter);
            MarkFrom(operand->Id() + 1);
            target_.Invalidate();
            target_.ShowOperandMenu(cell);
            break;
        case Mode::InsertProject: target_.InsertProjectAfter(); break;
        case Mode::PickReplaceTarget:
            target_.SetEditMode(Mode::PickReplaceSource);
            target_.SetCursor(kReplaceSourceCursor);
            MarkFrom(operand->Id());
            manager.ChooseReplaceTarget(operand->Id());
            target_.Invalidate();
            // Returns past the reset at the end, since the second click still needs the mode just
            // set.
            return;
        case Mode::PickReplaceSource: {
            // Looks up the operation that belongs to the target remembered from the first click;
            // its code is what gets armed again.
            const OZO_Oper* old = manager.Store().FindByOperandId(manager.Editing().ReplaceTargetId());
            if (!old) return;
            manager.BeginEdit(OZO_EditKind::ReplaceInputs);
            target_.ArmOperation(old->descriptor.code);
            return;
        }
        default: return;
    }
    // Reached after a declined delete too, so trying again takes a new command. The menus above
    // come first because they depend on the mode still being set.
    target_.SetEditMode(Mode::None);
    target_.SetCursor(kArrowCursor);
}
