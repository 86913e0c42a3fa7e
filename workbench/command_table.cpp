/*
 * Turns command ids into handlers, operation codes and enabled states from fixed tables, with no
 * window involved. Operation commands come from the catalogue and are packed once into id ranges,
 * which serve the lookups in both directions; the remaining commands sit in a hand-written list
 * that routing consults second. Enabling goes from an id to its table row, then to that row's
 * rule, which is judged only on the CommandState the caller passes in. The tables are constant
 * once built, so results depend on nothing but the arguments.
 */
#include "workbench/command_table.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "io/image_file.h"
#include "operands/context_menu.h"
#include "operations/catalogue/operation_catalogue.h"
#include "workbench/comment_dialog.h"

namespace {

using namespace view_command;

// The catalogue's operation commands as ranges: consecutive ids arming consecutive codes.
const std::vector<OperationCommandRange>& OperationRanges() {
    // Built on the first call and kept until the program ends, so the spans handed out by
    // OperationCommandRanges stay valid.
    static const std::vector<OperationCommandRange> ranges = [] {
        std::vector<std::pair<int, int>> commands;  // id, code
        for (const OperationRow& row : OperationCatalogue()) {
            for (const CommandOffer& c : row.commands) {
                // Id 0 marks an offer without a command; 0 is also the "no command" answer of
                // CommandForOperationCode.
                if (c.id != 0) commands.emplace_back(c.id, row.descriptor.code);
            }
        }
        // Merging below compares each pair only with the last range, so neighbouring ids must
        // arrive one after the other.
        std::sort(commands.begin(), commands.end());
        std::vector<OperationCommandRange> out;
        for (const auto& [id, code] : commands) {
            OperationCommandRange* last = out.empty() ? nullptr : &out.back();
            // A range grows only while id and code advance together: (100, 7), (101, 8), (102, 20)
            // give {100, 101, 7} and {102, 102, 20}.
            if (last && id == last->lastId + 1 && code == last->firstCode + (id - last->firstId)) last->lastId = id;
            else out.push_back({id, id, code});
        }
        return out;
    }();
    return ranges;
}

struct OtherCommand {
    int id;
    ViewHandler handler;
    int argument;
};

// Extended edits share one handler and pass their own id as the argument, which is how that
// handler can tell them apart.
constexpr OtherCommand kOtherCommands[] = {
    {kSaveTif, ViewHandler::SaveImageAs, OZOio::FILE_TIFF},
    {kSaveBmp, ViewHandler::SaveImageAs, OZOio::FILE_BMP},
    {kSaveJpeg, ViewHandler::SaveImageAs, OZOio::FILE_JPEG},
    {kSaveText, ViewHandler::SaveImageAs, OZOio::FILE_TEXT},
    {kSaveValue, ViewHandler::SaveValue, 0},
    {kSaveHistogram, ViewHandler::SaveHistogram, 0},
    {kReplaceOperand, ViewHandler::ReplaceOperand, 0},
    {kEditValue, ViewHandler::ReplaceOperand, 0},
    {kAddImage, ViewHandler::AddImage, 0},
    {kCreateImageHere, ViewHandler::CreateImageHere, 0},
    {kAddValue, ViewHandler::AddValue, 0},
    {kCreateValueHere, ViewHandler::CreateValueHere, 0},
    {kOperandComment, ViewHandler::OperandComment, 0},
    {kFileBatch, ViewHandler::FileBatch, 0},
    {kRunProject, ViewHandler::RunProject, 0},
    {kRewindProject, ViewHandler::RewindProject, 0},
    {kRunProjectOneFile, ViewHandler::RunProjectOneFile, 0},
    {kDeleteOperationChain, ViewHandler::ExtendedEdit, kDeleteOperationChain},
    {kAddOperation, ViewHandler::ExtendedEdit, kAddOperation},
    {kRevertExtendedEdit, ViewHandler::ExtendedEdit, kRevertExtendedEdit},
    {kInsertOperationAfter, ViewHandler::ExtendedEdit, kInsertOperationAfter},
    {kReplaceOperationInputs, ViewHandler::ExtendedEdit, kReplaceOperationInputs},
    {kInsertInputBefore, ViewHandler::ExtendedEdit, kInsertInputBefore},
    {kInsertProjectAfter, ViewHandler::ExtendedEdit, kInsertProjectAfter},
    {kFilePrint, ViewHandler::FilePrint, 0},
    {kFilePrintDirect, ViewHandler::FilePrintDirect, 0},
    {kFilePrintPreview, ViewHandler::FilePrintPreview, 0},
    // The value menu's calibration units change the value operand's unit.
    {kCalibrationLinear, ViewHandler::CalibrationUnit, 0},
    {kCalibrationArea, ViewHandler::CalibrationUnit, 1},
};

// EnablingRow keeps only a span over its ids, so these arrays need static storage and must outlive
// the table.
constexpr int kIdleIds[] = {kFileSave, kFileSaveAs, kAddValue, kAddImage};
constexpr int kUndoRedoIds[] = {kEditUndo, kEditRedo};
constexpr int kRunIds[] = {kRunProjectOneFile, kRunProject, kRewindProject};
constexpr int kEditChainIds[] = {kDeleteOperationChain, kAddOperation};
constexpr int kRevertIds[] = {kRevertExtendedEdit};
constexpr int kInsertIds[] = {kInsertOperationAfter, kInsertInputBefore};
constexpr int kReplaceInputsIds[] = {kReplaceOperationInputs};
constexpr int kInsertProjectIds[] = {kInsertProjectAfter};
// Enabled by the operand's menu.
constexpr int kOperandMenuIds[] = {kReplaceOperand, kEditValue, kFileBatch};

// An id belongs in one row only: FindEnablingRow stops at the first match, and a second row would
// be ignored.
constexpr EnablingRow kEnablingRows[] = {
    {kIdleIds, EnableRule::Idle, true},
    {kUndoRedoIds, EnableRule::UndoRedo, true},
    {kRunIds, EnableRule::RunMode, true},
    {kEditChainIds, EnableRule::Idle, true},
    {kRevertIds, EnableRule::Revert, true},
    {kInsertIds, EnableRule::HasOperands, true},
    {kReplaceInputsIds, EnableRule::NotAllFromFile, true},
    {kInsertProjectIds, EnableRule::InsertProject, true},
    {kOperandMenuIds, EnableRule::Always, true},
};

}  // namespace

