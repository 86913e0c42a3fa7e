#include "workbench/ozo_doc.h"

#include <QPainter>
#include <algorithm>

#include "operands/memory_manager.h"
#include "operands/operand_store.h"
#include "workbench/operation_manager.h"
#include "workbench/ozo_view.h"
#include "workbench/project_log_manager.h"

namespace {
int documentCounter = 0;
}  // namespace

std::vector<COzoDoc*>& OpenProjects() {
    static std::vector<COzoDoc*> projects;
    return projects;
}

int DocumentCounter() { return documentCounter; }

COzoDoc::COzoDoc(QObject* parent) : QObject(parent) {
    ++documentCounter;
    logManager = std::make_unique<OZO_ProjLogMng>();
    opManager = std::make_unique<OZO_OpMangr>();
    opdManager = std::make_unique<OZO_OpdMangr>();
    opManager->operandManager = opdManager.get();
    opManager->logManager = logManager.get();
    memManager = std::make_unique<OZO_MemMng>();
    memManager->prefix = "p" + std::to_string(documentCounter);
    opdManager->store.memoryManager = memManager.get();
    OpenProjects().push_back(this);
}

COzoDoc::~COzoDoc() {
    auto& projects = OpenProjects();
    projects.erase(std::remove(projects.begin(), projects.end(), this), projects.end());
    opdManager->store.memoryManager = nullptr;
    memManager.reset();
    opManager.reset();
    opdManager.reset();
    logManager.reset();
}

bool COzoDoc::OnNewDocument() { return true; }
bool COzoDoc::OnOpenDocument(const QString&) { return false; }
void COzoDoc::DeleteContents() {}
bool COzoDoc::OnCloseDocument() { return true; }
bool COzoDoc::SaveModified() { return true; }
bool COzoDoc::IsModified() const { return modified_; }
void COzoDoc::SetModifiedFlag(bool value) { modified_ = value; }
void COzoDoc::SetProjectPath() {}
bool COzoDoc::OnCommand(int) { return false; }
void COzoDoc::OnFileSave() {}
bool COzoDoc::OnFileSaveAs() { return false; }
void COzoDoc::OnEditUndo() {}
void COzoDoc::OnEditRedo() {}
void COzoDoc::OnComments() {}
void COzoDoc::OnSpatialCalibration() {}
void COzoDoc::ApplyCalibration(unsigned, double, const QString&) {}
void COzoDoc::RunProject() {}
void COzoDoc::RunProjectOneFile() {}
void COzoDoc::OnReplaceOperand(QPoint) {}
void COzoDoc::OnFileBatch() {}
void COzoDoc::InsertProject(COzoDoc&) {}
OZO_Operand* COzoDoc::ShowOperandMenu(QPoint) { return nullptr; }
void COzoDoc::DrawProjectComment(QPainter&, QRect) {}
void COzoDoc::EndRun() {}
bool COzoDoc::IsAtProjectEnd() const { return true; }
bool COzoDoc::IsWorkerRunning() const { return opManager->IsWorkerRunning(); }
void COzoDoc::ApplyOperandLog() {}
void COzoDoc::RefreshOperandDisplays() {}
void COzoDoc::PushCalibrationToOperandManager() {}
void COzoDoc::PushCalibrationToOperands() {}
bool COzoDoc::BuildProjectText() { return false; }
bool COzoDoc::LoadProjectText(const QString&) { return false; }
void COzoDoc::ReloadAndReplay() {}
void COzoDoc::ValidateAndStartReplay(const std::string&) {}
void COzoDoc::RewindBatch() {}
void COzoDoc::UpdateAllViews() {
    for (COzoView* view : views_) view->OnUpdate();
}
void COzoDoc::AddView(COzoView* view) { views_.push_back(view); }
void COzoDoc::RemoveView(COzoView* view) { views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end()); }
bool COzoDoc::LogExecutionTimes() const { return frame_ && frame_->LogExecutionTimes(); }
