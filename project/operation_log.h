#pragma once
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/pixel_value.h"
#include "operands/project_text.h"
#include "operations/held_lists.h"
#include "operations/catalogue/project_vocabulary.h"
#include "platform/work_counters.h"
#include "project/log_lines.h"

class OZO_Oper;

// An input file of the project: the operand an open-file or file-list block makes and its path.
struct InputFileInfo {
    int id = 0;
    std::string path;  // UTF-8
};

// An input value of the project: the operand a set-value block makes and its value.
struct InputValInfo {
    int id = 0;
    OZOengine::PixelValue value;
};

// Calls visit(content) with the lines inside each "Op" block of the log, in order, until it returns
// false or the blocks end.
template <class Visit>
void ForEachOpBlock(const TextLines& log, Visit&& visit) {
    TextLines content;
    for (int start = 0; start < int(log.size());) {
        if (!HasElementBlock(log, KeyOp, start)) return;
        content.clear();
        const int close = ExtractElementLines(log, KeyOp, start, content);
        if (close <= start) return;
        ozo::CountWork(ozo::Work().blocksRead);
        start = close + 1;
        if (!visit(static_cast<const TextLines&>(content))) return;
    }
}

// The operation log: one "Op" block per applied operation, executed in order. Used on the GUI thread
// only.
//
// A block is found from a start line: the first line at or after it holding "<Op>" opens it, the first
// later line holding "</Op>" closes it. Positions are given in one of two forms, stated per function:
// search-start form (0 for the first block, else the preceding block's "</Op>" line) or opening form
// (the block's own "<Op>" line). Functions that take a position accept either.
class OZO_OperLog {
public:
    virtual ~OZO_OperLog() = default;

    // Empties savedLines, appends "<Op>", the record lines and "</Op>"; the number of record lines.
    int AppendBlock(const TextLines& recordLines);
    // Appends the content of the "OpLog" block found from start; the index of its closing line, or
    // start when there is none.
    int ExtractFromProject(const TextLines& projectLines, int start);
    // Keeps lines 0 to line (none for a negative line); nothing when line is at or after the last line.
    void TruncateAfter(int line);
    // The name the outputs of a run are saved after: the first input's path without its extension.
    const std::string& GetBaseName() const { return baseName_; }
    void NameOutputsAfter(std::string base) { baseName_ = std::move(base); }
    void ForgetBaseName() { baseName_.clear(); }
    // Takes the name when none is set and it is a path (an operation-made name has no folder); true
    // when taken.
    bool AdoptBaseName(const std::string& name);

    // The block's "OpCode" value; 0 when no block follows the position or it has no code.
    int GetOpCode(int position) const;
    // Calls visit(openLine, code) for each block as ForEachOpBlock meets them, until it returns false.
    template <class Visit>
    void ForEachBlockCode(Visit&& visit) const;
    // The operation's ReadRecord on the block's content, read where it stands, then CheckBlockRecord;
    // 534 for an empty log or a position outside it.
    // read, when given, receives the content the record was read from (shared with the log while the
    // block's lines stand).
    int LoadOperationParameters(int position, OZO_Oper* op, std::shared_ptr<const PackedLines>* read = nullptr) const;
    // True when the block found from the position holds exactly these content lines, compared in
    // place.
    bool BlockHolds(int position, const PackedLines& content) const;
    // The closing line of the block found from start as ExtractElementLines gives it, read from the
    // index without copying the block.
    int CloseOfBlockFrom(int start) const;
    // HasElementBlock(Lines(), "Op", start), read from the index: the first closing line from start
    // (from 0 for a negative start) has an opening line from start before it or on it.
    bool HoldsBlockFrom(int start) const;
    // The last line holding "<Op>"; -1 for an empty log.
    int FindLastOp() const;
    // The pause line of a redo: the closing line of the next block, copies going with the block after
    // them; -1 when currentLine is the last line.
    int FindRedoEnd() const;
    // Search-start position of the first block making the operand; -1 when none.
    int FindProducer(int operandId) const;
    // Search-start position of the first block of the code using the operand as a source; -1 when none.
    int FindConsumerByCode(int operandId, int opCode) const;
    // Search-start position of the block before the one around line, copies passed over; -1 when that
    // is the first block or line is the last line.
    int FindPrecedingBlock(int line) const;

    // Replaces the content of the block opening at openLine by as many new lines: 522 or 524 (the lines
    // unchanged) when the block's tags are not where the count puts them, else 0.
    int OverwriteBlock(const TextLines& newLines, int openLine);
    // As OverwriteBlock for a block of oldCount content lines that may change its length.
    int ReplaceBlock(const TextLines& newLines, int oldCount, int openLine);
    // Removes the whole block found from the position; false when there is none.
    bool DeleteBlock(int position);

