// The project view's side of the extended edits: the edit-mode machine's target and the choice of
// the project to insert.
#include <algorithm>

#include "platform/events/question_hook.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "project/run/run_loop.h"
#include "workbench/edit_dialogs.h"
#include "workbench/edit_modes.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"

namespace {

// Adapter through which the edit-mode machine reaches the view and its document. Mode, cursor and
// cell calls go to the view; deleting, reverting and arming go to the document's operation
// manager. It holds plain references, so it must not outlive either object; the view keeps it in
// editTarget_.
class ViewEditTarget : public OZO_EditTarget {
public:
    explicit ViewEditTarget(COzoView& view) : view_(view), doc_(view.GetDocument()) {}
    OZO_OpMangr& Manager() override { return doc_.OpManager(); }
    OZO_OpdMangr& Operands() override { return doc_.OpdManager(); }
    OZO_ViewEditMode EditMode() const override { return view_.EditMode(); }
    void SetEditMode(OZO_ViewEditMode mode) override { view_.SetEditMode(mode); }
    bool PendingOperation() const override { return doc_.OpManager().Picking().Armed(); }
    void SetCursor(int cursorId) override { view_.SetViewCursor(cursorId); }
    void Invalidate() override { view_.InvalidateView(); }
    void SetNewOperandCell(const OZO_Rect& cell) override { view_.ChooseNewOperandCell(cell); }
    void ShowOperandMenu(QPoint point) override { doc_.ShowOperandMenu(point); }
    bool DeleteSaveOperation(OZO_Operand& operand) override { return doc_.OpManager().DeleteSaveOperation(&operand); }
    bool DeleteOperationChain(int operandId) override { return doc_.OpManager().DeleteOperationChain(operandId); }
    // The document is marked modified only on success, but the views are refreshed either way.
    void DeleteDone(bool ok) override {
        if (ok) doc_.SetModifiedFlag(true);
        doc_.UpdateAllViews();
    }
    void InsertProjectAfter() override { view_.InsertProjectAfter(); }
    bool RevertExtendedEdit() override { return doc_.OpManager().RevertExtendedEdit(); }
    bool ArmOperation(int opCode) override { return doc_.OpManager().ArmOperation(opCode); }

private:
    COzoView& view_;
    COzoDoc& doc_;
};

}  // namespace

// Built on first use, then reused. The target must exist before the machine, which is constructed
// with a reference to it.
OZO_EditModes& COzoView::EditModes() {
    if (!editModes_) {
        editTarget_ = std::make_unique<ViewEditTarget>(*this);
        editModes_ = std::make_unique<OZO_EditModes>(*editTarget_);
    }
    return *editModes_;
}

// Returns true whatever the code; the result says nothing about the error itself.
bool COzoView::ReportStepError(int code) {
    RunLoop().ReportOperationError(code);
    return true;
}

bool COzoView::ConfirmReplayedStep() { return document_.ConfirmReplayedStep(); }

bool COzoView::ProjectHasFile() const { return !document_.GetPathName().isEmpty(); }

void COzoView::InsertProjectAfter() {
    std::vector<COzoDoc*> others = OpenProjects();
    // Takes this document out of the list, so a project is never offered for insertion into
    // itself.
    others.erase(std::remove(others.begin(), others.end(), &document_), others.end());
    std::vector<ProjectChoice> choices;
    // Choices keep the order of others, so the index the dialog returns also selects the document:
    // choice 0 is others[0].
    for (const COzoDoc* doc : others) choices.push_back({doc->GetTitle(), doc->GetPathName()});
    OZO_DlgSelInsProj dialog(choices, window());
    if (RunModalDialog(dialog) != QDialog::Accepted) return;
    const int chosen = dialog.ChosenProject();
    if (chosen < 0 || chosen >= int(others.size())) return;
    // The dialog may have outlived the project it offered.
    COzoDoc* other = others[size_t(chosen)];
    const std::vector<COzoDoc*>& open = OpenProjects();
    // Only the pointer value is compared here; other is not dereferenced until it is found among
    // the projects still open.
    if (std::find(open.begin(), open.end(), other) == open.end()) return;
    document_.InsertProject(*other);
    document_.UpdateAllViews();
}
