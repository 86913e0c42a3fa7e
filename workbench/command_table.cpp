#include "workbench/command_table.h"

#include <algorithm>

#include "operands/context_menu.h"
#include "workbench/comment_dialog.h"

namespace {

using namespace view_command;

// Command id -> operation code; a-b -> c means a arms c, a + 1 arms c + 1, and so on.
constexpr OperationCommandRange kOperationRanges[] = {
    {152, 152, 6},        {420, 423, 146},      {32773, 32774, 4},    {32785, 32785, 11},
    {32786, 32787, 7},    {32788, 32789, 13},   {32790, 32790, 9},    {32791, 32791, 18},
    {32793, 32793, 15},   {32797, 32797, 16},   {32799, 32799, 17},   {32800, 32801, 19},
    {32802, 32802, 12},   {32809, 32809, 10},   {32811, 32816, 22},   {32826, 32826, 28},
    {32828, 32841, 29},   {32843, 32844, 44},   {32847, 32848, 46},   {32851, 32851, 49},
    {32852, 32852, 48},   {32853, 32857, 50},   {32859, 32859, 55},   {32861, 32861, 56},
    {32863, 32863, 57},   {32868, 32868, 58},   {32874, 32876, 59},   {32879, 32879, 62},
    {32881, 32883, 63},   {32885, 32885, 66},   {32897, 32900, 67},   {32902, 32903, 72},
    {32904, 32904, 71},   {32905, 32907, 74},   {32908, 32908, 78},   {32909, 32909, 77},
    {32910, 32911, 81},   {32912, 32913, 79},   {32914, 32915, 83},   {32918, 32924, 85},
    {32933, 32935, 92},   {32936, 32939, 100},  {32940, 32940, 97},   {32941, 32941, 95},
    {32942, 32943, 98},   {32944, 32944, 96},   {32947, 32947, 104},  {32949, 32949, 105},
    {32950, 32950, 107},  {32951, 32951, 106},  {32953, 32953, 108},  {32955, 32957, 109},
    {32959, 32964, 112},  {32971, 32974, 118},  {32984, 32984, 123},  {32986, 32986, 124},
    {32988, 32990, 125},  {32993, 32993, 129},  {32994, 32994, 128},  {32995, 32996, 130},
    {32998, 32999, 132},  {33001, 33002, 134},  {33004, 33004, 137},  {33005, 33005, 136},
    {33006, 33013, 138},  {33026, 33027, 150},  {33029, 33045, 152},  {33047, 33050, 169},
    {33052, 33053, 173},  {33056, 33057, 175},  {33059, 33059, 177},  {33061, 33061, 178},
    {33069, 33069, 179},  {33071, 33072, 180},  {33074, 33075, 182},  {33077, 33078, 184},
    {33080, 33081, 186},  {33087, 33089, 189},  {33091, 33092, 192},  {33094, 33094, 194},
    {33100, 33100, 195},  {33101, 33101, 200},  {33102, 33102, 199},  {33103, 33103, 198},
    {33104, 33104, 197},  {33105, 33105, 196},  {33106, 33109, 201},  {33110, 33110, 206},
    {33111, 33111, 205},  {33112, 33113, 207},  {33115, 33128, 209},
};

constexpr bool RangesSortedAndDisjoint() {
    for (size_t i = 0; i < std::size(kOperationRanges); ++i) {
        if (kOperationRanges[i].lastId < kOperationRanges[i].firstId) return false;
        if (i > 0 && kOperationRanges[i].firstId <= kOperationRanges[i - 1].lastId) return false;
    }
    return true;
}
static_assert(RangesSortedAndDisjoint(), "the lookup searches the ranges by id");

struct OtherCommand {
    int id;
    ViewHandler handler;
    int argument;
};

constexpr OtherCommand kOtherCommands[] = {
    {kSaveTif, ViewHandler::SaveImageAs, 1},
    {kSaveBmp, ViewHandler::SaveImageAs, 2},
    {kSaveJpeg, ViewHandler::SaveImageAs, 3},
    {kSaveText, ViewHandler::SaveImageAs, 4},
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

constexpr int kIdleIds[] = {kFileSave, kFileSaveAs, kEditUndo, kEditRedo, kAddValue, kAddImage};
constexpr int kRunIds[] = {kRunProjectOneFile, kRunProject, kRewindProject};
constexpr int kEditChainIds[] = {kDeleteOperationChain, kAddOperation};
constexpr int kRevertIds[] = {kRevertExtendedEdit};
constexpr int kInsertIds[] = {kInsertOperationAfter, kInsertInputBefore};
constexpr int kReplaceInputsIds[] = {kReplaceOperationInputs};
constexpr int kInsertProjectIds[] = {kInsertProjectAfter};
// Commands without a rule of their own whose features come later.
constexpr int kLaterIds[] = {kReplaceOperand, kEditValue, kFileBatch, kKernelDesigner};

constexpr EnablingRow kEnablingRows[] = {
    {kIdleIds, EnableRule::Idle, true},
    {kRunIds, EnableRule::RunMode, true},
    {kEditChainIds, EnableRule::Idle, true},
    {kRevertIds, EnableRule::Revert, true},
    {kInsertIds, EnableRule::HasOperands, true},
    {kReplaceInputsIds, EnableRule::NotAllFromFile, true},
    {kInsertProjectIds, EnableRule::InsertProject, true},
    {kLaterIds, EnableRule::Always, false},
};

}  // namespace

std::span<const OperationCommandRange> OperationCommandRanges() { return kOperationRanges; }

int OperationCodeForCommand(int id) {
    // The first range ending at or after the id.
    const auto* it = std::lower_bound(std::begin(kOperationRanges), std::end(kOperationRanges), id,
                                      [](const OperationCommandRange& r, int v) { return r.lastId < v; });
    if (it == std::end(kOperationRanges) || id < it->firstId) return 0;
    return it->firstCode + (id - it->firstId);
}

int CommandForOperationCode(int code) {
    for (const OperationCommandRange& r : kOperationRanges) {
        const int lastCode = r.firstCode + (r.lastId - r.firstId);
        if (code >= r.firstCode && code <= lastCode) return r.firstId + (code - r.firstCode);
    }
    return 0;
}

CommandRoute RouteCommand(int id) {
    if (const int code = OperationCodeForCommand(id)) return {ViewHandler::Operation, code};
    for (const OtherCommand& c : kOtherCommands) {
        if (c.id == id) return {c.handler, c.argument};
    }
    return {};
}

std::span<const EnablingRow> EnablingTable() { return kEnablingRows; }

bool RuleHolds(EnableRule rule, const CommandState& s) {
    const bool idle = !s.pendingOperation && s.editMode == 0;
    switch (rule) {
        case EnableRule::Idle: return idle;
        case EnableRule::RunMode: return s.runMode != 0;
        case EnableRule::Revert: return !s.backupEmpty && idle;
        case EnableRule::HasOperands: return s.operandCount > 0 && idle;
        case EnableRule::NotAllFromFile: return s.anyOperandNotFromFile && idle;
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
    if (state.operationRunning && IsExtendedEditCommand(id)) return false;
    return row->built && RuleHolds(row->rule, state);
}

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