std::span<const OperationCommandRange> OperationCommandRanges() { return OperationRanges(); }

int OperationCodeForCommand(int id) {
    // The first range ending at or after the id.
    const std::vector<OperationCommandRange>& ranges = OperationRanges();
    // The binary search relies on the ranges being sorted by id and disjoint.
    const auto it = std::lower_bound(ranges.begin(), ranges.end(), id,
                                     [](const OperationCommandRange& r, int v) { return r.lastId < v; });
    // The range found may start beyond the id: with ranges 100..101 and 105..106, id 103 finds the
    // second and is rejected here.
    if (it == ranges.end() || id < it->firstId) return 0;
    return it->firstCode + (id - it->firstId);
}

// Ranges are ordered by id, not by code, hence the linear scan; if several commands arm one code,
// the lowest id is returned.
int CommandForOperationCode(int code) {
    for (const OperationCommandRange& r : OperationRanges()) {
        const int lastCode = r.firstCode + (r.lastId - r.firstId);
        if (code >= r.firstCode && code <= lastCode) return r.firstId + (code - r.firstCode);
    }
    return 0;
}

CommandRoute RouteCommand(int id) {
    // Code 0 means "no operation command", so the id falls through to the list; an id found in
    // neither gets the default route, ViewHandler::None.
    if (const int code = OperationCodeForCommand(id)) return {ViewHandler::Operation, code};
    for (const OtherCommand& c : kOtherCommands) {
        if (c.id == id) return {c.handler, c.argument};
    }
    return {};
}

std::span<const EnablingRow> EnablingTable() { return kEnablingRows; }

bool RuleHolds(EnableRule rule, const CommandState& s) {
    const bool idle = !s.pendingOperation && s.editMode == OZO_ViewEditMode::None;
    switch (rule) {
        case EnableRule::Idle: return idle;
        case EnableRule::RunMode: return s.runMode != OZO_RunMode::Idle;
        // The document refuses both in these states: greyed, they do not look as if they did nothing.
        case EnableRule::UndoRedo: return idle && s.runMode == OZO_RunMode::Idle && !s.operationRunning;
        case EnableRule::Revert: return !s.backupEmpty && idle;
        case EnableRule::HasOperands: return s.operandCount > 0 && idle;
        case EnableRule::NotAllFromFile: return s.anyOperandNotFromFile && idle;
        // The count includes this project, so another one is open only from 2 upwards.
        case EnableRule::InsertProject: return s.operandCount > 0 && idle && s.openProjects > 1;
        case EnableRule::Always: return true;
    }
    return false;
}

const EnablingRow* FindEnablingRow(int id) {
    for (const EnablingRow& row : kEnablingRows) {
        if (std::find(row.ids.begin(), row.ids.end(), id) != row.ids.end()) return &row;
    }
    return nullptr;
}

bool IsExtendedEditCommand(int id) {
    switch (id) {
        case kDeleteOperationChain:
        case kAddOperation:
        case kRevertExtendedEdit:
        case kInsertOperationAfter:
        case kReplaceOperationInputs:
        case kInsertInputBefore:
        case kInsertProjectAfter: return true;
        default: return false;
    }
}

std::optional<bool> CommandEnabledIn(int id, const CommandState& state) {
    const EnablingRow* row = FindEnablingRow(id);
    if (!row) return std::nullopt;
    // Most of these commands' rules do not look at operationRunning, so a running operation is
    // checked here, ahead of the rule.
    if (state.operationRunning && IsExtendedEditCommand(id)) return false;
    return row->built && RuleHolds(row->rule, state);
}

std::string DisabledReason(int id, const CommandState& state) {
    // An empty optional compares unequal to false, so a command without a rule leaves here with no
    // reason, just like an enabled one.
    if (CommandEnabledIn(id, state) != false) return std::string();
    if ((id == kEditUndo || id == kEditRedo) && state.hasFileLists && state.runMode != OZO_RunMode::Idle)
        return id == kEditUndo ? "The project has file lists: Rewind and Run, or remove the lists, to undo"
                               : "The project has file lists: Rewind and Run, or remove the lists, to redo";
    if (id == kRevertExtendedEdit && state.backupEmpty)
        return "Only the last Extended Edit action can be reverted, and only until another operation is added";
    return std::string();
}

// Popups are entered but not greyed themselves. A nullopt answer is not equal to false, so
// commands without a rule keep their state.
void ApplyEnabling(MenuNode& menu, const std::function<std::optional<bool>(int id)>& enabled) {
    for (MenuNode& item : menu.items) {
        if (item.separator) continue;
        if (item.IsPopup()) {
            ApplyEnabling(item, enabled);
        } else if (item.id != 0 && enabled(item.id) == false) {
            item.greyed = true;
        }
    }
}

