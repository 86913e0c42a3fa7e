#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "operands/project_text.h"
#include "project/operand_log.h"
#include "project/operation_log.h"

class OZO_Oper;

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
    std::string GetBaseName() const { return operationLog_.GetBaseName(); }

    // Redo's pause point: a run that reaches the line ends there as at the log's end. Truncating the
    // log clears it.
    void PauseAt(int line) {
        pauseFlag_ = true;
        pauseLine_ = line;
    }
    void ClearPause() {
        pauseFlag_ = false;
        pauseLine_ = -1;
    }
    // The line a run pauses at; nullopt without a pause point.
    std::optional<int> PausedAt() const { return pauseFlag_ ? std::optional<int>(pauseLine_) : std::nullopt; }
    // A run stops here: the log is empty, its current line is the last or the pause point.
    bool AtProjectEnd() const;
    bool IsFileListOperand(int operandId) const { return fileListOperands.count(operandId) != 0; }

    // Batch runs (project/project_batch.cpp): one pass per combination of one file of each list.
    static constexpr int kMaxFileLists = 4;
    // The largest number of passes: the pass counter is an int.
    static constexpr uint64_t kMaxBatchItems = 0x7FFFFFFF;
    static constexpr int kNoMorePasses = 3;
    static constexpr int kPassChangesNothing = 650;
    // Gives the operand its list (replacing its old one) and rewinds; 12200, with nothing changed, for
    // a fifth list or one taking the number of passes past kMaxBatchItems.
    int AddFileList(int operandId, std::vector<std::string> paths);
    // Drops the operand's list, if any, and rewinds.
    void RemoveFileList(int operandId);
    // Registers the list an executed operation carries for its first destination, unless a pass over
    // that list is in progress; true when it was registered.
    bool RegisterFileListOperation(const OZO_Oper& op);
    void GetFileList(int operandId, std::vector<std::string>& out) const;
    // The product of the lists' lengths; 1 without lists.
    uint64_t CountBatchItems() const;
    // Counter -1, the first file of every non-empty list chosen.
    void RewindBatch();
    // Chooses the next pass's files (the list of the highest id changes fastest) and names the batch
    // after the lowest id's file: 0, or kNoMorePasses (rewound) after the last pass or with an empty list.
    int NextBatchItem();
    // As NextBatchItem for the pass of that number (0 the first).
    int ChoosePass(int64_t pass);
    // The pass whose files are chosen; -1 when rewound.
    int BatchCounter() const { return batchCounter_; }
    // A replay that registered the first list and ran with its first files chosen was that list's
    // first pass.
    void CountReplayAsFirstPass();
    // Writes the chosen files into the input blocks from the first that differs; line becomes the
    // first rewritten block's opening line. 0, or kPassChangesNothing when no input differs.
    int FindBatchStartLine(int& line);
    // The Replace commands' rewrite of the log after its current line is dropped: set-value blocks take
    // their values, open-file blocks their files, file-list blocks turn into open-file blocks.
    void SubstituteBatchInputs(const std::vector<InputFileInfo>& files, const std::vector<InputValInfo>& values);
    // Edits renumber and remove operands: the lists, chosen files and list operands follow. Ids above
    // fromId move by shift; a remap gives old -> new ids and drops the removed ones.
    void ShiftFileLists(int fromId, int shift);
    void RemapFileLists(const std::map<int, int>& renumbered, const std::vector<int>& removed);
    // The batch state an edit or replacement found, kept with the log's revert copy and restored with it.
    void SaveBatchState();
    void RestoreBatchState();

    // The batch's lists by the operand they feed, the operands whose block is a file list, and the
    // file of each list the pass has chosen; they change only through the batch commands above.
    const std::map<int, std::vector<std::string>>& FileLists() const { return fileLists; }
    const std::set<int>& FileListOperands() const { return fileListOperands; }
    const std::map<int, std::string>& ChosenBatchItems() const { return chosenBatchItems; }

    // The project's text as last built or loaded; changed by the two calls above and the clear below.
    const TextLines& ProjectLines() const { return projectLines_; }
    // Forgets the operations and the project text: a new document, or a file that is no project.
    void ClearLoadedProject() {
        operationLog_.ClearLines();
        projectLines_.clear();
    }
    // The settings block the next BuildProjectText writes, as the project settings wrote it.
    const TextLines& SettingsLines() const { return settingsLines_; }
    void TakeSettingsLines(const TextLines& lines) { settingsLines_ = lines; }

    // The two logs are read here and change through the commands below, each named for the edit it is.
    const OZO_OperLog& OperationLog() const { return operationLog_; }
    const OZO_OpdLog& OperandLog() const { return operandLog_; }

    // A step's block, or a source copy's, after the last line.
    void AppendBlock(const TextLines& record) { operationLog_.AppendBlock(record); }
    // The run's position: the closing line of the last block run, -1 before the first. A step moves it
    // onto its block's "<Op>" line, an undo back to its record's line.
    void MoveCurrentLine(int line) { operationLog_.SetCurrentLine(line); }
    // The step whose "<Op>" line the run stands on is done: the position moves to its "</Op>" line
    // (to -1 when it stands past the last line).
    void CloseCurrentBlock();
    // The record of the block opening at the current line rewritten in place (a region selection's
    // step, once its region is known); the log's code, as OZO_OperLog::OverwriteBlock gives it.
    int RewriteCurrentRecord(const TextLines& record) {
        return operationLog_.OverwriteBlock(record, operationLog_.CurrentLine());
    }
    // An edit's copy to go back to: both logs and the batch's state.
    void KeepRevertCopy() {
        operationLog_.SaveLines();
        operandLog_.SaveLines();
        SaveBatchState();
    }
    // Both logs back from their copies, which stay, and the batch's state with the operation log's;
    // false when the operation log keeps no copy.
    bool RestoreRevertCopy();
    // An edit's rebuilt operation lines; the current line and the revert copy stay.
    void TakeOperationLines(TextLines lines) { operationLog_.SetLines(std::move(lines)); }
    // Deletes the save's block found from the position, the log's revert copy and the batch's state
    // kept first and the operand log's dropped (a save makes no operand); false, the log as it was,
    // when no block follows.
    bool DeleteSaveBlock(int position);
    // The operand's input block made a file-list block (OZO_OperLog::ConvertToFileList, raising as it
    // does), the log before it and the operand records kept as the revert copy; the block's opening
    // line. A list whose block opens the log drops the outputs' name: its passes name them.
    int ConvertToFileList(int operandId, const std::vector<std::string>& files);
    // The name a run's outputs are saved after (OZO_OperLog's rule); true when taken.
    bool AdoptBaseName(const std::string& name) { return operationLog_.AdoptBaseName(name); }
    void ForgetBaseName() { operationLog_.ForgetBaseName(); }
    // A save's rebuild: the rebuilt log's lines and held lists in place of the lines, the current line
    // moved where the rebuild puts it, the file order kept and the revert copy dropped. ForgetFileOrder
    // before a rebuild, so that a rebuild that fails leaves none.
    void TakeRebuiltLog(OZO_OperLog& rebuilt, int currentLine, std::vector<int> fileOrder);
    void ForgetFileOrder() { operationLog_.ForgetFileOrder(); }
    // A revert's re-run reached the end: there is nothing left to go back to.
    void ForgetRevertCopy() { operationLog_.ClearSaved(); }
    // A save's operation log: the executed blocks, then the blocks that did not run when they are
    // kept, the current line on the last executed one.
    void FollowWithNotRun(TextLines executed, const TextLines& notRun, bool keep);
    // The operand records a save or an edit writes.
    void TakeOperandRecords(TextLines records) { operandLog_.SetLines(std::move(records)); }

private:
    TextLines projectLines_;
    OZO_OperLog operationLog_;
    OZO_OpdLog operandLog_;
    TextLines settingsLines_;
    std::map<int, std::vector<std::string>> fileLists;
    std::set<int> fileListOperands;
    std::map<int, std::string> chosenBatchItems;
    int batchCounter_ = -1;
    struct BatchState {
        bool valid = false;
        std::map<int, std::vector<std::string>> fileLists;
        std::set<int> fileListOperands;
        std::map<int, std::string> chosenBatchItems;
        int batchCounter = -1;
    };
    BatchState savedBatch_;
    bool pauseFlag_ = false;
    int pauseLine_ = -1;
};
