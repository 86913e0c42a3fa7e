// The main frame's menu bars, toolbar and accelerators as data, the Qt menus built from them, the
// switch between menu bar 128 and 129, and the frame's own commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QImage>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "tests/platform/qt_application.h"
#include <QMdiSubWindow>
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "workbench/child_frame.h"
#include "workbench/frame_menus.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_doc.h"
#include "workbench/project_template.h"
#include "platform/qt/question_dialogs.h"
#include "workbench/status_bar.h"

namespace {

// A popup as "text id" lines ("-" for a separator, "> title" opening a sub-popup).
std::vector<std::string> Lines(const MenuNode& popup) {
    // Flattens a popup so that a whole menu compares as one list of strings. Each level of
    // sub-popup adds two spaces in front of its lines.
    std::vector<std::string> lines;
    for (const MenuNode& item : popup.items) {
        if (item.separator) {
            lines.push_back("-");
        } else if (item.IsPopup()) {
            lines.push_back("> " + item.text);
            for (const std::string& line : Lines(item)) lines.push_back("  " + line);
        } else {
            // The text is kept raw, with its "&" mnemonic and the tab before the key name, so
            // these are checked too.
            lines.push_back(item.text + " " + std::to_string(item.id));
        }
    }
    return lines;
}

std::vector<std::string> Titles(const MenuNode& bar) {
    std::vector<std::string> titles;
    for (const MenuNode& popup : bar.items) titles.push_back(popup.text);
    return titles;
}

// Gathers the command ids of the whole tree, leaving out separators, popups and items with id 0,
// none of which stand for a command that could be sent.
void CollectIds(const MenuNode& node, std::vector<int>& ids) {
    if (!node.separator && !node.IsPopup() && node.id != 0) ids.push_back(node.id);
    for (const MenuNode& item : node.items) CollectIds(item, ids);
}

TEST(FrameMenuData, MenuBar128OffersTheCommandsWithoutAProject) {
    // The bar is checked as plain data, without a frame or a QApplication.
    const MenuNode bar = FrameMenuBar(128);
    EXPECT_EQ(Titles(bar), (std::vector<std::string>{"&File", "&View", "&Tools", "&Help"}));
    EXPECT_EQ(Lines(bar.items[0]),
              (std::vector<std::string>{"&New\tCtrl+N 57600", "&Open...\tCtrl+O 57601", "-", "P&rint Setup... 57606",
                                        "-", "Recent File 57616", "-", "E&xit 57665"}));
    EXPECT_EQ(Lines(bar.items[1]), (std::vector<std::string>{"&Toolbar 59392", "&Status Bar 59393"}));
    EXPECT_EQ(Lines(bar.items[2]),
              (std::vector<std::string>{"&Kernel Designer 32931", "&Log Execution Times 33083"}));
    EXPECT_EQ(Lines(bar.items[3]), (std::vector<std::string>{"&About ozo... 57664"}));
}

TEST(FrameMenuData, MenuBar129OffersTheProjectCommands) {
    const MenuNode bar = FrameMenuBar(129);
    EXPECT_EQ(Titles(bar), (std::vector<std::string>{"&File", "&Edit", "&View", "&Atributes", "&Tools", "&Window",
                                                      "&Help"}));
    EXPECT_EQ(Lines(bar.items[0]),
              (std::vector<std::string>{"&New\tCtrl+N 57600", "&Open...\tCtrl+O 57601", "&Close 57602",
                                        "&Save\tCtrl+S 57603", "Save &As... 57604", "&Print...\tCtrl+P 57607",
                                        "Print Pre&view 57609", "P&rint Setup... 57606", "-", "Recent File 57616",
                                        "-", "E&xit 57665"}));
    // Texts are compared exactly. The sub-popup's lines start with two spaces from Lines, and the
    // two spaces before 33018 are one from the item text itself and one from Lines.
    EXPECT_EQ(Lines(bar.items[1]),
              (std::vector<std::string>{"Add image... 33015", "Add scalar... 33014", "&Add Operation 33017", "-",
                                        "&Undo\tCtrl+Z 57643", "&Redo\tCtrl+Y 57644", "-", "> Extended Edit",
                                        "  Insert input operation before... 33024",
                                        "  Insert operation after... 33021", "  Insert project after... 33025",
                                        "  Replace operation input(s)... 33023", "  &Delete Operation Chain 33016",
                                        "  Revert last Extended Edit action  33018"}));
    EXPECT_EQ(Lines(bar.items[2]), (std::vector<std::string>{"&Toolbar 59392", "&Status Bar 59393"}));
    EXPECT_EQ(Lines(bar.items[3]), (std::vector<std::string>{"&Comments 32925", "Spatial Cali&bration 32927"}));
    EXPECT_EQ(Lines(bar.items[4]), (std::vector<std::string>{"&Kernel Designer 32931"}));
    EXPECT_EQ(Lines(bar.items[5]), (std::vector<std::string>{"&New Window 57648", "&Cascade 57650", "&Tile 57651",
                                                             "&Arrange Icons 57649"}));
    EXPECT_EQ(Lines(bar.items[6]), (std::vector<std::string>{"&Help Topics 57670", "&About ozo... 57664"}));
}

TEST(FrameMenuData, LogExecutionTimesOnlyInMenuBar128AndIdsAreUniquePerBar) {
    for (int resource : {128, 129}) {
        std::vector<int> ids;
        CollectIds(FrameMenuBar(resource), ids);
        // The set drops repeated ids, so equal sizes mean that no id occurs twice in the bar.
        const std::set<int> unique(ids.begin(), ids.end());
        EXPECT_EQ(unique.size(), ids.size()) << resource;
        EXPECT_EQ(unique.count(33083), resource == 128 ? 1u : 0u) << resource;
    }
    // An id without a menu bar gives an empty one, not an error.
    EXPECT_TRUE(FrameMenuBar(130).items.empty());
}

TEST(FrameMenuData, ToolbarAndAccelerators) {
    std::vector<std::pair<int, std::string>> buttons;
    for (const ToolbarButton& button : FrameToolbar()) buttons.emplace_back(button.id, button.tip);
    // A pair of 0 and an empty tip is a separator, so the grouping of the buttons is checked along
    // with their order.
    EXPECT_EQ(buttons, (std::vector<std::pair<int, std::string>>{
                           {57600, "New"}, {57601, "Open"}, {57603, "Save"}, {0, ""}, {57607, "Print"},
                           {57664, "About"}, {0, ""}, {32982, "Rewind project"}, {32981, "Run project"},
                           {32980, "Run project for one file and pause at the end"}}));

    std::vector<std::pair<QString, int>> keys;
    for (const Accelerator& accelerator : FrameAccelerators()) {
        // PortableText writes the keys the same way under any locale or platform, which keeps the
        // expected strings fixed.
        keys.emplace_back(accelerator.keys.toString(QKeySequence::PortableText), accelerator.id);
    }
    // Command 57643 has two keys, Ctrl+Z and Alt+Backspace, so the table is compared as pairs and
    // not as one key for each id.
    EXPECT_EQ(keys, (std::vector<std::pair<QString, int>>{{"Ctrl+N", 57600},
                                                           {"Ctrl+O", 57601},
                                                           {"Ctrl+S", 57603},
                                                           {"Ctrl+P", 57607},
                                                           {"Ctrl+Z", 57643},
                                                           {"Alt+Backspace", 57643},
                                                           {"Ctrl+Y", 57644}}));
}

TEST(FrameMenuData, RecentFileItemsNumberAtMostFourWithTheirMnemonics) {
    // The items are wrapped in a nameless popup only so that Lines can print them.
    EXPECT_EQ(Lines(MenuNode{0, "", false, false, false, RecentFileItems({})}),
              (std::vector<std::string>{"Recent File 57616"}));
    // With no recent file there is still one item holding the place, greyed because there is
    // nothing to open.
    EXPECT_TRUE(RecentFileItems({})[0].greyed);
    // Five paths go in and four items come out, with ids counted up from 57616. The "&" in "R&D"
    // is doubled, or the menu would take it as a mnemonic mark and hide it.
    const auto items = RecentFileItems({"/a/one.ozj", "/b/two.ozj", "/c/R&D.ozj", "/d/four.ozj", "/e/five.ozj"});
    EXPECT_EQ(Lines(MenuNode{0, "", false, false, false, items}),
              (std::vector<std::string>{"&1 /a/one.ozj 57616", "&2 /b/two.ozj 57617", "&3 /c/R&&D.ozj 57618",
                                        "&4 /d/four.ozj 57619"}));
}

// The frame built from the data.
class FrameMenus : public testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(dir_.isValid());
        // The settings file lies in the test's own temporary folder, so no test sees the settings
        // of a user or of another test.
        frame_ = std::make_unique<CMainFrame>(dir_.filePath("settings.ini"));
        frame_->show();
        // Delivers what showing the frame has queued before the test looks at it.
        QCoreApplication::sendPostedEvents();
    }
    // Destroys the frame while the temporary folder with its settings file still exists.
    void TearDown() override { frame_.reset(); }

    // Matches the full title including "&" and returns null if the current bar has no such menu.
    // Tests look menus up again after the bar has changed, as the other bar has its own actions.
    QMenu* TopMenu(const QString& title) const {
        for (QAction* action : frame_->menuBar()->actions()) {
            if (action->text() == title) return action->menu();
        }
        return nullptr;
    }
    // Searches depth first through sub-menus. A null menu is accepted and gives null, so the
    // result of TopMenu can be passed straight in.
    static QAction* Find(QMenu* menu, int id) {
        if (!menu) return nullptr;
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                // An action that opens a sub-menu is searched but is never itself the result.
                if (QAction* found = Find(action->menu(), id)) return found;
            } else if (action->data().toInt() == id) {
                return action;
            }
        }
        return nullptr;
    }
    QStringList QtTitles() const {
        QStringList titles;
        for (QAction* action : frame_->menuBar()->actions()) titles << action->text();
        return titles;
    }

    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(FrameMenus, QtMenuBarFollowsTheActiveProjectWindow) {
    EXPECT_EQ(frame_->CurrentMenuId(), 128);
    EXPECT_EQ(QtTitles(), (QStringList{"&File", "&View", "&Tools", "&Help"}));
    QAction* open = Find(TopMenu("&File"), 57601);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "&Open...\tCtrl+O");
    EXPECT_EQ(open->statusTip(), "Open an existing document");
    QAction* recent = Find(TopMenu("&File"), 57616);
    ASSERT_NE(recent, nullptr);
    // Nothing has been opened yet, so the item is the greyed "Recent File".
    EXPECT_FALSE(recent->isEnabled());

    // The first project window makes the frame swap menu bar 128 for 129.
    COzoDoc* document = OpenNewDocument(*frame_);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(frame_->CurrentMenuId(), 129);
    EXPECT_EQ(QtTitles(), (QStringList{"&File", "&Edit", "&View", "&Atributes", "&Tools", "&Window", "&Help"}));
    EXPECT_EQ(Find(TopMenu("&Tools"), 33083), nullptr);

    ASSERT_EQ(frame_->Children().size(), 1u);
    EXPECT_TRUE(frame_->Children()[0]->close());
    // Qt holds back a window's deferred deletion until an event loop runs. No loop runs here, so
    // the deletion is delivered by hand before the menu bar is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame_->CurrentMenuId(), 128);
    // Closing the only window of a project closes the project with it.
    EXPECT_TRUE(OpenProjects().empty());
}

