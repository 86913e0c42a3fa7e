// The document's side of the project file: saving with the question about the operations that have
// not run, loading and the replay of a loaded project.
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "operands/operand_store.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/operation_descriptor.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "platform/events/utf8_text.h"
#include "project/operation_manager.h"
#include "project/project_file.h"
#include "project/project_log_manager.h"
#include "workbench/doc_paths.h"
#include "workbench/ozo_doc.h"

namespace {

// The "Opd" blocks, tags included, whose "OpdId" is one of the ids, in the order of the lines.
TextLines OperandBlocksOf(const TextLines& lines, const std::vector<int>& ids) {
    const std::string open = OpeningTag(KeyOpd);
    const std::string close = ClosingTag(KeyOpd);
    TextLines out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(open) == std::string::npos) continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end].find(close) == std::string::npos) ++end;
        if (end == lines.size()) break;
        const TextLines block(lines.begin() + long(i), lines.begin() + long(end) + 1);
        const int id = static_cast<int>(ParseLongText(GetElementText(block, KeyOpdId)));
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) out.insert(out.end(), block.begin(), block.end());
        i = end;
    }
    return out;
}

// The save question names what it keeps: how many operations have not run and the first one's
// name and line, numbered as the error report numbers a block (the line before it plus 5).
std::string KeepQuestionText(const OZO_OperLog& log, int from) {
    int count = 0;
    int first = -1;
    for (int i = from; i < int(log.Lines().size()); ++i) {
        if (GetTagName(log.Lines()[size_t(i)]) != KeyOp) continue;
        if (first < 0) first = i;
        ++count;
    }
    std::string text = std::to_string(count);
    text += count == 1 ? " operation has not run: \"" : " operations have not run, the first \"";
    text += LookupOperationDescriptor(log.GetOpCode(first)).name;
    text += "\" at project line ";
    text += std::to_string(log.FileLineOf(first) + 4);
    text += ".\nKeep the operations that have not run in the saved project?";
    return text;
}

}  // namespace

void COzoDoc::GatherProjectLines(OZO_ProjLogMng& logs) {
    logs.TakeSettingsLines(settings_.SettingsLines());
    const OZO_OperLog& log = logs.OperationLog();
    // Blocks after the current line (undone, interrupted or failed) are not rebuilt from executed
    // operations; the user decides whether they stay in the file.
    const int from = std::max(log.CurrentLine() + 1, 0);
    TextLines notRun;
    if (from < int(log.Lines().size()) && HasElementBlock(log.Lines(), KeyOp, from))
        notRun.assign(log.Lines().begin() + from, log.Lines().end());
    bool keep = false;
    std::vector<int> notRunIds;
    TextLines notRunRecords;
    if (!notRun.empty()) {
        OZO_Question box;
        box.text = KeepQuestionText(log, from);
        box.flags = OZO_Question::kYesNo;
        box.owner = DialogOwner();
        keep = Ask(box).button == OZO_Answer::kIdYes;
        if (keep) {
            notRunIds = log.DestinationIdsBetween(log.CurrentLine(), int(log.Lines().size()));
            // An operand that exists writes its own record below.
            notRunIds.erase(std::remove_if(notRunIds.begin(), notRunIds.end(),
                                           [this](int id) { return opdManager_->Store().FindById(id) != nullptr; }),
                            notRunIds.end());
            notRunRecords = OperandBlocksOf(logs.OperandLog().Lines(), notRunIds);
        }
    }
    const TextLines before(log.Lines().begin(), log.Lines().begin() + std::min<long>(from, long(log.Lines().size())));
    const bool rebuilt = !opManager_->Store().IsEmpty();
    opManager_->BuildOperationLog();
    if (!notRun.empty()) logs.FollowWithNotRun(rebuilt ? log.Lines() : before, notRun, keep);
    TextLines operandLines;
    opdManager_->Store().WriteOperandLog(operandLines);
    operandLines.insert(operandLines.end(), notRunRecords.begin(), notRunRecords.end());
    logs.TakeOperandRecords(std::move(operandLines));
}


