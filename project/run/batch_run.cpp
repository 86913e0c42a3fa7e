#include "project/run/batch_run.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

#include "engine/core/status_codes.h"
#include "operands/memory_manager.h"
#include "operands/operand_store.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "platform/events/utf8_text.h"
#include "platform/memory_status.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/save_target.h"

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

bool IsSaveCode(int code) {
    return code == operation_code::OZO_ifsaveOp || code == operation_code::OZO_vfsaveOp ||
           code == operation_code::OZO_iSaveHistoTxtOp;
}

}  // namespace

OZO_BatchRun::OZO_BatchRun(OZO_OpMangr& manager, OZO_ProjLogMng& logs, OZO_BatchRunHost& host)
    : manager_(manager), logs_(logs), host_(host) {}

bool OZO_BatchRun::AtProjectEnd(const OZO_ProjLogMng* logs) {
    return !logs || logs->AtProjectEnd();
}

bool OZO_BatchRun::Going() const {
    const auto& execution = manager_.Execution();
    if (execution.Current() != nullptr || manager_.IsWorkerRunning() || execution.ReplayingOpened()) return true;
    if (execution.RunStepQueued()) return true;
    return host_.ViewsRunGoing();
}

void OZO_BatchRun::RunEveryPass() {
    if (Going()) {
        if (manager_.Batch().RunMode() == OZO_RunMode::OnePass && passGoing_) {
            manager_.RunEveryPass();
            everyPassGoing_ = true;
        }
        return;
    }
    host_.PassBegins();
    ResetOverwriteCheck();
    everyPassGoing_ = true;
    manager_.RunEveryPass();
    StartNextPass();
}

void OZO_BatchRun::NextPass() {
    host_.PassBegins();
    StartNextPass();
}

void OZO_BatchRun::RunOnePass() {
    // During a whole Run: the pass going is the last.
    const OZO_RunMode previous = manager_.RunOnePass();
    if (previous == OZO_RunMode::EveryPass || previous == OZO_RunMode::Failed || Going()) return;
    host_.PassBegins();
    ResetOverwriteCheck();
    StartNextPass();
}

int OZO_BatchRun::FirstUncomputedInput() const {
    const OZO_OpdMangr* operands = manager_.OperandManager();
    int line = -1;
    for (const auto& [id, path] : logs_.ChosenBatchItems()) {
        const OZO_Operand* operand = operands ? operands->Store().FindById(id) : nullptr;
        if (operand && operand->FilePath() == path) continue;
        const int p = logs_.OperationLog().FindProducer(id);
        if (p >= 0 && (line < 0 || p < line)) line = p;
    }
    return line;
}

std::string OZO_BatchRun::PassInputs() const {
    std::string text;
    for (const auto& [id, path] : logs_.ChosenBatchItems()) {
        if (!text.empty()) text += ", ";
        text += path;
    }
    return text.empty() ? std::string("no file list") : text;
}

void OZO_BatchRun::EndBatch() {
    passGoing_ = false;
    everyPassGoing_ = false;
    ResetOverwriteCheck();
}

int OZO_BatchRun::PassStartLine(bool everyPass) {
    int line = -1;
    const bool rewritten = logs_.FindBatchStartLine(line) == 0;
    // The log may hold the pass's files already while the operands show others (a list just made
    // from an open block): those inputs run again too.
    const int stale = FirstUncomputedInput();
    if (rewritten && stale >= 0) return std::min(line, stale);
    if (rewritten) return line;
    if (stale >= 0) return stale;
    // The project holds this pass's results already: a whole Run goes on with the next pass. Any
    // other start (a list just made, one file) runs it again from its first list, which also rebuilds
    // the steps after a block that changed its length.
    if (everyPass || logs_.ChosenBatchItems().empty()) return -1;
    return logs_.OperationLog().FindProducer(logs_.ChosenBatchItems().begin()->first);
}

int OZO_BatchRun::FindNextPass() {
    for (;;) {
        if (logs_.NextBatchItem() != 0) {
            manager_.BatchFinished();
            EndBatch();
            return -1;
        }
        const bool everyPass = manager_.Batch().RunMode() == OZO_RunMode::EveryPass;
        const int line = PassStartLine(everyPass);
        if (line >= 0 || !everyPass) return line;
    }
}

void OZO_BatchRun::StartNextPass() {
    if (manager_.RefuseWhileWorking()) return;
    const int line = FindNextPass();
    if (line < 0) return;
    passGoing_ = true;
    // A first step that failed took the editing error path (step undone, cause shown, revert
    // offered); then the batch's box.
    if (const int failed = manager_.RerunPass(line)) {
        StopPass(failed);
        return;
    }
    // Refused before its first step.
    if (!manager_.Execution().Replaying() && !manager_.Execution().Current()) StopPass(OZOengine::ST_USER_INTERRUPTED);
}

