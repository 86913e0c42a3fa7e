// The project view's command table as data: operation commands, other commands, menu routes and the
// enabling rules.
#include "workbench/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "operands/context_menu.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation.h"
#include "operations/operation_families.h"

namespace {

using namespace view_command;

// The compact range list of the command table, as the design gives it.
constexpr const char* kDesignRanges =
    "152 → 6; 420–423 → 146–149; 32773–32774 → 4–5; 32785 → 11; 32786–32787 → 7–8; 32788–32789 → 13–14; "
    "32790 → 9; 32791 → 18; 32793 → 15; 32797 → 16; 32799 → 17; 32800–32801 → 19–20; 32802 → 12; 32809 → 10; "
    "32811–32816 → 22–27; 32826 → 28; 32828–32841 → 29–42; 32843–32844 → 44–45; 32847–32848 → 46–47; "
    "32851 → 49; 32852 → 48; 32853–32857 → 50–54; 32859 → 55; 32861 → 56; 32863 → 57; 32868 → 58; "
    "32874–32876 → 59–61; 32879 → 62; 32881–32883 → 63–65; 32885 → 66; 32897–32900 → 67–70; "
    "32902–32903 → 72–73; 32904 → 71; 32905–32907 → 74–76; 32908 → 78; 32909 → 77; 32910–32911 → 81–82; "
    "32912–32913 → 79–80; 32914–32915 → 83–84; 32918–32924 → 85–91; 32933–32935 → 92–94; "
    "32936–32939 → 100–103; 32940 → 97; 32941 → 95; 32942–32943 → 98–99; 32944 → 96; 32947 → 104; "
    "32949 → 105; 32950 → 107; 32951 → 106; 32953 → 108; 32955–32957 → 109–111; 32959–32964 → 112–117; "
    "32971–32974 → 118–121; 32984 → 123; 32986 → 124; 32988–32990 → 125–127; 32993 → 129; 32994 → 128; "
    "32995–32996 → 130–131; 32998–32999 → 132–133; 33001–33002 → 134–135; 33004 → 137; 33005 → 136; "
    "33006–33013 → 138–145; 33026–33027 → 150–151; 33029–33045 → 152–168; 33047–33050 → 169–172; "
    "33052–33053 → 173–174; 33056–33057 → 175–176; 33059 → 177; 33061 → 178; 33069 → 179; "
    "33071–33072 → 180–181; 33074–33075 → 182–183; 33077–33078 → 184–185; 33080–33081 → 186–187; "
    "33087–33089 → 189–191; 33091–33092 → 192–193; 33094 → 194; 33100 → 195; 33101 → 200; 33102 → 199; "
    "33103 → 198; 33104 → 197; 33105 → 196; 33106–33109 → 201–204; 33110 → 206; 33111 → 205; "
    "33112–33113 → 207–208; 33115–33128 → 209–222.";

// "a" or "a–b" (an en dash between): the first and the last id of a range.
std::pair<int, int> RangeOf(const std::string& side) {
    // The separator is longer than one byte in UTF-8, so the second number starts at at +
    // dash.size(), not at + 1. For "420–423" the dash is found at 3, the left part is "420" and
    // the right part begins after the whole dash, giving {420, 423}.
    const std::string dash = "–";
    const size_t at = side.find(dash);
    // A side without a dash is a range of one: "152" gives {152, 152}, so the caller can treat
    // single ids and ranges alike. std::stoi skips leading blanks and stops at the first character
    // that is not a digit, so the space left after "; " does no harm; a side without any number
    // would throw.
    if (at == std::string::npos) return {std::stoi(side), std::stoi(side)};
    return {std::stoi(side.substr(0, at)), std::stoi(side.substr(at + dash.size()))};
}

// Command id -> code, parsed from the list ("ids → codes" entries between "; " and the final "."),
// without std::regex, whose automaton gcc 12 warns about in sanitized builds; each range's two sides
// must be as long as each other.
std::map<int, int> DesignMap() {
    std::map<int, int> out;
    const std::string text = kDesignRanges;
    const std::string arrow = " → ";
    for (size_t start = 0; start < text.size();) {
        // An entry ends at ';' or '.', so neither character may occur inside one. Without a
        // terminator the entry runs to the end of the text, and start then lands past the end,
        // which stops the loop.
        size_t end = text.find_first_of(";.", start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.find_first_not_of(' ') == std::string::npos) continue;
        const size_t at = entry.find(arrow);
        EXPECT_NE(at, std::string::npos) << entry;
        // EXPECT_NE only records the failure, and an ASSERT cannot be used in a function that
        // returns a value. The entry has to be skipped here, because adding the arrow's length to
        // npos would wrap around and cut the code side at a meaningless place.
        if (at == std::string::npos) continue;
        const auto [a, b] = RangeOf(entry.substr(0, at));
        const auto [c, d] = RangeOf(entry.substr(at + arrow.size()));
        // Both sides must span the same distance, since the next line derives the codes from the
        // ids alone. A shorter code side would otherwise run on into the codes of another entry
        // without being noticed.
        EXPECT_EQ(b - a, d - c) << entry;
        // Codes rise in step with ids: in "32773–32774 → 4–5" the id 32774 gets 4 + (32774 -
        // 32773) = 5. emplace does not overwrite, so an id listed twice keeps its first code and
        // fails the expectation.
        for (int id = a; id <= b; ++id) EXPECT_TRUE(out.emplace(id, c + (id - a)).second) << "id twice: " << id;
    }
    return out;
}

// Checks the table in both directions against the parsed list: each listed id must give its code
// and lead back from it, and each other 16-bit id must give none. A command added to the table
// therefore needs an entry in the list and a new count below.
TEST(OperationCommands, MatchTheDesignListAndNothingElse) {
    const std::map<int, int> design = DesignMap();
    // The list is the reference for the rest of the test, so a wrong count ends it here rather
    // than letting a badly parsed map be compared with the table.
    ASSERT_EQ(design.size(), 215u);
    // Every id a menu or toolbar can carry.
    for (int id = 0; id < 65536; ++id) {
        const auto it = design.find(id);
        // 0 means "no operation" in the lookup, which is why no command may carry 0 as its code.
        const int expected = it == design.end() ? 0 : it->second;
        // Asserted, not expected, so that the first wrong id ends the test instead of filling the
        // log with up to 65536 failures.
        ASSERT_EQ(OperationCodeForCommand(id), expected) << "command " << id;
        const CommandRoute route = RouteCommand(id);
        if (expected != 0) {
            // The route has to carry the operation code as its argument, and the reverse lookup
            // has to return this very id. That second part holds only while no two commands share
            // a code.
            EXPECT_EQ(route.handler, ViewHandler::Operation) << id;
            EXPECT_EQ(route.argument, expected) << id;
            EXPECT_EQ(CommandForOperationCode(expected), id);
        } else {
            // An id outside the list may still have a route, such as 32777 for saving an image,
            // but not to the operation handler.
            EXPECT_NE(route.handler, ViewHandler::Operation) << id;
        }
    }
    // Values beyond the 16-bit range, on either side, must also give 0 and not be mistaken for an
    // id in a range.
    EXPECT_EQ(OperationCodeForCommand(-1), 0);
    EXPECT_EQ(OperationCodeForCommand(1 << 30), 0);
}

TEST(OperationCommands, CodesAreDistinctHaveClassesAndLeaveOnlyTheManagersOwn) {
    std::set<int> codes;
    for (const auto& [id, code] : DesignMap()) {
        EXPECT_TRUE(codes.insert(code).second) << "code twice: " << code;
        // The pointer owns the created operation for one turn of the loop. The null check that
        // follows must stay an ASSERT, since the descriptor is read through the pointer right
        // after it.
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        ASSERT_NE(op, nullptr) << "no class for code " << code << " (command " << id << ")";
        EXPECT_EQ(op->descriptor.code, code);
    }
    EXPECT_EQ(codes.size(), 215u);
    std::set<int> unreached;
    // kOperationCodes is an exclusive upper bound. The 215 listed codes and the 7 unreached ones
    // below make 222, so the codes run from 1 to 222. A new code without a command has to be added
    // to the expected set.
    for (int code = 1; code < kOperationCodes; ++code) {
        if (CommandForOperationCode(code) == 0) unreached.insert(code);
    }
    EXPECT_EQ(unreached, (std::set<int>{1, 2, 3, 21, 43, 122, 188}));
    // Both ends just outside the valid codes, 0 and the bound itself, must answer 0, the value for
    // "no command".
    EXPECT_EQ(CommandForOperationCode(0), 0);
    EXPECT_EQ(CommandForOperationCode(kOperationCodes), 0);
}

TEST(OtherCommands, RouteToTheirHandlers) {
    struct Case {
        int id;
        ViewHandler handler;
        // The argument separates commands that share a handler: 1 to 4 for the four ways to save
        // an image, 0 or 1 for the calibration unit, and the command id itself for Extended Edit.
        // Where the handler needs no such distinction it is 0.
        int argument;
    };
    const Case cases[] = {
        {32777, ViewHandler::SaveImageAs, 2},   {32825, ViewHandler::SaveImageAs, 1},
        {32880, ViewHandler::SaveImageAs, 3},   {33130, ViewHandler::SaveImageAs, 4},
        {32842, ViewHandler::SaveValue, 0},     {33086, ViewHandler::SaveHistogram, 0},
        {32775, ViewHandler::ReplaceOperand, 0}, {32781, ViewHandler::ReplaceOperand, 0},
        {33015, ViewHandler::AddImage, 0},      {32778, ViewHandler::CreateImageHere, 0},
        {33014, ViewHandler::AddValue, 0},      {32784, ViewHandler::CreateValueHere, 0},
        {32873, ViewHandler::OperandComment, 0}, {32970, ViewHandler::FileBatch, 0},
        {32981, ViewHandler::RunProject, 0},    {32982, ViewHandler::RewindProject, 0},
        {32980, ViewHandler::RunProjectOneFile, 0},
        {33016, ViewHandler::ExtendedEdit, 33016}, {33017, ViewHandler::ExtendedEdit, 33017},
        {33018, ViewHandler::ExtendedEdit, 33018}, {33021, ViewHandler::ExtendedEdit, 33021},
        {33023, ViewHandler::ExtendedEdit, 33023}, {33024, ViewHandler::ExtendedEdit, 33024},
        {33025, ViewHandler::ExtendedEdit, 33025},
        {57607, ViewHandler::FilePrint, 0},     {57608, ViewHandler::FilePrintDirect, 0},
        {57609, ViewHandler::FilePrintPreview, 0},
        {32928, ViewHandler::CalibrationUnit, 0}, {32929, ViewHandler::CalibrationUnit, 1},
        // The document's and the frame's commands are not the view's.
        {57603, ViewHandler::None, 0},          {57604, ViewHandler::None, 0},
        {57643, ViewHandler::None, 0},          {57644, ViewHandler::None, 0},
        {32925, ViewHandler::None, 0},          {32927, ViewHandler::None, 0},
        {32931, ViewHandler::None, 0},          {0, ViewHandler::None, 0},
    };
    for (const Case& c : cases) {
        const CommandRoute r = RouteCommand(c.id);
        EXPECT_EQ(r.handler, c.handler) << c.id;
        EXPECT_EQ(r.argument, c.argument) << c.id;
    }
    // Nothing else routes: the commands the catalogue's rows offer, and the other commands above (the
    // design's 27 and the value menu's two units).
    std::set<int> armed;
    // A set, because an id may be offered more than once and must count once. Offers with id 0
    // carry no command and are left out.
    for (const OperationRow& row : OperationCatalogue())
        for (const CommandOffer& offer : row.commands)
            if (offer.id != 0) armed.insert(offer.id);
    int others = 0;
    // Each comparison adds 1 or 0, so the rows that expect None do not count. The cases above give
    // 29.
    for (const Case& c : cases) others += c.handler != ViewHandler::None;
    int routed = 0;
    for (int id = 0; id < 65536; ++id) routed += RouteCommand(id).handler != ViewHandler::None;
    // The sum also relies on the two groups being disjoint: an id that is both in the catalogue
    // and among the cases would count twice on the right but once on the left. A newly routed
    // command must be entered in one of the two places.
    EXPECT_EQ(routed, int(armed.size()) + others);
}

// Walks the menu tree depth first and adds to the caller's set, so ids from several menus gather
// in one place and repeated ones merge. A popup contributes the ids of its items, not its own, and
// separators contribute nothing.
void CollectIds(const MenuNode& menu, std::set<int>& ids) {
    for (const MenuNode& item : menu.items) {
        if (item.IsPopup()) CollectIds(item, ids);
        else if (!item.separator) ids.insert(item.id);
    }
}

TEST(OperandMenus, EveryCommandHasARoute) {
    // 153: the empty-space menu.
    std::set<int> resources = {menu_ids::kValueOperations, menu_ids::kValueInsertAfter,
                               menu_ids::kInsertInputBefore, 153};
    // Each of the image types 1 to 9 has two menus, one of operations and one for inserting after.
    // The set drops resource ids that several types share, so such a menu is loaded once.
    for (int type = 1; type <= 9; ++type) {
        resources.insert(ImageOperationsMenuId(type));
        resources.insert(ImageInsertAfterMenuId(type));
    }
    std::set<int> ids;
    for (int resource : resources) {
        const MenuNode menu = LoadMenuResource(resource);
        // Menu 153 is exempt from the check for content; its two commands are added by hand after
        // the loop, so they are tested whether or not the resource supplies them.
        if (resource != 153) {
            EXPECT_FALSE(menu.items.empty()) << "menu " << resource;
        }
        CollectIds(menu, ids);
    }
    // The empty-space menu 153: "Operands" > "Image", "Scalar".
    ids.insert({32778, 32784});
    // Guards the loop below, which would pass without testing anything if the menus had loaded
    // empty.
    ASSERT_GT(ids.size(), 200u);
    for (int id : ids) {
        EXPECT_NE(id, 0) << "a command item without an id";
        EXPECT_NE(RouteCommand(id).handler, ViewHandler::None) << "command " << id << " has no route";
    }
    // The menus offer every operation command but the copy (32773, code 4), which the manager makes
    // itself for sources that must not be shared.
    std::set<int> notOffered;
    // Ranges include their last id, hence <=. This is the opposite check to the one above: there
    // each menu item needs a route, here each operation command needs a menu item.
    for (const OperationCommandRange& r : OperationCommandRanges()) {
        for (int id = r.firstId; id <= r.lastId; ++id) {
            if (!ids.count(id)) notOffered.insert(id);
        }
    }
    EXPECT_EQ(notOffered, (std::set<int>{32773}));
}

// Who asks, in what state.
CommandState Idle() { return {}; }
// These helpers change only the named fields and leave the others at their defaults, so a case
// that fails points to the field that was set.
CommandState Pending() {
    CommandState s;
    s.pendingOperation = true;
    return s;
}
CommandState InEditMode(OZO_ViewEditMode mode) {
    CommandState s;
    s.editMode = mode;
    return s;
}
// One open project is the default, so the rule that needs two is met only by cases that ask for
// it, such as WithOperands(3, 2).
CommandState WithOperands(size_t n, size_t projects = 1) {
    CommandState s;
    s.operandCount = n;
    s.openProjects = projects;
    return s;
}

// Each case applies one state to a group of commands that should answer alike. The states that
// combine two conditions start as copies of a state whose rule holds, so that the added condition
// alone must turn the answer to false.
TEST(EnablingRules, AsTheDesignStatesThem) {
    struct Case {
        const char* what;
        std::vector<int> ids;
        CommandState state;
        bool holds;
    };
    CommandState running = Idle();
    running.runMode = OZO_RunMode::EveryPass;
    CommandState backup = Idle();
    backup.backupEmpty = false;
    CommandState backupPending = backup;
    backupPending.pendingOperation = true;
    CommandState backupEditing = backup;
    backupEditing.editMode = OZO_ViewEditMode::Revert;
    CommandState operandsPending = WithOperands(3);
    operandsPending.pendingOperation = true;
    CommandState notFromFile = Idle();
    // The operand count is left untouched here, so the case for 33023 shows that its rule depends
    // on this flag and not on the number of operands.
    notFromFile.anyOperandNotFromFile = true;
    CommandState notFromFileBusy = notFromFile;
    notFromFileBusy.pendingOperation = true;
    notFromFileBusy.editMode = OZO_ViewEditMode::PickReplaceTarget;
    CommandState twoProjectsEditing = WithOperands(2, 2);
    twoProjectsEditing.editMode = OZO_ViewEditMode::InsertAfter;
    const std::vector<int> idle = {57603, 57604, 57643, 57644, 33014, 33015, 33016, 33017};
    const std::vector<int> run = {32980, 32981, 32982};
    const Case cases[] = {
        {"idle", idle, Idle(), true},
        {"an operation waits for sources", idle, Pending(), false},
        {"an edit mode is active", idle, InEditMode(OZO_ViewEditMode::AddOperation), false},
        {"replace step 2", idle, InEditMode(OZO_ViewEditMode::PickReplaceSource), false},
        {"project without file lists", run, Idle(), false},
        {"a batch runs", run, running, true},
        {"run buttons ignore pending", run,
         [] {
             // The lambda is called on the spot to build a state inside the table. A run mode is
             // set along with the pending operation, and the run commands must still be enabled.
             auto s = Pending();
             s.runMode = OZO_RunMode::OnePass;
             return s;
         }(),
         true},
        {"no saved copy", {33018}, Idle(), false},
        {"saved copy", {33018}, backup, true},
        {"saved copy, pending", {33018}, backupPending, false},
        {"saved copy, edit mode", {33018}, backupEditing, false},
        {"no operands", {33021, 33024}, Idle(), false},
        {"operands", {33021, 33024}, WithOperands(1), true},
        {"operands, pending", {33021, 33024}, operandsPending, false},
        {"operands, edit mode", {33021, 33024},
         [] {
             auto s = WithOperands(1);
             s.editMode = OZO_ViewEditMode::DeleteChain;
             return s;
         }(),
         false},
        {"all from files", {33023}, WithOperands(4), false},
        // A mode disables the edit commands, 33023 too.
        {"one not from a file", {33023}, notFromFile, true},
        {"one not from a file, while busy", {33023}, notFromFileBusy, false},
        {"one project open", {33025}, WithOperands(3, 1), false},
        {"two projects open", {33025}, WithOperands(3, 2), true},
        {"two projects, no operands", {33025}, WithOperands(0, 2), false},
        {"two projects, edit mode", {33025}, twoProjectsEditing, false},
    };
    for (const Case& c : cases) {
        for (int id : c.ids) {
            // The row is looked up first so that the bare rule and the final answer can be
            // compared separately. A command without a row ends the test here, before the pointer
            // is used.
            const EnablingRow* row = FindEnablingRow(id);
            ASSERT_NE(row, nullptr) << id;
            EXPECT_EQ(RuleHolds(row->rule, c.state), c.holds) << c.what << ", command " << id;
            // What the view answers: the rule, unless the command's feature comes later.
            EXPECT_EQ(CommandEnabledIn(id, c.state), row->built && c.holds) << c.what << ", command " << id;
        }
    }
}

// Undo and Redo are refused while a batch is set up or a step runs: greyed, with the reason where the
// file lists are it; a greyed Revert says which copy it lacks.
TEST(EnablingRules, UndoRedoAndRevertSayWhyTheyAreGreyed) {
    // The texts are compared character for character, so rewording a reason in the table means
    // changing it here too.
    const std::string undoReason = "The project has file lists: Rewind and Run, or remove the lists, to undo";
    const std::string redoReason = "The project has file lists: Rewind and Run, or remove the lists, to redo";
    const std::string revertReason =
        "Only the last Extended Edit action can be reverted, and only until another operation is added";
    // The backup is marked as present in each state built here, which leaves Revert nothing to
    // explain and lets the loop expect an empty reason for it in each case.
    auto state = [](OZO_RunMode mode, bool lists, bool running) {
        CommandState s;
        s.runMode = mode;
        s.hasFileLists = lists;
        s.operationRunning = running;
        s.backupEmpty = false;
        return s;
    };
    struct Case {
        const char* what;
        CommandState state;
        bool enabled;
        std::string undo, redo;
    };
    // File lists alone do not disable undo: with lists the Idle mode allows it, while Ready and
    // Failed refuse it and give the reason. A running step or a waiting operation refuses it as
    // well, but with an empty reason.
    const Case cases[] = {
        {"no lists", state(OZO_RunMode::Idle, false, false), true, "", ""},
        {"lists set up", state(OZO_RunMode::Ready, true, false), false, undoReason, redoReason},
        {"lists, a pass failed", state(OZO_RunMode::Failed, true, false), false, undoReason, redoReason},
        {"lists run to their end", state(OZO_RunMode::Idle, true, false), true, "", ""},
        {"a step runs", state(OZO_RunMode::Idle, false, true), false, "", ""},
        {"an operation waits", [] { CommandState s; s.pendingOperation = true; s.backupEmpty = false; return s; }(), false,
         "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandEnabledIn(57643, c.state), c.enabled) << c.what;
        EXPECT_EQ(CommandEnabledIn(57644, c.state), c.enabled) << c.what;
        EXPECT_EQ(DisabledReason(57643, c.state), c.undo) << c.what;
        EXPECT_EQ(DisabledReason(57644, c.state), c.redo) << c.what;
        // Revert keeps its own rule: a batch set up does not grey it.
        EXPECT_EQ(DisabledReason(33018, c.state), "") << c.what;
    }
    CommandState noCopy;
    EXPECT_EQ(CommandEnabledIn(33018, noCopy), false);
    // A default state has no saved copy, which is the one situation in this test where Revert has
    // to explain itself.
    EXPECT_EQ(DisabledReason(33018, noCopy), revertReason);
    // Greyed by an edit mode, the copy still there: the mode is in plain sight.
    CommandState editing = state(OZO_RunMode::Idle, false, false);
    // Revert is disabled in this state, as the enabling cases show, yet the reason stays empty
    // because the copy exists. A disabled command therefore does not always come with a text.
    editing.editMode = OZO_ViewEditMode::Revert;
    EXPECT_EQ(DisabledReason(33018, editing), "");
}

TEST(EnablingRules, GreyExactlyTheCommandsWhoseFeaturesComeLater) {
    std::set<int> later;
    std::set<int> withRule;
    for (const EnablingRow& row : EnablingTable()) {
        for (int id : row.ids) {
            // An id may stand in one row only; with two, the rule found by a lookup would depend
            // on the order of the table.
            EXPECT_TRUE(withRule.insert(id).second) << "command " << id << " in two rows";
            if (!row.built) later.insert(id);
        }
    }
    // Expects each row to be built. As this is not an ASSERT, the loop further down still checks
    // any command found in the set.
    EXPECT_TRUE(later.empty());
    // Greyed in every state, even where their rule holds.
    CommandState all;
    // This state meets the conditions of the run commands and of the edit commands at once, so a
    // command that is still disabled is so for another reason. Undo and redo are the exception:
    // the running batch itself refuses them.
    all.runMode = OZO_RunMode::EveryPass;
    all.backupEmpty = false;
    all.operandCount = 5;
    all.anyOperandNotFromFile = true;
    all.openProjects = 3;
    for (int id : later) EXPECT_EQ(CommandEnabledIn(id, all), false) << id;
    for (int id : {57603, 57604, 33014, 33015, 32980, 32981, 32982})
        EXPECT_EQ(CommandEnabledIn(id, all), true) << id;
    // Undo and Redo wait for the batch's end.
    for (int id : {57643, 57644}) EXPECT_EQ(CommandEnabledIn(id, all), false) << id;
    // Operation commands and the rest have no rule.
    for (int id : {32774, 32785, 32809, 32873, 32777, 32842, 33086, 57607, 57609, 32928, 0})
        EXPECT_EQ(CommandEnabledIn(id, all), std::nullopt) << id;
}

TEST(EnablingRules, GreyMenuItemsButNeverUngreyThem) {
    MenuNode menu = LoadMenuResource(menu_ids::kValueOperations);
    // A reference into the menu, not a copy, so the changes made by ApplyEnabling can be read
    // through it afterwards. It stays valid only as long as menu.items is not resized.
    MenuNode& popup = menu.items.at(0);
    ASSERT_NE(popup.Find({"&Save"}), nullptr);
    // The operand greyed "Comment" for its own reasons; the rules say it is enabled.
    for (MenuNode& item : popup.items)
        if (item.text == "Comment") item.greyed = true;
    // The callback has three answers: false greys the item, true does not, and nullopt means that
    // no rule exists and leaves it alone. An item that is already greyed stays so even on true, as
    // 32873 shows for "Comment".
    ApplyEnabling(menu, [](int id) -> std::optional<bool> {
        if (id == 32781) return false;  // "&Edit"
        if (id == 32785 || id == 32873) return true;
        return std::nullopt;
    });
    EXPECT_TRUE(popup.Find({"&Edit"})->greyed);
    EXPECT_FALSE(popup.Find({"&Save"})->greyed);
    EXPECT_FALSE(popup.Find({"Binary", "Arithmetic", "Add"})->greyed);
    EXPECT_TRUE(popup.Find({"Comment"})->greyed);
}

}  // namespace

TEST(EnablingRules, TheSevenEditCommandsAreGreyedWhileAnOperationRuns) {
    // The state satisfies the differing needs of all seven commands first: a saved copy for 33018,
    // operands for 33021 and 33024, one not from a file for 33023, and a second project for 33025.
    // The only change between the two loops is then the running flag, so it alone explains the
    // switch from true to false.
    CommandState s;
    s.operandCount = 3;
    s.anyOperandNotFromFile = true;
    s.openProjects = 2;
    s.backupEmpty = false;
    const int edits[] = {33016, 33017, 33018, 33021, 33023, 33024, 33025};
    for (int id : edits) EXPECT_EQ(CommandEnabledIn(id, s), true) << id;
    s.operationRunning = true;
    for (int id : edits) EXPECT_EQ(CommandEnabledIn(id, s), false) << id;
    // Save, undo and redo have their own refusals; the run flag greys the edits only.
    EXPECT_EQ(CommandEnabledIn(57603, s), true);
}
