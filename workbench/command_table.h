#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "project/step_states.h"

struct MenuNode;
class OZO_CommntDlg;

// The project view's command table as data: which handler a command id goes to, which operation
// code an operation command arms, and when a command is enabled. The view (view_commands.cpp) only
// fills in the state and calls the handler; everything here is tested without windows.

namespace view_command {
inline constexpr int kReplaceOperand = 32775;
inline constexpr int kSaveBmp = 32777;
inline constexpr int kCreateImageHere = 32778;
inline constexpr int kEditValue = 32781;
inline constexpr int kCreateValueHere = 32784;
inline constexpr int kSaveTif = 32825;
inline constexpr int kSaveValue = 32842;
inline constexpr int kOperandComment = 32873;
inline constexpr int kSaveJpeg = 32880;
// The document's own commands on the Atributes menu.
inline constexpr int kProjectComments = 32925;
inline constexpr int kSpatialCalibration = 32927;
inline constexpr int kCalibrationLinear = 32928;
inline constexpr int kCalibrationArea = 32929;
inline constexpr int kKernelDesigner = 32931;
inline constexpr int kFileBatch = 32970;
inline constexpr int kRunProjectOneFile = 32980;
inline constexpr int kRunProject = 32981;
inline constexpr int kRewindProject = 32982;
inline constexpr int kAddValue = 33014;
inline constexpr int kAddImage = 33015;
inline constexpr int kDeleteOperationChain = 33016;
inline constexpr int kAddOperation = 33017;
inline constexpr int kRevertExtendedEdit = 33018;
inline constexpr int kInsertOperationAfter = 33021;
inline constexpr int kReplaceOperationInputs = 33023;
inline constexpr int kInsertInputBefore = 33024;
inline constexpr int kInsertProjectAfter = 33025;
inline constexpr int kSaveHistogram = 33086;
inline constexpr int kSaveText = 33130;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintDirect = 57608;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
}  // namespace view_command

// Consecutive operation commands: firstId + k arms firstCode + k for k in 0..lastId - firstId.
struct OperationCommandRange {
    int firstId;
    int lastId;
    int firstCode;
};

// The ranges, sorted by id and disjoint.
std::span<const OperationCommandRange> OperationCommandRanges();
// The operation code an operation command arms; 0 when the id is no operation command.
int OperationCodeForCommand(int id);
// The operation command arming the code; 0 when no command arms it.
int CommandForOperationCode(int code);

// The handlers of the view's command table.
enum class ViewHandler {
    None,               // not a command of the view
    Operation,          // argument: the operation code
    SaveImageAs,        // argument: the file type (1 TIFF, 2 BMP, 3 JPEG, 4 text)
    SaveValue,
    SaveHistogram,
    ReplaceOperand,
    AddImage,
    CreateImageHere,
    AddValue,
    CreateValueHere,
    OperandComment,
    FileBatch,
    RunProject,
    RewindProject,
    RunProjectOneFile,
    ExtendedEdit,       // argument: the command id
    FilePrint,
    FilePrintDirect,
    FilePrintPreview,
    CalibrationUnit,    // argument: the unit (0 linear, 1 area)
};

struct CommandRoute {
    ViewHandler handler = ViewHandler::None;
    int argument = 0;
};

// Where the view sends a command id.
CommandRoute RouteCommand(int id);

// What the enabling rules read of the view, its document and the open projects.
struct CommandState {
    bool pendingOperation = false;     // an armed operation waits for its sources
    OZO_ViewEditMode editMode = OZO_ViewEditMode::None;
    OZO_RunMode runMode = OZO_RunMode::Idle;  // the operation manager's
    bool backupEmpty = true;           // no saved copy of the log before the last extended edit
    size_t operandCount = 0;
    bool anyOperandNotFromFile = false;
    size_t openProjects = 1;
    bool operationRunning = false;     // an operation runs: current, neither interrupted nor aborting
    bool hasFileLists = false;         // an input of the project has a file list
};

enum class EnableRule {
    Idle,            // no operation pending and no edit mode
    RunMode,         // a batch is set up (run mode not Idle)
    UndoRedo,        // Idle, no batch set up (run mode Idle) and no operation running
    Revert,          // a saved copy exists, and Idle
    HasOperands,     // the project has operands, and Idle
    NotAllFromFile,  // some operand was not read from a file, and Idle (a mode disables the edits)
    InsertProject,   // HasOperands, and another project is open
    Always,          // no condition of its own
};

// The seven extended edit commands are greyed besides while an operation runs.
bool IsExtendedEditCommand(int id);

// One row of the enabling table: the ids sharing a rule. A row whose feature comes later holds the
// rule it will have then as `rule` and is greyed meanwhile (`built` false).
struct EnablingRow {
    std::span<const int> ids;
    EnableRule rule;
    bool built;
};

std::span<const EnablingRow> EnablingTable();
bool RuleHolds(EnableRule rule, const CommandState& state);
// The row holding the id; null when the command has no enabling rule.
const EnablingRow* FindEnablingRow(int id);
// Whether the command is enabled in this state; nullopt when it has no enabling rule.
std::optional<bool> CommandEnabledIn(int id, const CommandState& state);

// Why a greyed command is greyed, where the user could not tell (Undo and Redo while the project has
// file lists, Revert once the saved copy is gone); empty otherwise.
std::string DisabledReason(int id, const CommandState& state);

// Greys the menu's commands (in popups too) for which `enabled` answers false. Nothing is enabled
// here: an item the operand greyed for its own reasons stays greyed.
void ApplyEnabling(MenuNode& menu, const std::function<std::optional<bool>(int id)>& enabled);