TEST_F(FrameMenus, LogExecutionTimesTogglesItsCheckAndTheFlagOnlyWithoutAProject) {
    EXPECT_FALSE(frame_->LogExecutionTimes());
    QAction* item = Find(TopMenu("&Tools"), 33083);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());

    // The flag flips three times: on by the command, off through the menu action, on again by the
    // command. It is therefore set when the project is opened below.
    EXPECT_TRUE(frame_->OnCommand(33083));
    EXPECT_TRUE(frame_->LogExecutionTimes());
    // The menu data and the Qt action each carry a check mark, and both have to follow the flag.
    EXPECT_TRUE(frame_->CurrentMenu().Find({"&Tools", "&Log Execution Times"})->checked);
    EXPECT_TRUE(item->isChecked());
    item->trigger();  // through the Qt menu: the same command
    EXPECT_FALSE(frame_->LogExecutionTimes());
    EXPECT_FALSE(item->isChecked());
    frame_->OnCommand(33083);
    ASSERT_TRUE(frame_->LogExecutionTimes());

    // With a project window the item is not offered; the switch holds for the projects.
    ASSERT_NE(OpenNewDocument(*frame_), nullptr);
    // The same command that flipped the flag before now leaves it on, because a project window is
    // open.
    frame_->OnCommand(33083);
    EXPECT_TRUE(frame_->LogExecutionTimes());
    // The document opened after the switch was set reports it as well.
    EXPECT_TRUE(OpenProjects().back()->LogExecutionTimes());
}

