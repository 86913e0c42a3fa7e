/*
 * Runs a project over lists of image files. A pass takes one path from each list; batchCounter_ is
 * its number and chosenBatchItems holds its paths. NextBatchItem picks the pass, then
 * FindBatchStartLine writes its paths into the log and gives the line to re-run from. Adding or
 * removing a list rewinds the batch to before its first pass. SubstituteBatchInputs instead puts
 * given files and values into the log's input blocks, and may turn a list into a single file.
 */
#include <algorithm>
#include <memory>

#include "engine/core/status_codes.h"
#include "io/image_path.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "operations/record_numbers.h"
#include "project/project_log_manager.h"

using namespace OZOengine::status_codes;

namespace {

constexpr int kOpenCode = operation_code::OZO_ifopenOp;
constexpr int kSetValueCode = operation_code::OZO_vsetOp;
constexpr int kFileListCode = operation_code::OZO_ifListOp;


// The operation of a block, filled from its record; null for an unknown code.
std::unique_ptr<OZO_Oper> ReadOperation(int code, const TextLines& content) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    if (op) op->ReadRecord(content);
    return op;
}

int FirstDestinationId(const OZO_Oper& op) { return op.destinationIds.empty() ? 0 : op.destinationIds.front(); }

// The first entry with the id wins. The result points into entries, so it is good only while that
// vector is left unchanged.
template <class Entry>
const Entry* EntryFor(const std::vector<Entry>& entries, int id) {
    auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

}  // namespace

// The product of the list lengths: lists of two and three paths give 6 passes, and no list at all
// gives 1.
uint64_t OZO_ProjLogMng::CountBatchItems() const {
    uint64_t n = 1;
    for (const auto& [id, paths] : fileLists) {
        n *= paths.size();
        // Past the limit the exact figure no longer matters.
        if (n > kMaxBatchItems) return kMaxBatchItems + 1;
    }
    return n;
}

// The limits are checked before anything is changed, so a refused list leaves the lists and the
// running batch as they were.
int OZO_ProjLogMng::AddFileList(int operandId, std::vector<std::string> paths) {
    const bool owns = fileListOperands.count(operandId) != 0;
    if (!owns && fileListOperands.size() >= size_t(kMaxFileLists)) return ST_FILE_LISTS_FULL;
    // An empty list counts as one, or its zero would hide the size of the others. The operand's
    // old list is skipped below because this one replaces it.
    uint64_t passes = std::max<uint64_t>(paths.size(), 1);
    for (const auto& [id, list] : fileLists) {
        if (id == operandId) continue;
        passes *= std::max<uint64_t>(list.size(), 1);
        if (passes > kMaxBatchItems) return ST_FILE_LISTS_FULL;
    }
    // The loop checks nothing when there is no other list, so a single overlong list is caught
    // here.
    if (passes > kMaxBatchItems) return ST_FILE_LISTS_FULL;
    fileListOperands.insert(operandId);
    fileLists[operandId] = std::move(paths);
    RewindBatch();
    return 0;
}

void OZO_ProjLogMng::RemoveFileList(int operandId) {
    fileListOperands.erase(operandId);
    fileLists.erase(operandId);
    RewindBatch();
}

bool OZO_ProjLogMng::RegisterFileListOperation(const OZO_Oper& op) {
    if (!op.HasFileList()) return false;
    const int id = FirstDestinationId(op);
    // Re-executing the list's own operation during one of its passes does not restart the batch.
    if (!chosenBatchItems.empty() && chosenBatchItems.count(id) != 0 && batchCounter_ >= 0 &&
        uint64_t(batchCounter_) < CountBatchItems())
        return false;
    std::vector<std::string> files;
    op.GetFileList(files);
    return AddFileList(id, files) == 0;
}

void OZO_ProjLogMng::GetFileList(int operandId, std::vector<std::string>& out) const {
    auto it = fileLists.find(operandId);
    if (it == fileLists.end()) out.clear();
    else out = it->second;
}

// The counter stands before pass 0 while the first paths are already chosen, so a plain run of the
// project can use them.
void OZO_ProjLogMng::RewindBatch() {
    chosenBatchItems.clear();
    batchCounter_ = -1;
    for (const auto& [id, paths] : fileLists)
        if (!paths.empty()) chosenBatchItems[id] = paths.front();
}

