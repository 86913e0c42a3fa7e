// The Replace commands: another file or value for an input operand, reviewed in the select-and-replace
// dialog, written into the input blocks and the project re-run from the first input that changed.
#include <algorithm>
#include <climits>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/operand_store.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/run_host.h"

void OZO_OpMangr::ReplaceOperationInputs(QPoint scrollOffset) {
    if (RefuseWhileWorking() || !logManager || !operandManager) return;
    OZO_Operand* current = operandManager->CurrentOperand();
    if (!current || !view || !current->InputFlag()) {
        TellOverView(view, "Cannot replace with non-image operand!");
        return;
    }
    execution_.interrupted_ = false;
    std::vector<InputFileInfo> allFiles, newFiles;
    std::vector<InputValInfo> allValues, newValues;
    logManager->OperationLog().GetOperationInputs(allFiles, allValues);
    if (current->Kind() == OPERAND_IMAGE) {
        const std::string path = AskImageFiles("bmp");
        if (path.empty()) return;
        newFiles.push_back({current->Id(), path});
    } else {
        auto* value = dynamic_cast<OZO_ValDoc*>(current);
        if (!value) return;
        OZO_Question q;
        q.kind = OZO_Question::Value;
        q.position = QPoint(current->Frame().left - scrollOffset.x(), current->Frame().top - scrollOffset.y());
        q.owner = view->Widget();
        q.value = value->Value();
        q.valueGiven = true;
        const OZO_Answer answer = Ask(q);
        // Whichever button closes the dialog, its value is taken: Cancel leaves the one it was given.
        newValues.push_back({current->Id(), answer.button == OZO_Answer::kIdOk ? answer.value : value->Value()});
    }
    if (!view->ReviewInputReplacements(allFiles, newFiles, allValues, newValues)) return;
    if (!ApplyInputReplacements(newFiles, newValues)) TellOverView(view, "Replace failed! Reload project.");
}

bool OZO_OpMangr::ApplyInputReplacements(const std::vector<InputFileInfo>& files, const std::vector<InputValInfo>& values) {
    if (files.empty() && values.empty()) return true;
    if (!logManager || !operandManager) return false;
    int first = operandManager->CurrentOperand() ? operandManager->CurrentOperand()->Id() : INT_MAX;
    for (const InputFileInfo& f : files) first = std::min(first, f.id);
    for (const InputValInfo& v : values) first = std::min(first, v.id);

    for (const auto& operand : operandManager->Store().Operands()) operand->UpdateRecord();
    RewriteOperandLog();
    // The lists go back with a revert too.
    logManager->KeepRevertCopy();
    for (const InputFileInfo& f : files)
        if (logManager->IsFileListOperand(f.id)) logManager->RemoveFileList(f.id);
    logManager->SubstituteBatchInputs(files, values);
    batch_.runMode_ = logManager->FileLists().empty() ? OZO_RunMode::Idle : OZO_RunMode::Ready;
    execution_.replaying_ = true;

    const int line = logManager->OperationLog().FindProducer(first);
    if (line < 0) {
        execution_.replaying_ = false;
        return true;
    }
    // The edited operand stays the focus through the re-run; its frame is logged and comes back.
    FocusOperand(operandManager->CurrentOperand() ? operandManager->CurrentOperand()->Id() : first);
    focusKept_ = !scrollFocus_.isEmpty();
    try {
        RerunFrom(line);
        if (!execution_.replaying_) focusKept_ = false;
    } catch (const OZOengine::RaisedStatus& raised) {
        focusKept_ = false;
        if (raised.Status() == OZOengine::status_codes::ST_USER_INTERRUPTED) return true;
        // The cause, the step taken back and the revert come first; the caller then says it failed.
        FailFirstStep(raised.Status());
        return false;
    }
    return true;
}
