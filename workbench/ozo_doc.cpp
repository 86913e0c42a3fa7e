/*
 * Ties one project together: it owns the log, operation, operand and memory managers and the batch
 * run, connects them when it is made and takes them down in a set order. Menu commands arrive
 * through OnCommand, other requests by direct calls. Work that would clash with a run asks first
 * whether one is going, then changes the managers or settings, marks the project as modified and
 * brings the views up to date. Message boxes and file dialogs belong to the first view's widget.
 * SetProjectPath keeps the path, the title and the time log's path in step.
 */
#include "workbench/ozo_doc.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/status_codes.h"
#include "operand_views/calibration_dialog.h"
#include "operand_views/context_menus.h"
#include "operands/memory_manager.h"
#include "operands/operand_store.h"
#include "operands/project_text.h"
#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "platform/events/utf8_text.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/run_loop.h"
#include "workbench/command_table.h"
#include "workbench/comment_dialog.h"
#include "workbench/doc_paths.h"

namespace {

// Counts the projects made in this process and is not lowered when one closes, so a memory prefix
// such as "p3" is not given out twice.
int documentCounter = 0;

using view_command::kEditRedo;
using view_command::kEditUndo;
using view_command::kFileSave;
using view_command::kFileSaveAs;
using view_command::kProjectComments;
using view_command::kSpatialCalibration;

// The wait cursor while the object lives, where there is a GUI.
class WaitCursor {
public:
    // Override cursors form a stack, so a set cursor needs exactly one restore; shown_ makes the
    // destructor act just where the constructor did.
    WaitCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (shown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (shown_) QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_;
};

using ozo::Utf8;

// Why the project cannot close now (OK only); the text is the program's own, spelling slip included.
void ShowStillRunning(QObject* owner) {
    OZO_Question box;
    box.text = "One of the ptoject operations is still running please wait for completion before closing this project";
    box.flags = OZO_Question::kOk;
    box.owner = owner;
    Ask(box);
}

// A current operation that is neither interrupted nor aborting.
bool OperationRunning(const OZO_OpMangr& manager) {
    return manager.Execution().Running();
}

}  // namespace

// The constructor and destructor of COzoDoc enter and remove the project here, which is why the
// list is returned by reference. It holds plain pointers and owns nothing.
std::vector<COzoDoc*>& OpenProjects() {
    static std::vector<COzoDoc*> projects;
    return projects;
}

int DocumentCounter() { return documentCounter; }

COzoDoc::COzoDoc(QObject* parent) : QObject(parent) {
    ++documentCounter;
    logManager_ = std::make_unique<OZO_ProjLogMng>();
    opManager_ = std::make_unique<OZO_OpMangr>();
    opdManager_ = std::make_unique<OZO_OpdMangr>();
    opManager_->SetOperandManager(opdManager_.get());
    opManager_->SetLogManager(logManager_.get());
    memManager_ = std::make_unique<OZO_MemMng>();
    // Made apart and moved in: gcc 12 reports a false overlap for "p" + temporary (-Wrestrict).
    std::string prefix = "p";
    prefix += std::to_string(documentCounter);
    memManager_->SetPrefix(std::move(prefix));
    opdManager_->SetMemoryManager(memManager_.get());
    // The batch run is given references to both managers, so they have to exist by now.
    batchRun_ = std::make_unique<OZO_BatchRun>(*opManager_, *logManager_, static_cast<OZO_BatchRunHost&>(*this));
    OpenProjects().push_back(this);
}

COzoDoc::~COzoDoc() {
    // The project leaves the list first, so code that walks the open projects does not meet one
    // being taken down.
    auto& projects = OpenProjects();
    projects.erase(std::remove(projects.begin(), projects.end(), this), projects.end());
    WaitCursor wait;
    // The operand manager lets go of the memory manager before that is destroyed. The operation
    // manager goes before the operand and log managers, because it was given pointers to both.
    opdManager_->SetMemoryManager(nullptr);
    memManager_.reset();
    opManager_.reset();
    opdManager_.reset();
    logManager_.reset();
}

// Document hooks

bool COzoDoc::OnNewDocument() {
    opManager_->Disarm();
    settings_.Clear();
    // This follows the clearing of the settings, so the operand manager gets the flag of the new
    // project and not of the previous one.
    PushCalibrationToOperandManager();
    DeleteContents();
    // With hasFile_ false the first save goes through Save As, and with the path empty
    // SetProjectPath below picks a default name.
    hasFile_ = false;
    pathName_.clear();
    title_.clear();
    SetModifiedFlag(false);
    SetProjectPath();
    return true;
}

void COzoDoc::DeleteContents() {
    opManager_->AbortOperation();
    opManager_->DeleteExecutedOperations();
    logManager_->ClearLoadedProject();
}

bool COzoDoc::OnCloseDocument() {
    if (OperationRunning(*opManager_)) {
        ShowStillRunning(DialogOwner());
        return false;
    }
    return true;
}

bool COzoDoc::ViewsRunGoing() const {
    // A project without views counts as having no run here.
    return std::any_of(asked_.begin(), asked_.end(), [](const OZO_RunView* view) { return view->RunGoing(); });
}

OZO_Answer COzoDoc::AskAboutRun(const OZO_Question& question) {
    // The owner is set on a copy, so the caller's question stays as it was.
    OZO_Question box = question;
    box.owner = DialogOwner();
    return Ask(box);
}

void COzoDoc::PassBegins() {
    if (LogExecutionTimes()) timeLog_.Begin(Utf8(projectPath_));
}

// Run: every pass; Run one file: the next pass (the batch run's policy).
void COzoDoc::RunProject() { batchRun_->RunEveryPass(); }

void COzoDoc::RunProjectOneFile() { batchRun_->RunOnePass(); }

bool COzoDoc::CanCloseView() {
    if (!IsRunGoing()) return true;
    ShowStillRunning(DialogOwner());
    return false;
}

// True means the caller may go on: nothing was modified, the save worked, or the answer was No.
// Cancel and a save that failed or was itself cancelled give false.
bool COzoDoc::SaveModified() {
    if (!IsModified()) return true;
    OZO_Question box;
    box.text = "Save changes to " + Utf8(title_) + "?";
    box.flags = OZO_Question::kYesNoCancel | OZO_Question::kExclamation;
    box.owner = DialogOwner();
    const int answer = Ask(box).button;
    if (answer == OZO_Answer::kIdYes) return DoFileSave();
    return answer == OZO_Answer::kIdNo;
}

bool COzoDoc::IsModified() const { return modified_; }

void COzoDoc::SetModifiedFlag(bool value) { ChangeModified(value, false); }

void COzoDoc::ChangeModified(bool value, bool despiteReplay) {
    // Replaying an opened project repeats steps that are already in its file, so changes to the
    // flag are dropped meanwhile unless the caller insists.
    if (opManager_->Execution().ReplayingOpened() && !despiteReplay) return;
    if (modified_ == value) return;
    modified_ = value;
    emit TitleChanged();
}

void COzoDoc::SetPathName(const QString& path) {
    const QFileInfo info(path);
    // An absolute path keeps pointing at the same file when the current directory changes later.
    const QString absolute = info.absoluteFilePath();
    const QString title = info.fileName();
    if (absolute == pathName_ && title == title_) return;
    pathName_ = absolute;
    title_ = title;
    emit TitleChanged();
}

void COzoDoc::SetProjectPath() {
    projectPath_ = pathName_;
    if (projectPath_.isEmpty()) {
        // Counting open projects alone repeats names: a name another project or a file already has
        // is passed over.
        QStringList taken;
        for (const COzoDoc* other : OpenProjects())
            if (other != this && !other->GetPathName().isEmpty()) taken << other->GetPathName();
        // This project entered the list in its constructor, so the count includes it: the second
        // open project asks for number 2.
        projectPath_ = DefaultProjectName(int(OpenProjects().size()), QDir::current(), taken);
    }
    projectPath_ = WithProjectExtension(projectPath_);
    // The name goes back into pathName_ with its extension, and the log path is built from that:
    // "/data/a.ozj" logs its times to "/data/a.ozj.ExecTime.log".
    SetPathName(projectPath_);
    timeLog_.path = Utf8(pathName_) + ".ExecTime.log";
}

// Commands

bool COzoDoc::OnCommand(int id) {
    // True says that the id belongs here, not that anything was done: a refused undo or a
    // cancelled save returns true as well. Other ids give false, so the caller can try elsewhere.
    switch (id) {
        case kFileSave: OnFileSave(); return true;
        case kFileSaveAs: OnFileSaveAs(); return true;
        case kEditUndo: OnEditUndo(); return true;
        case kEditRedo: OnEditRedo(); return true;
        case kProjectComments: OnComments(); return true;
        case kSpatialCalibration: OnSpatialCalibration(); return true;
        default: return false;
    }
}

void COzoDoc::OnFileSave() { DoFileSave(); }

bool COzoDoc::DoFileSave() {
    // Saving rebuilds the log from the executed operations, which a running step is changing.
    if (IsRunGoing()) return false;
    SetProjectPath();
    // A project never saved nor opened has no file of its own yet: Save As, even when a file of
    // that name exists.
    const QFileInfo info(pathName_);
    // A file that was deleted or became read-only in the meantime also leads to Save As.
    if (!hasFile_ || !info.exists() || !info.isWritable()) return OnFileSaveAs();
    return SaveDocument(pathName_);
}

bool COzoDoc::OnFileSaveAs() {
    if (IsRunGoing()) return false;
    OZO_Question dialog;
    dialog.kind = OZO_Question::SaveFile;
    dialog.defaultExtension = "ozj";
    dialog.path = Utf8(pathName_.isEmpty() ? WithProjectExtension(projectPath_) : pathName_);
    dialog.owner = DialogOwner();
    const OZO_Answer answer = Ask(dialog);
    if (answer.button != OZO_Answer::kIdOk || answer.path.empty()) return false;
    const QString chosen = WithProjectExtension(QString::fromUtf8(answer.path.data(), qsizetype(answer.path.size())));
    // The project takes the new name after the save has worked, so a failed Save As leaves it tied
    // to its previous path.
    if (!SaveDocument(chosen)) return false;
    SetPathName(chosen);
    SetProjectPath();
    return true;
}

bool COzoDoc::UndoRedoAllowed() const {
    // The run mode is asked as well, because between two steps of a batch run there may be no
    // running operation.
    return !OperationRunning(*opManager_) && opManager_->Batch().RunMode() == OZO_RunMode::Idle;
}

void COzoDoc::OnEditUndo() {
    if (!UndoRedoAllowed()) return;
    {
        // The cursor lasts for the undo alone; the block ends it before the views are updated, and
        // on the early return too.
        WaitCursor wait;
        if (!opManager_->UndoStep()) return;
    }
    SetModifiedFlag(true);
    if (OZO_RunView* view = FirstAsked()) {
        view->RebuildTips();
        view->KeepInSight(opManager_->ScrollFocus(), opManager_->ScrollTarget());
        if (frame_) frame_->Repaint();
    }
    UpdateAllViews();
}

void COzoDoc::OnEditRedo() {
    if (!UndoRedoAllowed()) return;
    // Redo replays steps from the log. The steps after the first are left to the run loop, so this
    // method returns before a redo of several steps is finished.
    opManager_->BeginRedo();
    batchRun_->ResetOverwriteCheck();
    const int redoEnd = logManager_->OperationLog().FindRedoEnd();
    if (redoEnd <= 0) {
        logManager_->ClearPause();
        return;
    }
    // The pause limits the replay to the log up to redoEnd; the ways out that run no step clear it
    // again.
    logManager_->PauseAt(redoEnd);
    // The first step runs from here, not from the run loop, which asks before the others.
    if (!ConfirmReplayedStep()) {
        opManager_->StopReplay();
        logManager_->ClearPause();
        return;
    }
    // A first step failing here takes the run loop's error path.
    opManager_->RunFirstStep();
}

void COzoDoc::OnComments() {
    QWidget* view = DialogOwner();
    if (!view) return;
    OZO_CommntDlg dialog(QStringLiteral("Enter/Edit Project Comments"), view);
    dialog.PlaceAt(10, 10);
    dialog.SetComment(settings_.Comment());
    RunModalDialog(dialog);
    // Compared before SetComment, after which both sides would be equal.
    const bool changed = dialog.Comment() != settings_.Comment();
    SetComment(dialog.Comment());
    UpdateAllViews();
    // An edited comment marks the project, or closing it could lose the comment unasked.
    if (changed) SetModifiedFlag(true);
}

void COzoDoc::SetComment(const QString& comment) {
    settings_.ChangeComment(comment);
}

void COzoDoc::OnSpatialCalibration() {
    QWidget* view = DialogOwner();
    if (!view) return;
    OZO_CalibDlg dialog(view);
    if (settings_.Calibrated()) {
        // The present scale is shown as the length of one pixel, so accepting the dialog unchanged
        // divides by 1 and gives the same scale.
        dialog.pixelCount = 1;
        dialog.length = settings_.UnitsPerPixel();
        dialog.UnitsList()->SelectValue(settings_.MetersPerUnit());
    }
    // Cancel changes nothing (a Qt dialog cannot fail to be created).
    if (RunModalDialog(dialog) != QDialog::Accepted) return;
    ApplyCalibration(static_cast<unsigned>(dialog.pixelCount), dialog.length, dialog.unitText);
}

void COzoDoc::ApplyCalibration(unsigned pixelCount, double length, const QString& metersPerUnitText) {
    // No pixels (or a length that is no number) would calibrate the project by infinity or NaN: such
    // a scale counts as zero, so the project stays uncalibrated and the message says why.
    const std::string unitText = Utf8(metersPerUnitText);
    // Ten pixels over a length of 5 give 0.5 units per pixel, and a unit text of "0.001" makes the
    // unit a millimetre.
    settings_.Calibrate(length / static_cast<double>(pixelCount), ParseDoubleText(unitText));
    if (settings_.UnitsPerPixel() == 0.0 || settings_.MetersPerUnit() == 0.0) {
        char head[128];
        // The fixed text and the two numbers are limited to the buffer's 128 bytes; the unit text
        // can have any length and is therefore joined on as a string.
        std::snprintf(head, sizeof head, " Calibration %d pixels = %g X ", static_cast<int>(pixelCount), length);
        OZO_Question box;
        box.text = head + unitText + " meters is incorrect !";
        box.flags = OZO_Question::kOk;
        box.owner = DialogOwner();
        Ask(box);
    }
    if (OZO_RunView* view = FirstAsked()) {
        // Sent after an incorrect calibration too; the message carries whether the settings count
        // as calibrated now.
        ozo::SendMessage(view->Widget(), ozo::UM_CALIBRATION_CHANGED, static_cast<uint64_t>(settings_.Calibrated()), 0);
        view->InvalidateView();
    }
    SetModifiedFlag(true);
}

// Services of the project view

void COzoDoc::OnReplaceOperand(QPoint scrollPosition) {
    // The tips describe the diagram before the change, so they are dropped first and built again
    // from the operations and operands present afterwards.
    opdManager_->DeleteAllTips();
    opManager_->DeleteOperationTips();
    if (LogExecutionTimes()) timeLog_.Begin(Utf8(projectPath_));
    batchRun_->ResetOverwriteCheck();
    opManager_->ReplaceOperationInputs(scrollPosition);
    opManager_->RebuildOperationTips(QPoint());
    for (const auto& operand : opdManager_->Store().Operands()) opdManager_->AddTip(*operand);
}

void COzoDoc::OnFileBatch() {
    if (LogExecutionTimes()) timeLog_.Begin(Utf8(projectPath_));
    opManager_->SelectBatchFileList();
}

void COzoDoc::InsertProject(COzoDoc& other) {
    // The other project's executed operations are written while its run could change them.
    if (&other == this || other.IsRunGoing() || IsRunGoing()) return;
    // An empty source is reported before this project's own state is looked at, so the user gets
    // the message even when there is no current operand.
    if (other.opdManager_->Store().Count() == 0) {
        OZO_Question box;
        box.text = "Selected project is empty. Nothing was inserted";
        box.owner = DialogOwner();
        Ask(box);
        return;
    }
    const OZO_Operand* current = opdManager_->CurrentOperand();
    // Without a current operand or operands there is no place to insert after.
    if (!current || opdManager_->Store().Count() == 0) return;
    const OZO_Rect bounds = opdManager_->Store().GetBounds();
    // Moves the inserted part below all operands here and over to the current one. With the
    // operands' left edge at 20, their bottom at 500 and the current operand at 300, the shift is
    // 280 right and 500 down, so a part that also starts at 20 lands at 300.
    const QPoint offset(current->Frame().left - bounds.left, bounds.bottom);
    TextLines operationLines;
    // The current operand's id is the shift for both logs, so the operation lines and the operand
    // lines keep naming the same operands.
    other.opManager_->Store().WriteOperationLogShifted(current->Id(), offset, operationLines);
    TextLines operandLines;
    other.opdManager_->Store().WriteOperandLogShifted(0, current->Id(), operandLines);
    opManager_->InsertProjectOperations(int(other.opdManager_->Store().Count()), operationLines, operandLines);
    SetModifiedFlag(true);
}

OZO_Operand* COzoDoc::ShowOperandMenu(QPoint point) {
    OZO_Operand* operand = opdManager_->Store().FindOperandAt(point);
    // Where the point hits no operand, null is passed on as the current operand and no menu is
    // shown.
    opdManager_->SetCurrentOperand(operand);
    OZO_RunView* view = FirstAsked();
    if (operand)
        ShowOperandContextMenu(view ? dynamic_cast<OZO_View*>(view->Widget()) : nullptr, *operand, view ? view->MenuPointOf(point) : point,
                               opdManager_->PlacementMode());
    return operand;
}

void COzoDoc::DrawProjectComment(QPainter& painter, QRect rect) { commentText_.Draw(painter, rect, settings_.Comment()); }

void COzoDoc::EndRun() {
    const OZO_RunMode mode = opManager_->Batch().RunMode();
    // The times are closed off first, because the calls below end the replay and the run this
    // condition asks about. A redo outside these modes writes no total.
    if ((opManager_->Execution().ReplayingOpened() || mode == OZO_RunMode::EveryPass || mode == OZO_RunMode::OnePass) && LogExecutionTimes()) {
        timeLog_.AddTotal();
        timeLog_.Flush();
    }
    opManager_->EndOpenedReplay();
    opManager_->Disarm();
    batchRun_->RunEnded();
}

void COzoDoc::ApplyOperandLog() {
    if (logManager_->OperandLog().Lines().empty()) return;
    // A copy is handed over, so the lines stay the same during the work even if the log is written
    // meanwhile.
    const TextLines copy = logManager_->OperandLog().Lines();
    opdManager_->ApplyOperandLog(copy);
}

void COzoDoc::RefreshOperandDisplays() {
    bool changed = false;
    // The |= calls UpdateRecord for each operand; a short-circuiting || would skip those after the
    // first change.
    for (const auto& operand : opdManager_->Store().Operands()) changed |= operand->UpdateRecord();
    if (changed) SetModifiedFlag(true);
    UpdateAllViews();
}

void COzoDoc::PushCalibrationToOperandManager() { PushCalibratedFlag(settings_, *opdManager_); }

void COzoDoc::PushCalibrationToOperands() { PushMetresPerPixel(settings_, *opdManager_); }

void COzoDoc::RewindBatch() { logManager_->RewindBatch(); }

void COzoDoc::UpdateAllViews() {
    for (OZO_RunView* view : asked_) view->OnUpdate();
}

void COzoDoc::AddView(COzoView* view, OZO_RunView& asked) {
    // views_ and asked_ run in parallel: RemoveView finds the index in one and uses it in the
    // other, so both must change together.
    views_.push_back(view);
    asked_.push_back(&asked);
    // The managers post to and place on the project view.
    if (!opManager_->View()) opManager_->SetView(&asked);
    opdManager_->OfferOwnerView(asked.Widget());
}

void COzoDoc::RemoveView(COzoView* view) {
    const auto at = std::find(views_.begin(), views_.end(), view);
    if (at == views_.end()) return;
    OZO_RunView* asked = asked_[size_t(at - views_.begin())];
    asked_.erase(asked_.begin() + (at - views_.begin()));
    views_.erase(at);
    // Read after the erasure, so it is a remaining view or null. Managers that pointed at the
    // removed view are handed over to it and keep no pointer to a view that is going away.
    OZO_RunView* next = FirstAsked();
    if (opManager_->View() == asked) opManager_->SetView(next);
    opdManager_->HandOverOwnerView(asked->Widget(), next ? next->Widget() : nullptr);
}

// Null without a view; the comment and calibration commands then do nothing, while message boxes
// are asked without an owner.
QWidget* COzoDoc::DialogOwner() const {
    OZO_RunView* view = FirstAsked();
    return view ? qobject_cast<QWidget*>(view->Widget()) : nullptr;
}

bool COzoDoc::LogExecutionTimes() const { return frame_ && frame_->LogExecutionTimes(); }