int OZO_ProjLogMng::NextBatchItem() {
    const uint64_t count = CountBatchItems();
    ++batchCounter_;
    // After the last pass the batch is rewound, so a further call starts again with pass 0.
    if (batchCounter_ < 0 || uint64_t(batchCounter_) >= count) {
        RewindBatch();
        return kNoMorePasses;
    }
    for (const auto& [id, paths] : fileLists)
        if (paths.empty()) return kNoMorePasses;
    // Mixed radix: the list of the highest id is the lowest digit.
    uint64_t rest = uint64_t(batchCounter_);
    std::map<int, std::string> chosen;
    // With two paths for operand 2 and three for operand 5, pass 4 gives 4 % 3 = 1, the second
    // path of 5, then 4 / 3 = 1, the second path of 2.
    for (auto it = fileLists.rbegin(); it != fileLists.rend(); ++it) {
        const uint64_t n = it->second.size();
        chosen[it->first] = it->second[size_t(rest % n)];
        rest /= n;
    }
    chosenBatchItems = std::move(chosen);
    if (!chosenBatchItems.empty()) operationLog_.NameOutputsAfter(OZOio::WithoutExtension(chosenBatchItems.begin()->second));
    return 0;
}

// Set one short because NextBatchItem counts up before it chooses. A pass beyond the last
// therefore rewinds the batch as it does there.
int OZO_ProjLogMng::ChoosePass(int64_t pass) {
    batchCounter_ = int(pass) - 1;
    return NextBatchItem();
}

// After a rewind the chosen paths are those of pass 0, so a replay has already done that pass.
// With the counter at 0, NextBatchItem goes on with pass 1.
void OZO_ProjLogMng::CountReplayAsFirstPass() {
    if (batchCounter_ == -1 && !fileLists.empty() && !chosenBatchItems.empty() &&
        chosenBatchItems.begin()->first == fileLists.begin()->first)
        batchCounter_ = 0;
}

int OZO_ProjLogMng::FindBatchStartLine(int& line) {
    const TextLines& log = operationLog_.Lines();
    line = int(log.size()) - 1;
    if (log.size() < 2 || chosenBatchItems.empty()) return kPassChangesNothing;
    // The chosen ids are matched in rising order against the input blocks, and the walk ends at
    // the first path that differs from the recorded one.
    auto cursor = chosenBatchItems.begin();
    int changed = 0;
    bool found = false;
    operationLog_.ForEachBlockCode([&](int open, int code) {
        if (code != kOpenCode && code != kFileListCode) return true;
        const OZO_Oper* op = operationLog_.InputOperationAt(open);
        if (!op || FirstDestinationId(*op) != cursor->first) return true;
        const std::string recorded = op->destinationNames.empty() ? std::string() : op->destinationNames.front();
        if (recorded != cursor->second) {
            changed = cursor->first;
            found = true;
        } else {
            ++cursor;
        }
        return !found && cursor != chosenBatchItems.end();
    });
    if (!found) return kPassChangesNothing;
    // Inputs of higher ids are written too, since a step in one digit sets the lower ones back:
    // with two and three paths, going from pass 2 to pass 3 changes both.
    for (auto it = chosenBatchItems.find(changed); it != chosenBatchItems.end(); ++it)
        line = std::min(line, operationLog_.SetInputFilePath(it->first, it->second));
    return 0;
}