TEST_F(FrameMenus, FrameRulesForGreyingAndToggles) {
    // These work with no project open; several of them, such as 57600, are on both menu bars.
    for (int id : {32931, 57600, 57601, 57606, 57664, 57665, 59392, 59393, 33083}) {
        EXPECT_TRUE(frame_->IsCommandEnabled(id)) << id;
    }
    // Project commands need a project window.
    for (int id : {57602, 57603, 57607, 57648, 32981, 32980, 32982}) EXPECT_FALSE(frame_->IsCommandEnabled(id)) << id;
    // The Qt actions get their enabled and checked states from this call, so it comes before each
    // look at them.
    frame_->UpdateCommandStates();
    EXPECT_FALSE(frame_->ToolbarAction(57603)->isEnabled());
    EXPECT_TRUE(frame_->ToolbarAction(57600)->isEnabled());
    EXPECT_EQ(frame_->ToolbarAction(32980)->toolTip(), "Run project for one file and pause at the end");

    ASSERT_NE(OpenNewDocument(*frame_), nullptr);
    for (int id : {57602, 57603, 57607, 57648, 32931}) EXPECT_TRUE(frame_->IsCommandEnabled(id)) << id;

    EXPECT_TRUE(frame_->ToolBar()->isVisible());
    // The bars are visible at first, so one command hides each of them.
    EXPECT_TRUE(frame_->OnCommand(59392));
    EXPECT_FALSE(frame_->ToolBar()->isVisible());
    EXPECT_TRUE(frame_->OnCommand(59393));
    EXPECT_FALSE(frame_->StatusBar()->isVisible());
    frame_->UpdateCommandStates();
    // Looked up only now, because opening the document has put another menu bar with other actions
    // in place.
    QAction* toolbarItem = Find(TopMenu("&View"), 59392);
    ASSERT_NE(toolbarItem, nullptr);
    EXPECT_FALSE(toolbarItem->isChecked());
}

