// The project view's command table: the routes and rules of command_table.h applied to this view.
#include <algorithm>

#include "operands/operand_store.h"
#include "operations/operation.h"
#include "platform/events/question_hook.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/run_loop.h"
#include "workbench/command_table.h"
#include "workbench/comment_dialog.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"

namespace {

// Gathers all the enabling rules ask about, read anew on each call. CommandEnabled and
// DisabledReason both go through it, so whether a command is greyed and the reason shown for it
// rest on the same facts.
CommandState ReadCommandState(const COzoView& view) {
    const COzoDoc& doc = view.GetDocument();
    CommandState s;
    s.pendingOperation = doc.OpManager().Picking().Armed();
    s.editMode = view.EditMode();
    s.runMode = doc.OpManager().Batch().RunMode();
    s.backupEmpty = doc.LogManager().OperationLog().SavedLines().empty();
    const auto& operands = doc.OpdManager().Store().Operands();
    s.operandCount = operands.size();
    // One operand with input flag 0 is enough; null entries are passed over, and an empty store
    // gives false.
    s.anyOperandNotFromFile =
        std::any_of(operands.begin(), operands.end(), [](const auto& o) { return o && o->InputFlag() == 0; });
    // The only fact here that comes neither from this view nor from its document.
    s.openProjects = OpenProjects().size();
    s.operationRunning = doc.OpManager().OperationRunning();
    s.hasFileLists = !doc.LogManager().FileLists().empty();
    return s;
}

}  // namespace

// False means the command is not this view's, so the caller may offer it elsewhere. True means it
// was taken, which covers a greyed command and a handler that found nothing to do.
bool COzoView::OnCommand(int id) {
    const CommandRoute route = RouteCommand(id);
    if (route.handler == ViewHandler::None) return false;
    // As the class library did: a command whose rule greys it is taken but not run (accelerators,
    // menus built before the state changed).
    if (CommandEnabled(id) == false) return true;
    switch (route.handler) {
        case ViewHandler::None: return false;
        case ViewHandler::Operation: OnOperationCommand(id); break;
        case ViewHandler::SaveImageAs: OnSaveImageAs(route.argument); break;
        case ViewHandler::SaveValue: OnSaveValue(); break;
        case ViewHandler::SaveHistogram: OnSaveHistogram(); break;
        case ViewHandler::ReplaceOperand: OnReplaceOperand(); break;
        case ViewHandler::AddImage: OnAddImage(); break;
        case ViewHandler::CreateImageHere: OnCreateImageHere(); break;
        case ViewHandler::AddValue: OnAddValue(); break;
        case ViewHandler::CreateValueHere: OnCreateValueHere(); break;
        case ViewHandler::OperandComment: OnOperandComment(); break;
        case ViewHandler::FileBatch: OnFileBatch(); break;
        case ViewHandler::RunProject: OnRunProject(); break;
        case ViewHandler::RewindProject: OnRewindProject(); break;
        case ViewHandler::RunProjectOneFile: OnRunProjectOneFile(); break;
        case ViewHandler::ExtendedEdit: OnExtendedEdit(route.argument); break;
        case ViewHandler::FilePrint: OnFilePrint(); break;
        case ViewHandler::FilePrintDirect: OnFilePrintDirect(); break;
        case ViewHandler::FilePrintPreview: OnFilePrintPreview(); break;
        case ViewHandler::CalibrationUnit: OnCalibrationUnit(route.argument); break;
    }
    return true;
}

std::optional<bool> COzoView::CommandEnabled(int id) const {
    // No row means no rule, which is not the same as disabled: the empty optional does not equal
    // false, so the comparison in OnCommand lets such a command run.
    if (!FindEnablingRow(id)) return std::nullopt;
    return CommandEnabledIn(id, ReadCommandState(*this));
}

std::string COzoView::DisabledReason(int id) const { return ::DisabledReason(id, ReadCommandState(*this)); }

