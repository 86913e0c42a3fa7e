/*
 * Assembles the project text from the settings lines and the two logs, splits it back, and makes
 * the edits that must keep operation blocks, operand records and batch lists in step. The edits
 * here leave projectLines_ alone, so it shows them only after the next BuildProjectText. An edit
 * that may fail keeps a copy first and goes back to it. Operand ids are read from blocks before
 * those blocks are deleted.
 */
#include "project/project_log_manager.h"

#include <algorithm>

#include "operations/catalogue/project_vocabulary.h"

void OZO_ProjLogMng::BuildProjectText() {
    projectLines_.clear();
    projectLines_.emplace_back(KeyXmlDeclaration);
    projectLines_.push_back(OpeningTag(KeyProj));
    // A settings text of one line or none is left out, tags included.
    if (settingsLines_.size() > 1) {
        projectLines_.push_back(OpeningTag(KeyProjectSettings));
        projectLines_.insert(projectLines_.end(), settingsLines_.begin(), settingsLines_.end());
        projectLines_.push_back(ClosingTag(KeyProjectSettings));
    }
    projectLines_.push_back(OpeningTag(KeyOpLog));
    const TextLines fileLines = operationLog_.FileLines();
    projectLines_.insert(projectLines_.end(), fileLines.begin(), fileLines.end());
    projectLines_.push_back(ClosingTag(KeyOpLog));
    // The operation log decides here: without operations no operand records are written, even if
    // some are held.
    if (!operationLog_.Lines().empty()) {
        projectLines_.push_back(OpeningTag(KeyOpdLog));
        projectLines_.insert(projectLines_.end(), operandLog_.Lines().begin(), operandLog_.Lines().end());
        projectLines_.push_back(ClosingTag(KeyOpdLog));
    }
    projectLines_.push_back(ClosingTag(KeyProj));
}

void OZO_ProjLogMng::ParseProjectText(const TextLines& loaded) {
    projectLines_ = loaded;
    operationLog_.ClearLines();
    operandLog_.ClearLines();
    settingsLines_.clear();
    // Each extraction starts from the index the one before returned, so the blocks are read in the
    // order BuildProjectText writes them.
    int index = 0;
    if (HasElementBlock(projectLines_, KeyProjectSettings, 0))
        index = ExtractElementLines(projectLines_, KeyProjectSettings, 0, settingsLines_);
    index = operationLog_.ExtractFromProject(projectLines_, index);
    operandLog_.ReadFromProject(projectLines_, index);
}

void OZO_ProjLogMng::TruncateLog(int line) {
    if (line <= 0) operationLog_.ForgetBaseName();
    ClearPause();
    if (operationLog_.Lines().empty()) return;
    const int last = static_cast<int>(operationLog_.Lines().size()) - 1;
    operandLog_.RemoveOperands(operationLog_.DestinationIdsBetween(std::max(line, 0), last));
    operationLog_.TruncateAfter(line);
}

void OZO_ProjLogMng::FollowWithNotRun(TextLines executed, const TextLines& notRun, bool keep) {
    if (keep) {
        operationLog_.SetCurrentLine(int(executed.size()) - 1);
        executed.insert(executed.end(), notRun.begin(), notRun.end());
    }
    operationLog_.SetLines(std::move(executed));
}

void OZO_ProjLogMng::CloseCurrentBlock() {
    OZO_OperLog& log = operationLog_;
    if (log.CurrentLine() < 0) return;
    // The cast comes before the subtraction, so an empty log compares against -1 instead of a
    // wrapped unsigned value.
    if (log.CurrentLine() > int(log.Lines().size()) - 1) {
        log.SetCurrentLine(-1);
        return;
    }
    log.SetCurrentLine(log.CloseOfBlockFrom(log.CurrentLine()));
}

bool OZO_ProjLogMng::RestoreRevertCopy() {
    operandLog_.RestoreSaved();
    if (!operationLog_.RestoreSaved()) return false;
    RestoreBatchState();
    return true;
}

bool OZO_ProjLogMng::DeleteSaveBlock(int position) {
    operationLog_.SaveLines();
    SaveBatchState();
    operandLog_.ClearSaved();
    if (operationLog_.DeleteBlock(position)) return true;
    operationLog_.RestoreSaved();
    return false;
}

int OZO_ProjLogMng::ConvertToFileList(int operandId, const std::vector<std::string>& files) {
    TextLines before = operationLog_.Lines();
    const int open = operationLog_.ConvertToFileList(operandId, files);
    // Stored only once the conversion has returned; if it raises, this method has not yet replaced
    // the earlier revert copy.
    operationLog_.SetSavedLines(std::move(before));
    operandLog_.SaveLines();
    if (open == 0) operationLog_.ForgetBaseName();
    return open;
}

void OZO_ProjLogMng::TakeRebuiltLog(OZO_OperLog& rebuilt, int currentLine, std::vector<int> fileOrder) {
    operationLog_.SetCurrentLine(currentLine);
    operationLog_.SetLines(rebuilt.TakeLines());
    // The old lists stay held: the undo records may still hold lines standing for them.
    operationLog_.AdoptHeldLists(rebuilt);
    operationLog_.KeepFileOrder(std::move(fileOrder));
    operationLog_.ClearSaved();
}

bool OZO_ProjLogMng::AtProjectEnd() const {
    const OZO_OperLog& log = operationLog_;
    // The pause point matches by equality, so a position already beyond it runs on to the last
    // line.
    return log.Lines().empty() || log.CurrentLine() == int(log.Lines().size()) - 1 ||
           (pauseFlag_ && log.CurrentLine() == pauseLine_);
}

bool OZO_ProjLogMng::DeleteOperationChain(int operandId, int& line) {
    line = operationLog_.FindProducer(operandId);
    if (line < 0) return false;
    // Comes after the producer test, so an operand without a producer leaves the earlier revert
    // copy in place.
    KeepRevertCopy();

    std::vector<int> positions;
    std::vector<int> ids;
    operationLog_.CollectDependentChain(line, positions, ids);
    operationLog_.CollectChainInputs(ids, positions);
    // When an input block lies before the producer, the ids made between the two join the list, so
    // that the renumbering below starts low enough to cover them.
    if (!positions.empty() && positions.front() < line) {
        const std::vector<int> between = operationLog_.DestinationIdsBetween(positions.front(), line);
        ids.insert(ids.end(), between.begin(), between.end());
    }
    std::sort(ids.begin(), ids.end());
    const std::vector<int> removed = operationLog_.DestinationIdsOfBlocks(positions);
    operandLog_.RemoveOperands(removed);

    auto restore = [this] {
        operationLog_.RestoreSaved();
        operandLog_.RestoreSaved();
    };
    // Deleting from the last block back keeps the remaining positions valid; removing a 5-line
    // block at 10 first would move one at 30 to 25.
    for (auto p = positions.rbegin(); p != positions.rend(); ++p) {
        if (!operationLog_.DeleteBlock(*p)) {
            restore();
            return false;
        }
    }
    line = positions.front();
    std::map<int, int> renumbered;
    // With ids 7 and 9 and operand 8, lowest is 7 and the renumbering is given 6.
    const int lowest = ids.empty() ? operandId : std::min(ids.front(), operandId);
    if (operationLog_.RenumberDestinationsFrom(line, lowest - 1, renumbered) != 0) {
        restore();
        return false;
    }
    operandLog_.RenumberOperands(renumbered);
    // The batch lists change only here, after the last step that can fail, which is why restore
    // puts back just the two logs.
    RemapFileLists(renumbered, removed);
    return true;
}