    // The operands made by the open-file, file-list and set-value blocks, in log order.
    void GetOperationInputs(std::vector<InputFileInfo>& files, std::vector<InputValInfo>& values) const;
    // Rewrites the path of the input block making the operand; its opening line, or the walk's end when
    // there is none (0 for a log of fewer than 2 lines).
    int SetInputFilePath(int operandId, const std::string& path);
    // The operation of the input block (code 1 or 122) opening at line open, read from its record, and
    // the read's status; null for a line opening no input block. Kept while the block holds the lines
    // it was read from or last written as: a batch's passes, which set their files here, build it once.
    const OZO_Oper* InputOperationAt(int open, int* status = nullptr) const;
    // Replaces the input block making the operand by a file-list block with the same id and frame;
    // raises a failing block replacement's code. Results as SetInputFilePath.
    int ConvertToFileList(int operandId, const std::vector<std::string>& files);

    // Chain collection and renumbering of the delete-chain edit; positions in search-start form.
    void CollectDependentChain(int start, std::vector<int>& positions, std::vector<int>& ids) const;
    void CollectChainInputs(const std::vector<int>& chainIds, std::vector<int>& positions) const;
    void FindConsumersAfter(int operandId, std::vector<int>& positions, int after) const;
    std::vector<int> DestinationIdsOfBlocks(const std::vector<int>& positions) const;
    std::vector<int> DestinationIdsBetween(int a, int b) const;
    // The ids of the block found from the position whose element names begin with prefix
    // ("OpdIdSrc", "OpdIdDest"), in line order; none when no block follows.
    std::vector<int> BlockIds(int position, const std::string& prefix) const;
    // Renames oldId to newId in the block's elements beginning with the prefix; position becomes the
    // block's closing line. 0, or the code of the block rewrite.
    int RenumberOperand(int& position, const std::string& prefix, int oldId, int newId);
    void RenumberSourcesAfter(int line, int oldId, int newId);
    // Gives the destinations from start on consecutive ids after base; 0 or the first failing code.
    int RenumberDestinationsFrom(int start, int base, std::map<int, int>& renumbered);

    // Number of blocks closed at or before line; the closing line of block k (from 1), -1 when the
    // log has fewer blocks.
    int BlocksThrough(int line) const;
    int CloseOfBlock(int k) const;
    // The lines as the project file keeps them: the first FileOrder().size() blocks in FileOrder(), the
    // lines after them as they stand (the lines themselves when FileOrder() does not fit them), every
    // held list's entries in place of the line standing for it.
    TextLines FileLines() const;
    // A line of the log counted as the file counts it, every held list before it by its entries; and
    // the number of lines so counted.
    int FileLineOf(int line) const;
    int FileLineCount() const;
    // Holds the file lists of the blocks of lines from..to (to excluded; the end for -1), each
    // replaced by the one line standing for it (operations/held_lists.h).
    void HoldLists(int from, int to = -1);
    // Keeps the lists another log held, whose lines this log takes.
    void AdoptHeldLists(const OZO_OperLog& other) { held_.insert(held_.end(), other.held_.begin(), other.held_.end()); }

    // The log's lines, read as text; written by the log's own edits and by the commands below.
    const TextLines& Lines() const { return lines; }
    // Moves on with every change of the lines; never the same for other lines, in any log.
    uint64_t LinesVersion() const { return lines.Version(); }
    void SetLines(TextLines text) { lines.Assign(std::move(text)); }
    void ClearLines() { lines.Clear(); }
    // Hands the lines over, leaving none.
    TextLines TakeLines() { return lines.Take(); }
    // The copy an edit keeps to go back to (the backup of a replace, a batch or a revert).
    const TextLines& SavedLines() const { return savedLines; }
    void SaveLines() { savedLines = lines.Text(); }
    void SetSavedLines(TextLines text) { savedLines = std::move(text); }
    void ClearSaved() { savedLines.clear(); }
    // Takes the saved copy back as the lines, keeping the copy; false (nothing changed) when none is kept.
    bool RestoreSaved();
    // The closing line of the last block run; -1 before the first.
    int CurrentLine() const { return currentLine; }
    void SetCurrentLine(int line) { currentLine = line; }

