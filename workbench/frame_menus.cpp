/*
 * Holds the main frame's menus, toolbar, command strings and shortcuts as plain data and looks
 * them up by command id. FrameMenuBar builds a fresh tree at each call, whereas the strings,
 * toolbar and accelerators are built once, on first use, and handed out by reference. The command
 * id ties the tables together: toolbar tips come from CommandStrings through CommandTip, and menu
 * items and accelerators name the same ids. The recent files take a block of kRecentCount
 * consecutive ids, which RecentFileItems assigns and CommandPrompt folds back to one entry.
 */
#include "workbench/frame_menus.h"

#include <map>
#include <utility>

using namespace frame_ids;
using view_command::kAddImage;
using view_command::kAddOperation;
using view_command::kAddValue;
using view_command::kDeleteOperationChain;
using view_command::kInsertInputBefore;
using view_command::kInsertOperationAfter;
using view_command::kInsertProjectAfter;
using view_command::kProjectComments;
using view_command::kReplaceOperationInputs;
using view_command::kRevertExtendedEdit;
using view_command::kSpatialCalibration;

namespace {

// These short forms keep the menu tables below readable as nested lists.
MenuNode Item(int id, std::string text) { return MenuNode::Command(id, std::move(text)); }
MenuNode Separator() { return MenuNode::Separator(); }
MenuNode Popup(std::string text, std::vector<MenuNode> items) { return MenuNode::Popup(std::move(text), std::move(items)); }

// The strings of the commands: prompt, line break, tooltip.
const std::map<int, std::pair<std::string, std::string>>& CommandStrings() {
    // Not every command of the menus has an entry; the lookups give an empty string for the
    // others. The recent files share the one entry under kRecentFirst.
    static const std::map<int, std::pair<std::string, std::string>> strings = {
        {kFileNew, {"Create a new document", "New"}},
        {kFileOpen, {"Open an existing document", "Open"}},
        {kFileClose, {"Close the active document", "Close"}},
        {kFileSave, {"Save the active document", "Save"}},
        {kFileSaveAs, {"Save the active document with a new name", "Save As"}},
        {kFilePrintSetup, {"Change the printer and printing options", "Print Setup"}},
        {kFilePrint, {"Print the active document", "Print"}},
        {kFilePrintPreview, {"Display full pages", "Print Preview"}},
        {kRecentFirst, {"Open this document", ""}},
        {kEditUndo, {"Undo the last action", "Undo"}},
        {kEditRedo, {"Redo the previously undone action", "Redo"}},
        {kWindowNew, {"Open another window for the active document", "New Window"}},
        {kWindowArrange, {"Arrange icons at the bottom of the window", "Arrange Icons"}},
        {kWindowCascade, {"Arrange windows so they overlap", "Cascade Windows"}},
        {kWindowTile, {"Arrange windows as non-overlapping tiles", "Tile Windows"}},
        {kAppAbout, {"Display program information, version number and copyright", "About"}},
        {kAppExit, {"Quit the application; prompts to save documents", "Exit"}},
        {kHelpTopics, {"Display help for current task or command", "Help"}},
        {kViewToolbar, {"Show or hide the toolbar", "Toggle ToolBar"}},
        {kViewStatusBar, {"Show or hide the status bar", "Toggle StatusBar"}},
        {kProjectComments, {"Add/Edit project comments", ""}},
        {kRewindProject, {"Rewind project", "Rewind project"}},
        {kRunProject, {"Run project", "Run project"}},
        {kRunProjectOneFile,
         {"Run project for one file and pause at the end", "Run project for one file and pause at the end"}},
    };
    return strings;
}

// Stands in both File menus where the recent files go, and is also what RecentFileItems returns
// for an empty list. Its id marks the place, so it must stay kRecentFirst.
MenuNode RecentPlaceholder() {
    MenuNode node = Item(kRecentFirst, "Recent File");
    node.greyed = true;
    return node;
}

// The keys after the tab are part of the item's text. The key table itself is in
// FrameAccelerators, so changing a shortcut means changing both places.
MenuNode MenuBar128() {
    MenuNode bar;
    bar.items = {
        Popup("&File", {Item(kFileNew, "&New\tCtrl+N"), Item(kFileOpen, "&Open...\tCtrl+O"), Separator(),
                        Item(kFilePrintSetup, "P&rint Setup..."), Separator(), RecentPlaceholder(), Separator(),
                        Item(kAppExit, "E&xit")}),
        Popup("&View", {Item(kViewToolbar, "&Toolbar"), Item(kViewStatusBar, "&Status Bar")}),
        Popup("&Tools", {Item(kKernelDesigner, "&Kernel Designer"), Item(kLogExecutionTimes, "&Log Execution Times")}),
        Popup("&Help", {Item(kAppAbout, "&About ozo...")}),
    };
    return bar;
}

// Compared with the other bar, File gains the commands that need a document, and Edit, Window and
// the project's attributes are added. The log item of the Tools menu appears only in the other
// bar. Within File the mnemonic letters are all different (N, O, C, S, A, P, V, R, X), which a new
// item should respect.
MenuNode MenuBar129() {
    MenuNode bar;
    bar.items = {
        Popup("&File", {Item(kFileNew, "&New\tCtrl+N"), Item(kFileOpen, "&Open...\tCtrl+O"),
                        Item(kFileClose, "&Close"), Item(kFileSave, "&Save\tCtrl+S"),
                        Item(kFileSaveAs, "Save &As..."), Item(kFilePrint, "&Print...\tCtrl+P"),
                        Item(kFilePrintPreview, "Print Pre&view"), Item(kFilePrintSetup, "P&rint Setup..."),
                        Separator(), RecentPlaceholder(), Separator(), Item(kAppExit, "E&xit")}),
        Popup("&Edit",
              {Item(kAddImage, "Add image..."), Item(kAddValue, "Add scalar..."),
               Item(kAddOperation, "&Add Operation"), Separator(), Item(kEditUndo, "&Undo\tCtrl+Z"),
               Item(kEditRedo, "&Redo\tCtrl+Y"), Separator(),
               Popup("Extended Edit",
                     {Item(kInsertInputBefore, "Insert input operation before..."),
                      Item(kInsertOperationAfter, "Insert operation after..."),
                      Item(kInsertProjectAfter, "Insert project after..."),
                      Item(kReplaceOperationInputs, "Replace operation input(s)..."),
                      Item(kDeleteOperationChain, "&Delete Operation Chain"),
                      Item(kRevertExtendedEdit, "Revert last Extended Edit action ")})}),
        Popup("&View", {Item(kViewToolbar, "&Toolbar"), Item(kViewStatusBar, "&Status Bar")}),
        Popup("&Atributes", {Item(kProjectComments, "&Comments"), Item(kSpatialCalibration, "Spatial Cali&bration")}),
        Popup("&Tools", {Item(kKernelDesigner, "&Kernel Designer")}),
        Popup("&Window", {Item(kWindowNew, "&New Window"), Item(kWindowCascade, "&Cascade"),
                          Item(kWindowTile, "&Tile"), Item(kWindowArrange, "&Arrange Icons")}),
        Popup("&Help", {Item(kHelpTopics, "&Help Topics"), Item(kAppAbout, "&About ozo...")}),
    };
    return bar;
}

}  // namespace

