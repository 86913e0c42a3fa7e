// Batch runs of a project document: one pass per combination of the file lists, started by the run
// buttons (Run: every pass; Run one file: the next pass) and, in a whole Run, by the run loop at the
// end of each pass.
#include <QFileInfo>
#include <QWidget>
#include <algorithm>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/memory_manager.h"
#include "operands/operand_store.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "workbench/ozo_doc.h"

namespace {

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

void COzoDoc::RunProject() {
    // One run at a time; a Run pressed during a one-file pass makes that pass go on to the others.
    if (IsRunGoing()) {
        if (opManager->Batch().RunMode() == OZO_RunMode::OnePass && batchPass_) {
            opManager->RunEveryPass();
            batchRunGoing_ = true;
        }
        return;
    }
    if (LogExecutionTimes()) timeLog.Begin(Utf8(projectPath));
    ResetOverwriteCheck();
    batchRunGoing_ = true;
    opManager->RunEveryPass();
    StartBatchRun();
}

void COzoDoc::NextBatchPass() {
    if (LogExecutionTimes()) timeLog.Begin(Utf8(projectPath));
    StartBatchRun();
}

void COzoDoc::RunProjectOneFile() {
    // During a whole Run: the pass going is the last.
    const OZO_RunMode previous = opManager->RunOnePass();
    if (previous == OZO_RunMode::EveryPass || previous == OZO_RunMode::Failed || IsRunGoing()) return;
    if (LogExecutionTimes()) timeLog.Begin(Utf8(projectPath));
    ResetOverwriteCheck();
    StartBatchRun();
}

int COzoDoc::FirstUncomputedInput() const {
    int line = -1;
    for (const auto& [id, path] : logManager->chosenBatchItems) {
        const OZO_Operand* operand = opdManager->store.FindById(id);
        if (operand && operand->filePath == path) continue;
        const int p = logManager->operationLog.FindProducer(id);
        if (p >= 0 && (line < 0 || p < line)) line = p;
    }
    return line;
}

std::string COzoDoc::PassInputs() const {
    std::string text;
    for (const auto& [id, path] : logManager->chosenBatchItems) {
        if (!text.empty()) text += ", ";
        text += path;
    }
    return text.empty() ? std::string("no file list") : text;
}

void COzoDoc::EndBatch() {
    batchPass_ = false;
    batchRunGoing_ = false;
    ResetOverwriteCheck();
}

int COzoDoc::FindNextBatchPass() {
    OZO_ProjLogMng& logs = *logManager;
    for (;;) {
        if (logs.NextBatchItem() != 0) {
            opManager->BatchFinished();
            EndBatch();
            return -1;
        }
        int line = -1;
        const bool rewritten = logs.FindBatchStartLine(line) == 0;
        // The log may hold the pass's files already while the operands show others (a list just
        // made from an open block): those inputs run again too.
        const int stale = FirstUncomputedInput();
        if (rewritten && stale >= 0) return std::min(line, stale);
        if (rewritten) return line;
        if (stale >= 0) return stale;
        // The project holds this pass's results already: a whole Run goes on with the next pass. Any
        // other start (a list just made, one file) runs it again from its first list, which also
        // rebuilds the steps after a block that changed its length.
        if (opManager->Batch().RunMode() != OZO_RunMode::EveryPass) {
            if (logs.chosenBatchItems.empty()) return -1;
            return logs.operationLog.FindProducer(logs.chosenBatchItems.begin()->first);
        }
    }
}

void COzoDoc::StartBatchRun() {
    OZO_OpMangr& manager = *opManager;
    if (manager.RefuseWhileWorking()) return;
    const int line = FindNextBatchPass();
    if (line < 0) return;
    batchPass_ = true;
    // A first step that failed took the editing error path (step undone, cause shown, revert
    // offered); then the batch's box.
    if (const int failed = manager.RerunPass(line)) {
        StopBatchRun(failed);
        return;
    }
    // Refused before its first step.
    if (!manager.Execution().Replaying() && !manager.Execution().Current())
        StopBatchRun(OZOengine::ST_USER_INTERRUPTED);
}

void COzoDoc::StopBatchRun(int code) {
    if (!batchPass_) return;
    batchPass_ = false;
    const bool failed = code != 0 && code != OZOengine::ST_USER_INTERRUPTED;
    if (failed) {
        OZO_Question box;
        box.text = "Batch processing failed on image " + logManager->GetBaseName();
        box.owner = DialogOwner();
        Ask(box);
    }
    logManager->batchCounter = -1;
    logManager->RewindBatch();
    opManager->BatchStopped(failed);
    EndBatch();
}