int OZO_BatchRun::StartPassNumber(int64_t pass, bool firstOfRun) {
    // Its plan refuses passes that write one file: only a pass's own writes are kept, however many
    // passes the run makes.
    if (runOfPasses_) madeByRun_.clear();
    int line = 0;
    if (!logs_.FileLists().empty()) {
        if (logs_.ChoosePass(pass) != 0) return -1;
        line = PassStartLine(false);
        if (line < 0 || firstOfRun) line = 0;
    }
    // The rewind and the pass's first step are one step of the run as to memory: they share a
    // reading of its status, which may be the one the pass before ended with (memory_status.cpp
    // gives the bound); what the release frees only makes it err on the side of less free.
    ozo::BeginRunMemoryStep();
    if (const OZO_OpdMangr* operands = manager_.OperandManager())
        if (operands->Store().MemoryManager()) operands->Store().MemoryManager()->ReleaseAll();
    const int result = manager_.RerunPass(line);
    // No step went on to take the reading to its done message.
    if (!manager_.Execution().Current()) ozo::EndMemoryStep();
    return result;
}

void OZO_BatchRun::StopPass(int code) {
    if (!passGoing_) return;
    passGoing_ = false;
    const bool failed = code != 0 && code != OZOengine::ST_USER_INTERRUPTED;
    if (failed) {
        OZO_Question box;
        box.text = "Batch processing failed on image " + logs_.GetBaseName();
        host_.AskAboutRun(box);
    }
    logs_.RewindBatch();
    manager_.BatchStopped(failed);
    EndBatch();
}

void OZO_BatchRun::StepFailed(int code) {
    OZO_StepFailure failure;
    failure.pass = logs_.FileLists().empty() ? -1 : int64_t(logs_.BatchCounter());
    failure.operationCode = manager_.FailingOperationCode();
    failure.status = code;
    const OZO_OperLog& log = logs_.OperationLog();
    const int line = std::max(log.CurrentLine(), 0);
    // The operand it made, else the one it worked on.
    for (const std::string_view key : {KeyOpdIdDest, KeyOpdIdSrc})
        if (const std::vector<int> ids = log.BlockIds(line, std::string(key)); !ids.empty() && !failure.operandId)
            failure.operandId = ids.front();
    host_.StepFailed(failure);
}

void OZO_BatchRun::RunEnded() {
    // A pass of a whole Run ends: its questions hold for the next.
    passGoing_ = false;
    if (manager_.Batch().RunMode() != OZO_RunMode::EveryPass) everyPassGoing_ = false;
    if (!everyPassGoing_ && !runOfPasses_) ResetOverwriteCheck();
}

void OZO_BatchRun::ResetOverwriteCheck() {
    overwriteAllowed_ = false;
    ownOverwriteAllowed_ = false;
    madeByRun_.clear();
}

void OZO_BatchRun::BeginRunOfPasses(bool overwrite) {
    ResetOverwriteCheck();
    runOfPasses_ = true;
    overwriteAllowed_ = overwrite;
}

std::string OZO_BatchRun::NextReplayedSaveTarget(int* operandId) const {
    const int line = logs_.OperationLog().CurrentLine() + 1;
    const OZO_Oper* op = nullptr;
    // The step runs the operation read here, whatever its code, and reports its own fault when it runs.
    if (manager_.PeekLoggedOperation(line, op) != 0 || !op) return {};
    const int code = op->descriptor.code;
    if (!IsSaveCode(code)) return {};
    const auto* save = dynamic_cast<const OZO_fsaveOp*>(op);
    if (!save || save->sourceIds.empty() || !manager_.OperandManager()) return {};
    const OZO_Operand* source = manager_.OperandManager()->Store().FindById(save->sourceIds[0]);
    if (!source) return {};
    if (operandId) *operandId = source->Id();
    return SaveTargetOf(code, save->fileType, *source);
}

bool OZO_BatchRun::ConfirmReplayedStep() {
    int operandId = 0;
    const std::string target = NextReplayedSaveTarget(&operandId);
    if (target.empty()) return true;
    const std::string absolute = AbsoluteFilePath(target);
    // Outside a whole Run every step counts as one pass.
    Write write{everyPassGoing_ ? logs_.BatchCounter() : -1, everyPassGoing_ ? PassInputs() : std::string(), operandId};
    const auto found = madeByRun_.find(absolute);
    if (found != madeByRun_.end()) {
        Write* made = &found->second;
        // A file this run wrote for an earlier pass or for another result: that output would be lost.
        // The same save writing its own file again is no loss.
        const bool otherPass = made->pass != write.pass;
        if ((otherPass || made->operandId != write.operandId) && !ownOverwriteAllowed_) {
            OZO_Question box;
            box.text = "The file " + target + " was written in this run for " +
                       (otherPass ? made->inputs + ", and the pass for " + write.inputs
                                  : "operand " + std::to_string(made->operandId) + ", and operand " +
                                        std::to_string(write.operandId)) +
                       " saves over it. Overwrite the files of this run for the rest of the run?";
            box.flags = OZO_Question::kYesNo | OZO_Question::kExclamation;
            if (host_.AskAboutRun(box).button != OZO_Answer::kIdYes) return false;
            ownOverwriteAllowed_ = true;
        }
        *made = std::move(write);
        return true;
    }
    if (!overwriteAllowed_ && QFileInfo::exists(FromUtf8(target))) {
        OZO_Question box;
        box.text = "The project saves over existing files, such as " + target + ". Overwrite them for the rest of this run?";
        box.flags = OZO_Question::kYesNo | OZO_Question::kExclamation;
        if (host_.AskAboutRun(box).button != OZO_Answer::kIdYes) return false;
        overwriteAllowed_ = true;
    }
    madeByRun_.emplace(absolute, std::move(write));
    return true;
}
