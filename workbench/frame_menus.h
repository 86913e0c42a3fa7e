#pragma once
#include <QKeySequence>
#include <string>
#include <vector>

#include "operands/context_menu.h"
#include "workbench/command_table.h"

// The main frame's menu bars, toolbar and accelerators as data; the frame turns them into Qt.
namespace frame_ids {
inline constexpr int kMenuNoProject = 128;  // menu bar while no project window is active
inline constexpr int kMenuProject = 129;    // menu bar while a project window is active

inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
using view_command::kFileSave;
using view_command::kFileSaveAs;
inline constexpr int kFilePrintSetup = 57606;
using view_command::kFilePrint;
using view_command::kFilePrintDirect;
using view_command::kFilePrintPreview;
inline constexpr int kRecentFirst = 57616;  // the recent files are 57616 .. 57616 + count - 1
inline constexpr int kRecentCount = 4;
using view_command::kEditUndo;
using view_command::kEditRedo;
inline constexpr int kWindowNew = 57648;
inline constexpr int kWindowArrange = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
// The Window menu's list of open project windows: the first, and at most this many.
inline constexpr int kWindowFirstChild = 0xFF00;
inline constexpr int kWindowListLength = 9;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kHelpTopics = 57670;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
using view_command::kKernelDesigner;
inline constexpr int kLogExecutionTimes = 33083;
using view_command::kRewindProject;
using view_command::kRunProject;
using view_command::kRunProjectOneFile;
}  // namespace frame_ids

// Menu bar 128 or 129: one popup per title. The recent-file list is one placeholder item with id
// 57616, which the frame replaces by the names of the list.
MenuNode FrameMenuBar(int resourceId);

// A toolbar button; id 0 is a separator.
struct ToolbarButton {
    int id = 0;
    std::string tip;  // the text after the line break of the command's string
};
// Toolbar 128, in order.
const std::vector<ToolbarButton>& FrameToolbar();

// The command's prompt line and tooltip as its string gives them; empty when it has none.
std::string CommandPrompt(int id);
std::string CommandTip(int id);

struct Accelerator {
    QKeySequence keys;
    int id = 0;
};
// Accelerator table 128.
const std::vector<Accelerator>& FrameAccelerators();

// The recent-file list's items: "&1 name" .. "&4 name" with ids 57616 ..; one greyed "Recent File"
// item when the list is empty, as the class library shows it.
std::vector<MenuNode> RecentFileItems(const std::vector<std::string>& names);