bool COzoDoc::SaveDocument(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    projectPath_ = path;
    const ProjectSaveResult result =
        SaveProject(ozo::Utf8(absolute), *logManager_, [this](OZO_ProjLogMng& logs) { GatherProjectLines(logs); });
    if (!result.saved) {
        // A failed rebuild of the operation log has been reported by the operation manager.
        if (result.status == 0) {
            OZO_Question box;
            box.text = result.message;
            box.caption = std::string(kSaveProjectErrorCaption);
            box.flags = OZO_Question::kOk | OZO_Question::kExclamation;
            box.owner = DialogOwner();
            Ask(box);
        }
        return false;
    }
    hasFile_ = true;
    SetPathName(absolute);
    timeLog_.path = ozo::Utf8(GetPathName()) + ".ExecTime.log";
    SetModifiedFlag(false);
    return true;
}

void COzoDoc::TellCalibration() {
    if (OZO_RunView* view = FirstAsked())
        ozo::SendMessage(view->Widget(), ozo::UM_CALIBRATION_CHANGED, static_cast<uint64_t>(settings_.Calibrated()), 0);
}

bool COzoDoc::LoadProjectText(const QString& path) {
    const bool opened = LoadProjectWithSettings(ozo::Utf8(QFileInfo(path).absoluteFilePath()), *logManager_, settings_);
    TellCalibration();
    return opened;
}

bool COzoDoc::OnOpenDocument(const QString& path) {
    std::string message;
    const ProjectRead read =
        ReadProjectInto(ozo::Utf8(path), *logManager_, settings_, message, [this] { DeleteContents(); });
    if (read != ProjectRead::Unopened) TellCalibration();
    if (read != ProjectRead::Read) {
        if (read == ProjectRead::NotAProject) DeleteContents();
        OZO_Question box;
        box.text = message;
        box.flags = OZO_Question::kOk | OZO_Question::kExclamation;
        box.owner = DialogOwner();
        Ask(box);
        return false;
    }
    projectPath_ = path;
    hasFile_ = true;
    SetPathName(path);
    timeLog_.path = ozo::Utf8(GetPathName()) + ".ExecTime.log";
    SetModifiedFlag(false);
    return true;
}

void COzoDoc::ReloadAndReplay() {
    opManager_->DeleteExecutedOperations();
    UpdateAllViews();
    opManager_->Disarm();
    QFile file(GetPathName());
    if (!file.open(QIODevice::ReadOnly)) return;
    file.close();
    LoadProjectText(GetPathName());
    opManager_->BeginOpenedReplay();
    if (LogExecutionTimes()) timeLog_.Begin(ozo::Utf8(projectPath_));
    ValidateAndStartReplay(std::string(kReloadErrorCaption));
}

void COzoDoc::ValidateAndStartReplay(const std::string& caption) {
    const std::string message = ValidateProjectText(logManager_->ProjectLines());
    if (!message.empty()) {
        OZO_Question box;
        box.text = message;
        box.caption = caption;
        box.flags = OZO_Question::kOk | OZO_Question::kExclamation;
        box.owner = DialogOwner();
        Ask(box);
        // No run begins, so no end of run would end the replay and its lock on the modified flag.
        opManager_->EndOpenedReplay();
        return;
    }
    batchRun_->ResetOverwriteCheck();
    opManager_->BeginReplay();
    if (opManager_->View())
        if (QObject* target = opManager_->View()->MessageTarget()) ozo::PostMessage(target, ozo::UM_RUN_STEP, 0, 0);
    opManager_->SetScrollTarget(QPoint(0, 0));
    if (OZO_RunView* view = FirstAsked()) ozo::PostMessage(view->Widget(), ozo::UM_RUN_STEP, 0, 0);
}