void OZO_ProjLogMng::SubstituteBatchInputs(const std::vector<InputFileInfo>& files,
                                           const std::vector<InputValInfo>& values) {
    TruncateLog(operationLog_.CurrentLine());
    const TextLines& log = operationLog_.Lines();
    bool firstInput = true;
    TextLines content;
    for (int start = 0; start < int(log.size());) {
        if (!HasElementBlock(log, KeyOp, start)) break;
        content.clear();
        const int close = ExtractElementLines(log, KeyOp, start, content);
        if (close <= start) break;
        // The "<Op>" line of the block: its content ends just before close.
        const int open = close - int(content.size()) - 1;
        int next = close + 1;
        const int code = OperationCodeOf(content);
        if (code == kSetValueCode) {
            const std::unique_ptr<OZO_Oper> op = ReadOperation(code, content);
            auto* set = dynamic_cast<OZO_vsetOp*>(op.get());
            if (const InputValInfo* entry = set ? EntryFor(values, FirstDestinationId(*set)) : nullptr) {
                set->SetValueText(entry->value.ToText(7));
                set->WriteRecord();
                operationLog_.OverwriteBlock(set->recordLines, open);
            }
        } else if (code == kOpenCode) {
            const std::unique_ptr<OZO_Oper> op = ReadOperation(code, content);
            if (const InputFileInfo* entry = op ? EntryFor(files, FirstDestinationId(*op)) : nullptr) {
                // Only the first input block of the log may name the outputs; the flag falls even
                // if that block is not replaced, so a later file cannot take its place.
                if (firstInput) operationLog_.NameOutputsAfter(OZOio::WithoutExtension(entry->path));
                StoreAt(op->destinationNames, 0, entry->path);
                op->WriteRecord();
                operationLog_.OverwriteBlock(op->recordLines, open);
            }
            firstInput = false;
        } else if (code == kFileListCode) {
            const std::unique_ptr<OZO_Oper> list = ReadOperation(code, content);
            const int id = list ? FirstDestinationId(*list) : 0;
            if (const InputFileInfo* entry = list ? EntryFor(files, id) : nullptr) {
                if (firstInput && operationLog_.GetBaseName().empty())
                    operationLog_.NameOutputsAfter(OZOio::WithoutExtension(entry->path));
                // The operand becomes a single file, so its list must stop counting towards the
                // passes.
                if (IsFileListOperand(id)) RemoveFileList(id);
                OZO_ifopenOp open1(id, entry->path, list->destinationFrames.empty() ? OZO_Rect{} : list->destinationFrames.front());
                if (operationLog_.ReplaceBlock(open1.recordLines, int(content.size()), open) == 0)
                    next = open + int(open1.recordLines.size()) + 2;
            }
            firstInput = false;
        }
        start = next;
    }
}

void OZO_ProjLogMng::ShiftFileLists(int fromId, int shift) {
    if (shift == 0) return;
    std::map<int, int> moved;
    // The operand fromId itself keeps its number; only ids above it move.
    for (int id : fileListOperands)
        if (id > fromId) moved[id] = id + shift;
    for (const auto& [id, path] : chosenBatchItems)
        if (id > fromId) moved[id] = id + shift;
    RemapFileLists(moved, {});
}

void OZO_ProjLogMng::RemapFileLists(const std::map<int, int>& renumbered, const std::vector<int>& removed) {
    // Zero marks a removed operand, so no real operand may have the id 0.
    auto target = [&](int id) {
        if (std::find(removed.begin(), removed.end(), id) != removed.end()) return 0;
        auto it = renumbered.find(id);
        return it == renumbered.end() ? id : it->second;
    };
    // Built aside because renumbering in place could overwrite: with 3 to 4 and 4 to 5, list 3
    // would land on list 4 before that had moved.
    std::map<int, std::vector<std::string>> lists;
    std::set<int> owners;
    for (auto& [id, paths] : fileLists)
        if (const int to = target(id)) {
            lists[to] = std::move(paths);
            owners.insert(to);
        }
    std::map<int, std::string> chosen;
    for (auto& [id, path] : chosenBatchItems)
        if (const int to = target(id)) chosen[to] = std::move(path);
    const bool dropped = lists.size() != fileLists.size();
    fileLists = std::move(lists);
    fileListOperands = std::move(owners);
    chosenBatchItems = std::move(chosen);
    // A list gone changes the passes: the batch starts again.
    if (dropped) RewindBatch();
}

void OZO_ProjLogMng::SaveBatchState() {
    savedBatch_.valid = true;
    savedBatch_.fileLists = fileLists;
    savedBatch_.fileListOperands = fileListOperands;
    savedBatch_.chosenBatchItems = chosenBatchItems;
    savedBatch_.batchCounter = batchCounter_;
}

// The saved state stays valid and can be restored again; without an earlier save nothing changes.
void OZO_ProjLogMng::RestoreBatchState() {
    if (!savedBatch_.valid) return;
    fileLists = savedBatch_.fileLists;
    fileListOperands = savedBatch_.fileListOperands;
    chosenBatchItems = savedBatch_.chosenBatchItems;
    batchCounter_ = savedBatch_.batchCounter;
}
