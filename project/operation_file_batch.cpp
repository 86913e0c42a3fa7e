// The "File batch" command: the operand's batch file list chosen in the file-list dialog, its input
// block turned into a file-list block and the project re-run from there.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_messages.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/run_host.h"

namespace {

// An open-file or file-list block made the operand.
bool MadeByInputBlock(const OZO_OperLog& log, int operandId) {
    std::vector<InputFileInfo> files;
    std::vector<InputValInfo> values;
    log.GetOperationInputs(files, values);
    return std::any_of(files.begin(), files.end(), [operandId](const InputFileInfo& f) { return f.id == operandId; });
}

}  // namespace

void OZO_OpMangr::SelectBatchFileList() {
    if (RefuseWhileWorking() || !logManager || !operandManager) return;
    const OZO_OperLog& log = logManager->OperationLog();
    const OZO_Operand* operand = operandManager->CurrentOperand();
    // A sub-image or a computed image has no input block whose file a pass could change.
    if (!operand || !view || !MadeByInputBlock(log, operand->Id())) {
        TellOverView(view, "Cannot replace with non-image operand!");
        return;
    }
    const int id = operand->Id();
    std::vector<std::string> list;
    logManager->GetFileList(id, list);
    if (!view->ChooseFileList(list) || list.empty()) return;
    if (logManager->IsFileListOperand(id)) {
        OZO_Question question;
        question.text = "This will replace the current file list. Do you want to procede?";
        question.caption = "Replace file list";
        question.flags = OZO_Question::kYesNo | OZO_Question::kExclamation;
        question.owner = view->Widget();
        if (Ask(question).button != OZO_Answer::kIdYes) return;
    }
    if (logManager->AddFileList(id, list) != 0) {
        TellOverView(view, "Maximum number of file lists in the project was reached");
        return;
    }
    batch_.runMode_ = OZO_RunMode::Ready;
    // The revert copies, as a replacement keeps them: a failed re-run offers to go back.
    for (const auto& each : operandManager->Store().Operands()) each->UpdateRecord();
    RewriteOperandLog();
    int p = 0;
    try {
        p = logManager->ConvertToFileList(id, list);
    } catch (const OZOengine::RaisedStatus& raised) {
        TellOverView(view, "Cannot replace file list. " + OZOengine::OZO_EReport::GetMessageText(raised.Status()));
        return;
    }
    execution_.replaying_ = true;
    try {
        RerunFrom(p);
    } catch (const OZOengine::RaisedStatus& raised) {
        // The failed step is taken back, its cause shown and the revert offered.
        FailFirstStep(raised.Status());
    }
}
