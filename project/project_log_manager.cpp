#include "project/project_log_manager.h"

#include <algorithm>

#include "operations/catalogue/project_vocabulary.h"

void OZO_ProjLogMng::BuildProjectText() {
    projectLines.clear();
    projectLines.emplace_back(KeyXmlDeclaration);
    projectLines.push_back(OpeningTag(KeyProj));
    if (settingsLines.size() > 1) {
        projectLines.push_back(OpeningTag(KeyProjectSettings));
        projectLines.insert(projectLines.end(), settingsLines.begin(), settingsLines.end());
        projectLines.push_back(ClosingTag(KeyProjectSettings));
    }
    projectLines.push_back(OpeningTag(KeyOpLog));
    const TextLines fileLines = operationLog.FileLines();
    projectLines.insert(projectLines.end(), fileLines.begin(), fileLines.end());
    projectLines.push_back(ClosingTag(KeyOpLog));
    if (!operationLog.Lines().empty()) {
        projectLines.push_back(OpeningTag(KeyOpdLog));
        projectLines.insert(projectLines.end(), operandLog.Lines().begin(), operandLog.Lines().end());
        projectLines.push_back(ClosingTag(KeyOpdLog));
    }
    projectLines.push_back(ClosingTag(KeyProj));
}

void OZO_ProjLogMng::ParseProjectText(const TextLines& loaded) {
    projectLines = loaded;
    operationLog.ClearLines();
    operandLog.ClearLines();
    settingsLines.clear();
    int index = 0;
    if (HasElementBlock(projectLines, KeyProjectSettings, 0))
        index = ExtractElementLines(projectLines, KeyProjectSettings, 0, settingsLines);
    index = operationLog.ExtractFromProject(projectLines, index);
    operandLog.ReadFromProject(projectLines, index);
}

void OZO_ProjLogMng::TruncateLog(int line) {
    if (line <= 0) operationLog.baseName.clear();
    ClearPause();
    if (operationLog.Lines().empty()) return;
    const int last = static_cast<int>(operationLog.Lines().size()) - 1;
    operandLog.RemoveOperands(operationLog.DestinationIdsBetween(std::max(line, 0), last));
    operationLog.TruncateAfter(line);
}

bool OZO_ProjLogMng::AtProjectEnd() const {
    const OZO_OperLog& log = operationLog;
    return log.Lines().empty() || log.CurrentLine() == int(log.Lines().size()) - 1 ||
           (pauseFlag_ && log.CurrentLine() == pauseLine_);
}

bool OZO_ProjLogMng::DeleteOperationChain(int operandId, int& line) {
    line = operationLog.FindProducer(operandId);
    if (line < 0) return false;
    operationLog.SaveLines();
    operandLog.SaveLines();
    SaveBatchState();

    std::vector<int> positions;
    std::vector<int> ids;
    operationLog.CollectDependentChain(line, positions, ids);
    operationLog.CollectChainInputs(ids, positions);
    if (!positions.empty() && positions.front() < line) {
        const std::vector<int> between = operationLog.DestinationIdsBetween(positions.front(), line);
        ids.insert(ids.end(), between.begin(), between.end());
    }
    std::sort(ids.begin(), ids.end());
    const std::vector<int> removed = operationLog.DestinationIdsOfBlocks(positions);
    operandLog.RemoveOperands(removed);

    auto restore = [this] {
        operationLog.RestoreSaved();
        operandLog.RestoreSaved();
    };
    for (auto p = positions.rbegin(); p != positions.rend(); ++p) {
        if (!operationLog.DeleteBlock(*p)) {
            restore();
            return false;
        }
    }
    line = positions.front();
    std::map<int, int> renumbered;
    const int lowest = ids.empty() ? operandId : std::min(ids.front(), operandId);
    if (operationLog.RenumberDestinationsFrom(line, lowest - 1, renumbered) != 0) {
        restore();
        return false;
    }
    operandLog.RenumberOperands(renumbered);
    RemapFileLists(renumbered, removed);
    return true;
}