// With file lists set up the document refuses Undo and Redo: the items are greyed and say why, in
// their tips and, when the keys are pressed, in the status bar; without the lists they work again.
TEST_F(FrameMenus, UndoAndRedoAreGreyedWithTheReasonWhileFileListsExist) {
    COzoDoc* document = OpenNewDocument(*frame_);
    ASSERT_NE(document, nullptr);
    QAction* undo = Find(TopMenu("&Edit"), 57643);
    QAction* redo = Find(TopMenu("&Edit"), 57644);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    frame_->UpdateCommandStates();
    // Undo is enabled before the lists are added, so the greying further down can only come from
    // them.
    ASSERT_TRUE(undo->isEnabled());
    // Kept so that the end of the test can check that the ordinary prompt comes back.
    const QString undoPrompt = undo->statusTip();
    EXPECT_EQ(undoPrompt, "Undo the last action");

    // A return of 0 means that the list was accepted.
    ASSERT_EQ(document->LogManager().AddFileList(1, {"/d/a.tif", "/d/b.tif"}), 0);
    // The batch is told that it was rewound after the list is added, and that it has finished once
    // the list is removed; the states are refreshed after each.
    document->OpManager().BatchRewound();
    frame_->UpdateCommandStates();
    const QString reason = "The project has file lists: Rewind and Run, or remove the lists, to undo";
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->statusTip(), reason);
    EXPECT_EQ(undo->toolTip(), reason);
    EXPECT_EQ(redo->statusTip(), "The project has file lists: Rewind and Run, or remove the lists, to redo");
    // Ctrl+Z is refused with the reason in the status bar.
    QAction* ctrlZ = nullptr;
    // The accelerators are actions of the frame itself, separate from the menu items, so the key
    // is found by its shortcut.
    for (QAction* action : frame_->actions())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Z)) ctrlZ = action;
    ASSERT_NE(ctrlZ, nullptr);
    ctrlZ->trigger();
    // Stops the test here if the status bar has no text, since the next line reads the first one.
    ASSERT_FALSE(frame_->StatusBar()->State().texts.empty());
    EXPECT_EQ(frame_->StatusBar()->State().texts[0], reason);

    document->LogManager().RemoveFileList(1);
    document->OpManager().BatchFinished();
    frame_->UpdateCommandStates();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(undo->statusTip(), undoPrompt);
    // The tooltip only has to differ from the refusal; its exact wording is not fixed here.
    EXPECT_NE(undo->toolTip(), reason);

    // Revert, greyed without an edit to take back, says so too.
    QAction* revert = Find(TopMenu("&Edit"), 33018);
    ASSERT_NE(revert, nullptr);
    // Reverting needs an earlier Extended Edit, and this project is new, so the item is greyed
    // even with no file lists.
    EXPECT_FALSE(revert->isEnabled());
    EXPECT_EQ(revert->toolTip(),
              "Only the last Extended Edit action can be reverted, and only until another operation is added");
}

