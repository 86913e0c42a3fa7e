#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "operands/project_text.h"
#include "workbench/operand_log.h"
#include "workbench/operation_log.h"

// The text of one project: settings lines, operation log and operand log, assembled into the project
// lines for saving and split from them after loading, with the edits that touch both logs.
class OZO_ProjLogMng {
public:
    virtual ~OZO_ProjLogMng() = default;

    // Rebuilds the project lines from the settings lines, the operation log and the operand lines.
    void BuildProjectText();
    // Keeps the lines as the project lines and fills the settings, operation and operand logs.
    void ParseProjectText(const TextLines& loaded);
    // Drops the operation log after line (all of it for a negative line) with the operand records of
    // the dropped blocks, and clears the pause state.
    void TruncateLog(int line);
    // Removes the block making the operand and every block depending on it; line becomes the edit
    // point. False, with both logs as before, when there is no producer or an edit step fails.
    bool DeleteOperationChain(int operandId, int& line);
    std::string GetBaseName() const { return operationLog.GetBaseName(); }
    bool IsFileListOperand(int operandId) const { return fileListOperands.count(operandId) != 0; }

    std::map<int, std::vector<std::string>> fileLists;
    std::set<int> fileListOperands;
    TextLines projectLines;
    OZO_OperLog operationLog;
    bool pauseFlag = false;
    int pauseLine = -1;
    OZO_OpdLog operandLog;
    TextLines settingsLines;
    std::map<int, std::string> chosenBatchItems;
    int batchCounter = -1;
};