void COzoView::OnOperationCommand(int id) {
    const int code = OperationCodeForCommand(id);
    // Code 0 stands for an id without an operation; OnCommand still reports it as taken.
    if (code == 0) return;
    // The manager refuses while its worker runs; an armed operation then holds the view no longer.
    document_.OpManager().ArmOperation(code);
}

void COzoView::OnSaveImageAs(int fileType) { document_.OpManager().SaveImageAs(fileType); }

void COzoView::OnSaveValue() { document_.OpManager().SaveValue(); }

void COzoView::OnSaveHistogram() { document_.OpManager().SaveHistogram(); }

void COzoView::OnReplaceOperand() { document_.OnReplaceOperand(GetScrollPosition()); }

void COzoView::OnAddImage() { document_.OpManager().AddImageOperand(document_.OpdManager().Store().PlaceNext()); }

// The cell must be in newOperandCell_ before the command arrives; OnAddImage asks the store for
// the next place instead.
void COzoView::OnCreateImageHere() { document_.OpManager().AddImageOperand(newOperandCell_); }

void COzoView::OnAddValue() {
    document_.OpManager().AddValueOperand(document_.OpdManager().Store().PlaceNext(), QPoint(0, 0));
}

void COzoView::OnCreateValueHere() {
    const TextLines& log = document_.LogManager().OperationLog().Lines();
    // The log's growth tells whether a value was made: 12 lines before and 13 after mark the
    // project as modified, 12 and 12 leave it alone. This needs log to refer to the live lines; a
    // copy would never grow.
    const size_t before = log.size();
    document_.OpManager().AddValueOperand(newOperandCell_, GetScrollPosition());
    // A cancelled value dialog changes nothing.
    if (log.size() != before) document_.SetModifiedFlag(true);
}

void COzoView::OnOperandComment() {
    OZO_Operand* operand = document_.OpdManager().CurrentOperand();
    if (!operand) return;
    const QPoint scroll = GetScrollPosition();
    OZO_CommntDlg dialog(this);
    // The frame is in project coordinates, so the scroll position comes off: a left edge of 500 in
    // a view scrolled by 300 puts the dialog at 200.
    dialog.PlaceAt(operand->Frame().left - scroll.x(), operand->Frame().top - scroll.y());
    QString given;
    FromUtf8String(operand->Comment(), given);
    dialog.SetComment(given);
    RunModalDialog(dialog);
    // Close stores the edited text, Esc brings back the one given: take it whatever the button.
    std::string text;
    // Converted back to UTF-8 so that it can be compared with the stored comment byte for byte.
    ToUtf8String(dialog.Comment(), text);
    // The comment is saved with the project: a changed one must not be lost on closing unasked.
    if (text != operand->Comment()) document_.SetModifiedFlag(true);
    // The move gives text away, so the comparison has to come before it. The record and the tips
    // follow, once the operand holds the new comment; they are refreshed even if it is unchanged.
    operand->SetComment(std::move(text));
    operand->UpdateRecord();
    RebuildTips();
}

void COzoView::OnFileBatch() { document_.OnFileBatch(); }

void COzoView::OnRunProject() { RunLoop().OnRunProject(); }

void COzoView::OnRewindProject() { RunLoop().OnRewindProject(); }

void COzoView::OnRunProjectOneFile() { RunLoop().OnRunProjectOneFile(); }

// The id here is the argument found by RouteCommand, not the command id that OnCommand was given.
void COzoView::OnExtendedEdit(int id) { EditModes().OnCommand(id); }

void COzoView::OnCalibrationUnit(int unit) {
    // The cast gives null both when there is no current operand and when it is of another type;
    // either way the command does nothing.
    auto* value = dynamic_cast<OZO_ValDoc*>(document_.OpdManager().CurrentOperand());
    if (!value) return;
    value->SetCalibrationUnit(unit);
    // The document may be open in several windows, so all its views are updated, not just this
    // one.
    document_.UpdateAllViews();
}