// An unknown id gives a default node without items instead of an error.
MenuNode FrameMenuBar(int resourceId) {
    if (resourceId == kMenuNoProject) return MenuBar128();
    if (resourceId == kMenuProject) return MenuBar129();
    return {};
}

// The lambda runs once, at the first call, so the tips are fixed from then on and the returned
// reference stays valid until the program ends.
const std::vector<ToolbarButton>& FrameToolbar() {
    static const std::vector<ToolbarButton> buttons = [] {
        std::vector<ToolbarButton> list;
        for (int id : {kFileNew, kFileOpen, kFileSave, 0, kFilePrint, kAppAbout, 0, kRewindProject, kRunProject,
                       kRunProjectOneFile}) {
            // A 0 in the id list becomes a separator with an empty tip. The ten entries are thus
            // eight buttons and two separators.
            list.push_back({id, id ? CommandTip(id) : std::string()});
        }
        return list;
    }();
    return buttons;
}

std::string CommandPrompt(int id) {
    // The ids 57617 to 57619 take the prompt of 57616; 57620 is already outside the block and is
    // looked up as it is.
    if (id > kRecentFirst && id < kRecentFirst + kRecentCount) id = kRecentFirst;
    const auto& strings = CommandStrings();
    const auto found = strings.find(id);
    return found == strings.end() ? std::string() : found->second.first;
}

// Empty both for an id without strings and for one whose entry has only a prompt, such as
// kProjectComments. The recent-file ids need no folding here, since their shared entry has no tip
// either.
std::string CommandTip(int id) {
    const auto& strings = CommandStrings();
    const auto found = strings.find(id);
    return found == strings.end() ? std::string() : found->second.second;
}

// Undo has two key sequences, of which the menu text shows only Ctrl+Z. Save, print, undo and redo
// are listed here although the menu bar without a project has no items for them.
const std::vector<Accelerator>& FrameAccelerators() {
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), kFileNew},
        {QKeySequence(Qt::CTRL | Qt::Key_O), kFileOpen},
        {QKeySequence(Qt::CTRL | Qt::Key_S), kFileSave},
        {QKeySequence(Qt::CTRL | Qt::Key_P), kFilePrint},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), kEditUndo},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), kEditUndo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), kEditRedo},
    };
    return table;
}

std::vector<MenuNode> RecentFileItems(const std::vector<std::string>& names) {
    std::vector<MenuNode> items;
    // Names past the fourth are dropped, which keeps the ids inside the block that CommandPrompt
    // knows.
    for (size_t i = 0; i < names.size() && i < size_t(kRecentCount); ++i) {
        // An "&" of the name is no mnemonic.
        std::string name;
        // Doubling makes the menu show a plain "&". Going byte by byte is fine for UTF-8, where
        // this byte never occurs inside a longer character.
        for (char c : names[i]) name += c == '&' ? std::string("&&") : std::string(1, c);
        // Appended, not "&" + temporary: gcc 12 reports a false overlap in that form (-Wrestrict).
        std::string text = "&";
        text.append(std::to_string(i + 1)).append(" ").append(name);
        // The id follows the position, not the name: a third name "R&D" becomes "&3 R&&D" with id
        // 57618. Whoever handles the command gets the index back by subtracting kRecentFirst, so
        // the list must still be in the same order then.
        items.push_back(Item(kRecentFirst + int(i), std::move(text)));
    }
    // The result is therefore never empty, and the place of the list in the menu stays occupied.
    if (items.empty()) items.push_back(RecentPlaceholder());
    return items;
}