    // Set by a save's rebuild: the file keeps the blocks making operands in id order and the saves
    // last, while lines keep the order the steps ran in, which the undo records and redo count on.
    const std::vector<int>& FileOrder() const { return fileOrder_; }
    void KeepFileOrder(std::vector<int> order) { fileOrder_ = std::move(order); }
    void ForgetFileOrder() { fileOrder_.clear(); }

private:
    std::string baseName_;
    std::vector<int> fileOrder_;
    OZO_LogLines lines;
    TextLines savedLines;
    int currentLine = -1;
    // Keeps alive the lists held for lines of this log and the copies made of them (savedLines, undo
    // records): a list is held once per list read or chosen, not per pass.
    std::vector<std::shared_ptr<const OZO_HeldList>> held_;
    // The block found from start: its content, opening and closing lines; false when none follows.
    bool BlockFrom(int start, TextLines& content, int& open, int& close) const;
    // The count lines after the first opening line from the position, when the line after them closes
    // the block and none of them or the opening line does.
    std::optional<LineSpan> HeldContent(int position, size_t count) const;
    int LastIndex() const { return static_cast<int>(lines.size()) - 1; }
    // The first input block (code 1 or 122) making the operand, read into its operation, with its
    // opening and closing lines; open is -1 when none, with end set to the walk's end value.
    struct KeptInput {
        int open = -1;
        PackedLines content;
        std::shared_ptr<OZO_Oper> op;  // shared only for its deleter: OZO_Oper is not known here
        int status = 0;
        uint64_t version = 0;  // of the lines the block was last seen to hold content in
    };
    // A copy of the log reads its own: the kept operations are changed where they stand.
    struct KeptInputs {
        std::vector<KeptInput> kept;
        KeptInputs() = default;
        KeptInputs(const KeptInputs&) {}
        KeptInputs(KeptInputs&&) = default;
        KeptInputs& operator=(const KeptInputs&) {
            kept.clear();
            return *this;
        }
        KeptInputs& operator=(KeptInputs&&) = default;
    };
    mutable KeptInputs inputs_;
    KeptInput* KeptInputAt(int open) const;
    struct InputBlock {
        KeptInput* kept = nullptr;
        int open = -1;
        int close = 0;
    };
    InputBlock FindInputBlock(int operandId, int& end) const;
    TextLines OrderedLines() const;

    // What the lookups answer from, worked out from the lines of one version and kept while it holds:
    // where the blocks stand, and per block, read when first asked, its code and operand ids.
    struct BlockFacts {
        int close = 0;
        int code = 0;
        std::vector<int> sources, destinations;
    };
    struct Index {
        uint64_t version = ~uint64_t(0);
        std::vector<int> opens, closes;  // the lines holding "<Op>" and "</Op>"
        std::vector<int> held;           // the lines standing for held lists
        std::unordered_map<int, BlockFacts> facts;  // by opening line
        // The walk from the first block, each block's search-start position after the last's closing
        // line, and who makes and uses each operand along it.
        bool walked = false;
        std::unordered_map<int, int> producers;
        std::unordered_map<int, std::vector<int>> consumers;
        // By opening line, for the blocks read where they stand: the content's table, once a read
        // has made it the record check's status, and from the second read on an operation that
        // read the lines and passed the check, whose record later reads take
        // (OZO_Oper::TakeRecordOf). Kept while the block's lines stand.
        struct KeptRecord {
            RecordTable table;
            std::optional<int> check;
            std::shared_ptr<const OZO_Oper> read;
            std::shared_ptr<const PackedLines> lines;  // the content, once asked for
        };
        std::unordered_map<int, KeptRecord> records;
    };
    mutable Index index_;
    const Index& Indexed() const;
    const Index& Walked() const;
    // The block found from start: its opening and closing lines (as ExtractElementLines gives them);
    // false when no line at or after start holds "<Op>".
    bool Locate(int start, int& open, int& close) const;
    const BlockFacts& FactsOf(int open) const;
    // Carries the index over a write that moved no tag (a block's record rewritten in place);
    // the block's facts are read again only where a changed line may hold one.
    void KeepIndexOver(uint64_t before, int from, int count, bool tagsMoved, bool factsMoved);
    // Adds line i to the index's lists of tag and held-list lines.
    void IndexLine(int i) const;
    // Drops who makes and uses each operand: a block's ids changed or blocks were added.
    void ForgetWalk();
};

template <class Visit>
void OZO_OperLog::ForEachBlockCode(Visit&& visit) const {
    const Index& index = Indexed();
    for (int start = 0; start < int(lines.size());) {
        // As HasElementBlock: the first closing line from start must not come before the first opening.
        const auto open = std::lower_bound(index.opens.begin(), index.opens.end(), start);
        const auto close = std::lower_bound(index.closes.begin(), index.closes.end(), start);
        if (open == index.opens.end() || close == index.closes.end() || *close < *open) return;
        const BlockFacts& facts = FactsOf(*open);
        if (facts.close <= start) return;
        start = facts.close + 1;
        if (!visit(*open, facts.code)) return;
    }
}

// Element values read as operand ids, in line order.
std::vector<int> ReadIdElements(const TextLines& record, const std::string& prefix);

// The check of one block's record after it is read and before it is bound and run: operand ids from 1
// to 100000, operand frames with positive size no larger than a thumbnail cell (120 x 90), the
// selection rectangle not reversed, every corner within +-1000000. 0, or 500.
int CheckBlockRecord(const RecordView& record);