// File > Open offers the project files first, then every file.
TEST_F(FrameMenus, OpenOffersProjectFilesFirst) {
    std::vector<OZO_Question> asked;
    SetQuestionHook([&](const OZO_Question& q) {
        asked.push_back(q);
        // An empty answer names no file, so the command is handled but nothing is opened.
        return OZO_Answer{};
    });
    EXPECT_TRUE(frame_->OnCommand(57601));
    ASSERT_NE(OpenNewDocument(*frame_), nullptr);
    EXPECT_TRUE(frame_->OnCommand(57601));  // from a project window too
    // The hook refers to a local vector, so it is taken out before that goes out of scope.
    SetQuestionHook({});
    ASSERT_EQ(asked.size(), 2u);
    for (const OZO_Question& q : asked) {
        EXPECT_EQ(q.kind, OZO_Question::OpenFile);
        // Qt separates the entries of a file filter with ";;", and the first entry is the one
        // offered first.
        EXPECT_EQ(QString::fromStdString(q.filter).split(";;"), (QStringList{"OZO Projects (*.ozj)", "All Files (*)"}));
    }
    // The single window is the one opened by OpenNewDocument; neither Open command added another.
    EXPECT_EQ(frame_->Children().size(), 1u);
}

// The Window menu lists the open project windows, numbered, the active one checked; choosing one
// activates it.
TEST_F(FrameMenus, TheWindowMenuListsTheProjectWindowsAndActivatesTheChosenOne) {
    std::vector<COzoDoc*> documents;
    for (int i = 0; i < 3; ++i) {
        documents.push_back(OpenNewDocument(*frame_));
        ASSERT_NE(documents.back(), nullptr);
    }
    // Describes each window item as text and number, with "* " in front of the checked one. It
    // reads the menu afresh at each call and gives an empty list when the bar has no Window menu.
    auto listed = [&] {
        QMenu* window = TopMenu("&Window");
        QStringList items;
        if (!window) return items;
        // The menu is never popped up here, so the signal that precedes showing is sent by hand to
        // bring the window items up to date.
        emit window->aboutToShow();
        for (QAction* action : window->actions()) {
            const int id = action->data().toInt();
            // Window items use the ids 0xFF00 to 0xFF08, at most nine; the offset from 0xFF00 is
            // the window's position.
            if (id >= 0xFF00 && id < 0xFF09)
                items << QString("%1%2 %3").arg(action->isChecked() ? "* " : "").arg(action->text()).arg(id - 0xFF00);
        }
        return items;
    };
    const QString t1 = documents[0]->GetTitle(), t2 = documents[1]->GetTitle(), t3 = documents[2]->GetTitle();
    EXPECT_NE(t1, t2);
    // The window opened last is the active one, so the third entry has the check mark.
    EXPECT_EQ(listed(), (QStringList{"&1 " + t1 + " 0", "&2 " + t2 + " 1", "* &3 " + t3 + " 2"}));

    // Chosen from the menu as the user does.
    QMenu* window = TopMenu("&Window");
    ASSERT_NE(window, nullptr);
    // 0xFF01 is position 1, the second window. The earlier call of listed() has already put the
    // item into the menu.
    QAction* second = Find(window, 0xFF01);
    ASSERT_NE(second, nullptr);
    second->trigger();
    ASSERT_NE(frame_->ActiveChild(), nullptr);
    EXPECT_EQ(&frame_->ActiveChild()->GetDocument(), documents[1]);
    EXPECT_EQ(listed(), (QStringList{"&1 " + t1 + " 0", "* &2 " + t2 + " 1", "&3 " + t3 + " 2"}));

    // A closed window leaves the list; the others keep their numbers in order.
    EXPECT_TRUE(frame_->Children()[0]->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList left = listed();
    ASSERT_EQ(left.size(), 2);
    // endsWith passes over a possible "* ", so only the new numbers are checked and not which
    // window became active.
    EXPECT_TRUE(left[0].endsWith("&1 " + t2 + " 0")) << left[0].toStdString();
    EXPECT_TRUE(left[1].endsWith("&2 " + t3 + " 1")) << left[1].toStdString();
    // Two windows are left, so position 5 has none and the command is reported as not handled.
    EXPECT_FALSE(frame_->OnCommand(0xFF00 + 5));  // no such window
}

// Cascade moves the windows down and right of each other and keeps their sizes; a window larger
// than the area is cut to it.
TEST_F(FrameMenus, CascadeKeepsTheWindowsSizes) {
    struct Case {
        QSize area, size;
        int index, step;
        QRect place;
    };
    const Case cases[] = {
        {{1000, 800}, {500, 400}, 0, 20, {0, 0, 500, 400}},
        {{1000, 800}, {500, 400}, 3, 20, {60, 60, 500, 400}},
        // Room for 21 steps (400 / 20 + 1): the 22nd starts again at the top left.
        {{1000, 800}, {500, 400}, 21, 20, {0, 0, 500, 400}},
        {{300, 200}, {500, 400}, 2, 20, {0, 0, 300, 200}},
        {{1000, 800}, {990, 100}, 1, 20, {0, 0, 990, 100}},
    };
    // A window moves by index times step, 3 * 20 = 60, and starts again when the room is used up.
    // The smaller of the two spare lengths decides: a width of 990 in 1000 leaves 10, less than
    // one step, so index 1 is back at the corner.
    for (const Case& c : cases)
        EXPECT_EQ(CascadeKeepingSize(c.area, c.size, c.index, c.step), c.place) << c.index << " " << c.size.width();

    frame_->resize(1200, 900);
    QCoreApplication::processEvents();
    // Three different sizes, so a window that took over another's size would be noticed.
    const QSize sizes[] = {{420, 300}, {380, 330}, {450, 280}};
    for (const QSize& size : sizes) {
        ASSERT_NE(OpenNewDocument(*frame_), nullptr);
        frame_->Children().back()->resize(size);
    }
    // A maximized window has to be restored by the cascade, or it would cover the others.
    frame_->Children()[0]->showMaximized();
    // The middle window is made active, so that the active one can be told from the one opened
    // last.
    frame_->MdiArea()->setActiveSubWindow(frame_->Children()[1]);
    EXPECT_TRUE(frame_->OnCommand(57650));
    const std::vector<CChildFrame*> children = frame_->Children();
    ASSERT_EQ(children.size(), 3u);
    std::vector<QPoint> corners;
    for (CChildFrame* child : children) {
        EXPECT_FALSE(child->isMaximized());
        corners.push_back(child->pos());
    }
    // Children keeps the order of opening, so the sizes match by index. The first window was
    // maximized, and its size is not checked.
    EXPECT_EQ(children[1]->size(), sizes[1]);
    EXPECT_EQ(children[2]->size(), sizes[2]);
    // The active window on top, furthest down and right; the others above and left of it.
    EXPECT_EQ(frame_->ActiveChild(), children[1]);
    EXPECT_GT(corners[1].x(), corners[0].x());
    EXPECT_GT(corners[1].x(), corners[2].x());
    // The step is the same across and down, so the corner lies on the diagonal.
    EXPECT_EQ(corners[1].x(), corners[1].y());
    // Qt lists the stacking order from bottom to top, so the last entry is the window in front.
    EXPECT_EQ(frame_->MdiArea()->subWindowList(QMdiArea::StackingOrder).back(), children[1]);
}

TEST_F(FrameMenus, WindowCommandsWorkOnTheMdiArea) {
    COzoDoc* document = OpenNewDocument(*frame_);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(frame_->OnCommand(57648));  // New Window: a second view of the same project
    ASSERT_EQ(frame_->Children().size(), 2u);
    // Both windows share one document, so the command added a view and not a project.
    EXPECT_EQ(&frame_->Children()[1]->GetDocument(), document);
    EXPECT_EQ(document->Views().size(), 2u);
    // Two windows of one project are numbered after its title.
    EXPECT_EQ(frame_->Children()[0]->windowTitle(), document->GetTitle() + ":1");
    EXPECT_EQ(frame_->Children()[1]->windowTitle(), document->GetTitle() + ":2");
    EXPECT_TRUE(frame_->OnCommand(57650));
    EXPECT_TRUE(frame_->OnCommand(57651));
    // Closing one of two windows keeps the project.
    EXPECT_TRUE(frame_->Children()[1]->close());
    // The project lives as long as it has a view; CloseAllChildren then closes the last window and
    // the project with it.
    EXPECT_EQ(OpenProjects().size(), 1u);
    EXPECT_EQ(document->Views().size(), 1u);
    EXPECT_TRUE(frame_->CloseAllChildren());
    EXPECT_TRUE(OpenProjects().empty());
}

// Toolbar 128 on the screen: ten items in order, every button a drawn picture of its own at both
// sizes, shown without text, with its command's tooltip.
TEST_F(FrameMenus, ToolbarShowsTenItemsWithDrawnPicturesAndTheirTooltips) {
    const struct {
        int id;  // 0: separator
        const char* tip;
    } expected[] = {{57600, "New"},
                    {57601, "Open"},
                    {57603, "Save"},
                    {0, ""},
                    {57607, "Print"},
                    {57664, "About"},
                    {0, ""},
                    {32982, "Rewind project"},
                    {32981, "Run project"},
                    {32980, "Run project for one file and pause at the end"}};
    const QList<QAction*> items = frame_->ToolBar()->actions();
    // Checked with ASSERT because the loop below indexes the first ten items.
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(frame_->ToolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    std::vector<QImage> pictures;
    for (int i = 0; i < 10; ++i) {
        QAction* action = items[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(action->isSeparator(), expected[i].id == 0);
        // Separators have no picture, id or tooltip to check.
        if (expected[i].id == 0) continue;
        EXPECT_EQ(action->data().toInt(), expected[i].id);
        EXPECT_EQ(action->toolTip(), expected[i].tip);
        // Looking the button up by id must give the very action that sits in the toolbar, not a
        // copy.
        EXPECT_EQ(frame_->ToolbarAction(expected[i].id), action);
        ASSERT_FALSE(action->icon().isNull());
        const QList<QSize> sizes = action->icon().availableSizes();
        // The larger size is exactly twice the smaller one in both directions.
        EXPECT_TRUE(sizes.contains(QSize(16, 15)) && sizes.contains(QSize(32, 30)));
        auto* button = qobject_cast<QToolButton*>(frame_->ToolBar()->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // A picture, not a letter: most of the face is covered, in more than one colour.
        const QImage face = action->icon().pixmap(QSize(16, 15)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(face.size(), QSize(16, 15));
        int covered = 0;
        std::set<QRgb> colours;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                const QRgb pixel = face.pixel(x, y);
                // Only fully opaque pixels count; soft or transparent edges add neither to the
                // area nor to the colours.
                if (qAlpha(pixel) == 255) {
                    ++covered;
                    colours.insert(pixel);
                }
            }
        }
        // Three quarters of 16 * 15 = 240 pixels is 180, so at least 181 must be opaque.
        EXPECT_GT(covered, 16 * 15 * 3 / 4);
        EXPECT_GE(colours.size(), 3u);
        // Each face is compared with all those before it, so no two buttons can share a picture.
        for (const QImage& other : pictures) EXPECT_NE(face, other);
        pictures.push_back(face);
    }
}

TEST_F(FrameMenus, ModalStateStopsTheFramesInputUntilItEnds) {
    // While the state lasts, even New, which needs no project, is refused, and the menu bar and
    // toolbar are disabled as a whole.
    frame_->BeginModalState();
    EXPECT_TRUE(frame_->InModalState());
    EXPECT_FALSE(frame_->IsCommandEnabled(57600));
    EXPECT_FALSE(frame_->menuBar()->isEnabled());
    EXPECT_FALSE(frame_->ToolBar()->isEnabled());
    frame_->EndModalState();
    EXPECT_FALSE(frame_->InModalState());
    EXPECT_TRUE(frame_->IsCommandEnabled(57600));
    EXPECT_TRUE(frame_->menuBar()->isEnabled());
}

TEST(FrameRecentFiles, TheFileMenuListsThemAndAVanishedOneLeavesTheList) {
    TestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath("settings.ini");
    const QString gone = dir.filePath("gone.ozj");
    const QString other = dir.filePath("other.ozj");
    {
        // Writes the list into the settings file that the frame below is given. The block ends the
        // object's life before the frame is built.
        OZO_RecentFiles recent(settings);
        recent.Add(other);
        // The entry added last is listed first, so gone.ozj gets id 57616.
        recent.Add(gone);
    }
    CMainFrame frame(settings);
    QMenu* file = nullptr;
    for (QAction* action : frame.menuBar()->actions()) {
        if (action->text() == "&File") file = action->menu();
    }
    ASSERT_NE(file, nullptr);
    QStringList items;
    for (QAction* action : file->actions()) {
        const int id = action->data().toInt();
        // The four ids 57616 to 57619 belong to recent files; other items of the File menu are
        // passed over.
        if (id >= 57616 && id < 57620) items << QString("%1 %2").arg(action->text()).arg(id);
    }
    EXPECT_EQ(items, (QStringList{"&1 " + gone + " 57616", "&2 " + other + " 57617"}));

    // The first entry no longer exists: opening it fails and it leaves the list and the menu.
    frame.OnCommand(57616);
    // other.ozj does not exist on disk either, but stays because only the entry that was tried is
    // dropped.
    EXPECT_EQ(frame.RecentFiles().Entries(), QStringList{other});
    // A new object reads the settings file again, which shows that the removal was saved and not
    // only made in memory.
    EXPECT_EQ(OZO_RecentFiles(settings).Entries(), QStringList{other});
    EXPECT_TRUE(frame.Children().empty());
}

TEST_F(FrameMenus, HelpTopicsPrintSetupAndUnknownCommands) {
    std::vector<std::string> dialogs;
    // Notes the class of each dialog that would open and returns 0, which is QDialog::Rejected, so
    // nothing waits for a user.
    SetModalDialogRunner([&](QDialog& dialog) {
        dialogs.push_back(dialog.metaObject()->className());
        return 0;
    });
    // The command counts as handled even though it shows no dialog.
    EXPECT_TRUE(frame_->OnCommand(57670));   // no help file: nothing shown
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(frame_->OnCommand(57606));
    EXPECT_EQ(dialogs, (std::vector<std::string>{"QPageSetupDialog"}));
    // The runner refers to a local vector, so it is removed before the test ends.
    SetModalDialogRunner({});
    EXPECT_FALSE(frame_->OnCommand(12345));  // nobody routes it
}

}  // namespace
