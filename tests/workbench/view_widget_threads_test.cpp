// The project view as a widget, offscreen: a real document, a fake frame, boxes, menus and dialogs
// answered by the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QHelpEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "io/tiff_file.h"
#include "operand_views/context_menus.h"
#include "operand_views/operand_id_dialog.h"
#include "operand_views/system_colours.h"
#include "operands/memory_manager.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation_families.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "tests/support/held_step.h"
#include "tests/workbench/run_fakes.h"
#include "workbench/ozo_app.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_grid.h"

namespace {

using ozotest::Cell;

// The class cursor's id when no pick or edit is going on; setting it gives the viewport
// Qt::ArrowCursor.
constexpr int kArrow = 0x7F00;

// A value operand that counts the full-size views it was asked for, or fails to open one.
class ProbeOperand : public OZO_ValDoc {
public:
    // The value, owner id and name all come from the id, so operand 2 holds the real value 2 and
    // is named "v2".
    ProbeOperand(int id, const OZO_Rect& frame) : OZO_ValDoc(id, OZOengine::PixelValue::Real(id), frame) {
        SetOwnerId(id);
        SetName("v" + std::to_string(id));
    }
    void ShowFullSize() override {
        // Counted before the throw, so a view that fails to open still shows up as asked for.
        ++fullSizeViews;
        if (fails) throw std::runtime_error("no viewer");
    }
    int fullSizeViews = 0;
    bool fails = false;
};

// Counts the lines equal to the whole text, not those containing it. The tests pass "<Op>" to
// count the operations logged.
int Count(const TextLines& lines, const std::string& line) { return int(std::count(lines.begin(), lines.end(), line)); }

// Each test drives a real view and document with a fake frame in place of the main window.
// Questions land in boxes and get the prepared answer, while menus and dialogs go to hooks that a
// test installs itself. Results are read back from the managers, the log, the frame's message
// counts or rendered pixels.
class ProjectView : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // Answers at once, so no box can block the run. The answer is read when the question is
        // asked, which lets a test change it between two calls.
        SetQuestionHook([this](const OZO_Question& q) {
            boxes.push_back(q);
            OZO_Answer a;
            a.button = answer;
            return a;
        });
        document = std::make_unique<COzoDoc>();
        view = std::make_unique<COzoView>(*document, frame);
        view->resize(400, 300);
        view->show();
        view->OnInitialUpdate();
    }
    void TearDown() override {
        // The worker is closed first, since a step may still be running on it and would otherwise
        // meet a view or document already destroyed. The view goes before the document it refers
        // to.
        if (document) document->OpManager().CloseWorker();
        view.reset();
        document.reset();
        // The hooks refer to this fixture or to locals of a test body, so none may remain for the
        // next test.
        SetQuestionHook(nullptr);
        SetMenuTracker(nullptr);
        SetModalDialogRunner(nullptr);
    }

    OZO_OpMangr& Manager() { return document->OpManager(); }
    OZO_OpdMangr& Operands() { return document->OpdManager(); }
    // Registers the operand in a transaction of its own. The store takes ownership, so the
    // returned pointer is good only while the operand stays in the store.
    ProbeOperand* Add(int id, const OZO_Rect& frame, const std::string& comment = "") {
        auto operand = std::make_unique<ProbeOperand>(id, frame);
        operand->SetComment(comment);
        Operands().BeginTransaction();
        return static_cast<ProbeOperand*>(Operands().RegisterOperand(std::move(operand)));
    }
    // Client point inside a frame, with the view scrolled to p.
    QPoint Inside(const OZO_Rect& r) const { return QPoint(r.left + 10, r.top + 10) - view->GetScrollPosition(); }
    // Gives a range wide enough for the scroll positions the tests use, whatever operands there
    // are.
    void LargeScrollRange() { view->SetScrollSizes(QSize(5000, 5000), {}); }
    // Renders the whole viewport and reads one pixel; the point is in client coordinates, so a
    // caller subtracts the scroll position itself.
    QColor PixelAt(QPoint p) {
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&image);
        return image.pixelColor(p);
    }
    int PageObjects(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return -1;
        const QString text = QString::fromLatin1(file.readAll());
        if (!text.startsWith("%PDF")) return -1;
        // Counts page objects in the file's raw text. The [^s] keeps out the /Pages nodes of the
        // page tree, which would add to the count; -1 stands for a file that cannot be opened or
        // is no PDF.
        return int(text.count(QRegularExpression("/Type\\s*/Page[^s]")));
    }

    ozotest::FakeFrame frame;
    std::unique_ptr<COzoDoc> document;
    std::unique_ptr<COzoView> view;
    std::vector<OZO_Question> boxes;
    int answer = OZO_Answer::kIdOk;
};

TEST_F(ProjectView, InitialUpdateOwnsTheManagersAndSetsTheGrid) {
    EXPECT_EQ(Operands().OwnerView(), view.get());
    EXPECT_EQ(Manager().View(), view.get());
    EXPECT_EQ(Operands().Store().Layout().thumbWidth, 120);
    EXPECT_EQ(Operands().Store().Layout().thumbHeight, 90);
    EXPECT_EQ(Operands().Store().Layout().hSpacing, 60);
    EXPECT_EQ(Operands().Store().Layout().vSpacing, 45);
    EXPECT_TRUE(view->acceptDrops());

    // The scroll extent is the grid plus one cell; the range ends where it meets the client area.
    Add(1, Cell(3, 2));
    view->UpdateScrollSizes();
    // Cell (3, 2) ends at x = 60 + 3 * 180 + 120 = 720 and y = 45 + 2 * 135 + 90 = 405; one more
    // cell of 120 x 90 gives 840 x 495.
    EXPECT_EQ(view->TotalSize(), QSize(720 + 120, 405 + 90));
    const QSize client = view->viewport()->size();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 840 - client.width());
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 495 - client.height());
    EXPECT_EQ(view->horizontalScrollBar()->pageStep(), client.width());
    EXPECT_EQ(view->verticalScrollBar()->singleStep(), client.height() / 10);
}

TEST_F(ProjectView, BackgroundFollowsTheCalibration) {
    // The point is in the gap left of the first column, and no operand is added, so the pixel
    // shows pure background.
    const QPoint empty(5, view->viewport()->height() - 5);
    EXPECT_EQ(PixelAt(empty), QColor(255, 255, 224));
    document->ApplyCalibration(1, 1.0, QStringLiteral("1"));
    ASSERT_EQ(document->Settings().Calibrated(), 1);
    EXPECT_EQ(PixelAt(empty), QColor(208, 255, 255));
}

TEST_F(ProjectView, OperandsAreDrawnAtTheirPlaceLessTheScrollPosition) {
    LargeScrollRange();
    Add(1, Cell(1, 1));
    // Scrolled by exactly one pitch, cell (1, 1) appears where cell (0, 0) was, with its lower
    // right corner at (180, 135).
    view->ScrollTo({180, 135});
    // Cell (1, 1) spans (240, 180) to (360, 270): its lower right corner holds the box's face.
    EXPECT_EQ(PixelAt({360 - 180 - 4, 270 - 135 - 4}), SystemColourOf(COLOR_BTNFACE));
    // Four pixels beyond the corner the background must show again, which pins the edge from both
    // sides.
    EXPECT_EQ(PixelAt({360 - 180 + 4, 270 - 135 + 4}), QColor(255, 255, 224));
    view->ScrollTo({0, 0});
    EXPECT_EQ(PixelAt({360 - 4, 270 - 4}), SystemColourOf(COLOR_BTNFACE));
}

// After a step the view keeps what it worked on in sight, moving only as far as it must (with a
// margin of half a row gap, 30 x 22): nothing when it is in sight already, margin or not.
TEST_F(ProjectView, AStepsFocusIsKeptInSightWithTheLeastMove) {
    LargeScrollRange();
    const QSize client = view->viewport()->size();
    struct Case {
        const char* what;
        QPoint from;
        QRect focus;
        QPoint to;  // (-1, -1): worked out below from the client's size
    };
    // Spans x from 60 to 272 and y from 45 to 135. Scrolled to (50, 40) its left edge has 10
    // pixels to spare instead of 30, and still nothing may move.
    const QRect inSight(60, 45, 212, 90);  // destination cell (0, 0) and an icon right of it
    // Near edges land at the focus less the margin: 600 - 30 = 570 and 450 - 22 = 428. Far edges
    // land at the focus's end plus the margin less the client size. An axis that is already in
    // sight keeps its position.
    const Case cases[] = {
        {"in sight: no move", {0, 0}, inSight, {0, 0}},
        {"in sight though scrolled: no move", {20, 10}, inSight, {20, 10}},
        {"in sight, its margin cut: no move", {50, 40}, inSight, {50, 40}},
        {"right of the page: the far edge comes in", {0, 0}, QRect(1500, 45, 152, 90),
         QPoint(1500 + 152 + 30 - client.width(), 0)},
        {"above and left: the near edges come in", {2000, 1500}, QRect(600, 450, 152, 90), {570, 428}},
        {"below: the bottom comes in", {0, 0}, QRect(60, 900, 152, 90), QPoint(0, 900 + 90 + 22 - client.height())},
        {"wider than the page: its start", {0, 0}, QRect(900, 45, client.width() + 100, 90), {870, 0}},
        {"nothing", {300, 200}, QRect(), {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->ScrollTo(c.from);
        ASSERT_EQ(view->GetScrollPosition(), c.from);
        view->KeepInSight(c.focus, {0, 0});
        EXPECT_EQ(view->GetScrollPosition(), c.to);
        // An empty focus has nothing to show and one wider than the client cannot fit, so these
        // two are left out of the containment check.
        if (!c.focus.isEmpty() && c.focus.width() <= client.width()) {
            EXPECT_TRUE(QRect(view->GetScrollPosition(), client).contains(c.focus));
        }
    }
}

TEST_F(ProjectView, KeysScrollByTheTableAndRebuildTheTips) {
    LargeScrollRange();
    // This local hides the fixture's fake frame for the rest of the test.
    const OZO_Rect frame = Cell(0, 0);
    Add(1, frame, "note");
    view->ScrollTo({1000, 1000});
    // The End key goes to this target, so the End step below expects (300, 200) and not the end of
    // the scroll range.
    Manager().SetScrollTarget(QPoint(300, 200));
    struct Step {
        int key;
        QPoint position;
    };
    // The steps build on one another: each starts where the one before ended. Left after Home
    // stays at 0, as the position cannot go below the range, and a key outside the table leaves it
    // alone.
    const Step steps[] = {
        {Qt::Key_Left, {820, 1000}},  {Qt::Key_Right, {1000, 1000}}, {Qt::Key_Up, {1000, 865}},
        {Qt::Key_Down, {1000, 1000}}, {Qt::Key_PageUp, {1000, 325}}, {Qt::Key_PageDown, {1000, 1000}},
        {Qt::Key_Home, {0, 0}},       {Qt::Key_Left, {0, 0}},        {Qt::Key_End, {300, 200}},
        {Qt::Key_A, {300, 200}},
    };
    for (const Step& s : steps) {
        view->OnKeyUp(s.key, Qt::NoModifier);
        EXPECT_EQ(view->GetScrollPosition(), s.position) << s.key;
        // The tips are rebuilt in the project's coordinates: the hit test adds the scroll.
        ASSERT_EQ(Operands().Tips().size(), 1u);
        EXPECT_EQ(Operands().Tips()[0].rect, frame) << s.key;
    }
}

TEST_F(ProjectView, AKeyScrollsOnceOnItsRelease) {
    LargeScrollRange();
    // The press must leave the position alone. If both events scrolled, one stroke would move two
    // rows, 270 instead of 135.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &press);
    EXPECT_EQ(view->GetScrollPosition(), QPoint(0, 0));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &release);
    EXPECT_EQ(view->GetScrollPosition(), QPoint(0, 135));
}

TEST_F(ProjectView, KeysDoNothingDuringAReplay) {
    LargeScrollRange();
    Add(1, Cell(0, 0), "note");
    view->ScrollTo({1000, 1000});
    // Tips moved off their cells: a key's scroll or a fresh description would put them elsewhere.
    Operands().ScrollTips(-7, -7);
    // Kept to compare with afterwards: a rebuild of the tips would put the rectangle back on cell
    // (0, 0).
    const OZO_Rect moved = Operands().Tips()[0].rect;
    Manager().BeginOpenedReplay();
    for (int key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_End}) view->OnKeyUp(key, Qt::NoModifier);
    int dialogs = 0;
    // Counts dialogs and refuses them, so a Ctrl+G that got through would show as a count and not
    // block the test.
    SetModalDialogRunner([&](QDialog&) { return ++dialogs, int(QDialog::Rejected); });
    view->OnKeyUp(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(view->GetScrollPosition(), QPoint(1000, 1000));
    EXPECT_EQ(Operands().Tips()[0].rect, moved);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(ProjectView, CtrlGScrollsToTheOperationOfTheNumberTyped) {
    LargeScrollRange();
    Add(1, Cell(0, 0));
    Add(2, Cell(5, 4));
    Add(3, Cell(6, 4));
    // Operand 2's maker has no links: its icon sits at its destination's corner (960, 585).
    OZO_Oper* op = CreateOperation(26);
    ASSERT_NE(op, nullptr);
    // Operand 2 is made the destination of this operation, which is how the number typed leads to
    // an operation to scroll to.
    op->SetOperandIds(1, Cell(0, 0), 2, Cell(5, 4));
    op->MarkExecuted();
    Manager().AddToExecutedStore(op);
    QString shown;
    // Plays the user: reads what the dialog proposes, types 2 and accepts. Any other dialog is
    // refused, which leaves the shown text empty and fails the check below.
    SetModalDialogRunner([&](QDialog& dialog) {
        auto* ids = dynamic_cast<OZO_OpdIdDlg*>(&dialog);
        if (!ids) return int(QDialog::Rejected);
        shown = ids->Edit()->text();
        ids->Edit()->setText("2");
        ids->accept();
        return ids->result();
    });
    view->OnKeyUp(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(shown, "3");
    // The icon's corner (960, 585) less 200 on both axes, so the operation does not end up in the
    // very corner of the view.
    EXPECT_EQ(view->GetScrollPosition(), QPoint(760, 385));
}

TEST_F(ProjectView, EscDropsAnOperationWaitingForSources) {
    ProbeOperand* first = Add(1, Cell(0, 0));
    Add(2, Cell(0, 1));
    Operands().SetCurrentOperand(first);
    // The current operand serves as the first source, so it has to be set before arming; the
    // operation then waits for its second.
    ASSERT_TRUE(Manager().ArmOperation(11));
    ASSERT_TRUE(Manager().Picking().Armed());
    ASSERT_NE(COzoView::ClassCursor(), kArrow);
    view->OnKeyUp(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(Manager().Picking().Pending(), nullptr);
    EXPECT_FALSE(Manager().Picking().WaitingForSources());
    EXPECT_FALSE(Manager().Picking().Armed());
    EXPECT_EQ(COzoView::ClassCursor(), kArrow);
    EXPECT_EQ(frame.Count(ozo::UM_RUN_END), 1u);
    EXPECT_GE(frame.invalidated, 1);
    // Dropping the operation leaves no trace in the log, and the two operands it might have used
    // stay in the store.
    EXPECT_TRUE(document->LogManager().OperationLog().Lines().empty());
    EXPECT_EQ(Operands().Store().Count(), 2u);
}

TEST_F(ProjectView, EscWithAPendingStepNoLongerWaitingUndoesIt) {
    Operands().SetCurrentOperand(Add(1, Cell(0, 0)));
    // Armed, then its picking over (the last source picked): the step waits for its run step.
    ASSERT_TRUE(Manager().ArmOperation(11));
    // Ends the picking but keeps the pending operation, which is what sets this case apart from
    // the test above.
    Manager().ResetCursor();
    // Gives Esc a transaction to undo; the empty list below shows that it was taken back.
    Manager().PushTransaction();
    view->SetEditMode(OZO_ViewEditMode::InsertAfter);
    view->OnKeyUp(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(Manager().Editing().Transactions().empty());
    EXPECT_FALSE(Manager().Picking().Armed());
    EXPECT_EQ(view->EditMode(), OZO_ViewEditMode::None);
    EXPECT_EQ(frame.Count(ozo::UM_RUN_END), 1u);
}

TEST_F(ProjectView, EscWhileIdleClearsEditModeAndMarks) {
    ProbeOperand* operand = Add(1, Cell(0, 0));
    operand->Mark(true);
    view->SetEditMode(OZO_ViewEditMode::InsertProject);
    // The view and the manager hold separate edit modes. Esc has to clear both, or one would go on
    // treating clicks as part of an edit.
    Manager().BeginEdit(OZO_EditKind::InsertAfter);
    view->SetClassCursor(104);
    view->OnKeyUp(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(view->EditMode(), OZO_ViewEditMode::None);
    EXPECT_EQ(Manager().Editing().EditMode(), OZO_EditKind::None);
    EXPECT_FALSE(operand->Marked());
    EXPECT_EQ(COzoView::ClassCursor(), kArrow);
    // With nothing running, Esc must leave no interruption behind, because the next step started
    // would take it over. No run end is reported either.
    EXPECT_FALSE(Manager().Execution().Interrupted());
    EXPECT_EQ(frame.Count(ozo::UM_RUN_END), 0u);
}

TEST_F(ProjectView, EscDuringAReplayInterruptsIt) {
    Manager().BeginOpenedReplay();
    // During a replay Esc marks the run as interrupted and tells the frame that the run display
    // ends.
    view->OnKeyUp(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(Manager().Execution().Interrupted());
    EXPECT_EQ(frame.Count(ozo::UM_RUN_END), 1u);
    EXPECT_GE(frame.invalidated, 1);
}

TEST_F(ProjectView, DoubleClickOnAnOperandWithNothingArmedOpensItsFullSizeView) {
    ProbeOperand* operand = Add(1, Cell(1, 1));
    view->OnLButtonDblClk(Inside(Cell(1, 1)));
    EXPECT_EQ(operand->fullSizeViews, 1);
    EXPECT_EQ(Operands().CurrentOperand(), operand);
    // The clicked operand's cell is also kept as the place for a new operand, though the click
    // went to an existing one.
    EXPECT_EQ(view->NewOperandCell(), Cell(1, 1));
    // A viewer that fails to open is swallowed, and the wait cursor goes away.
    operand->fails = true;
    EXPECT_NO_THROW(view->OnLButtonDblClk(Inside(Cell(1, 1))));
    EXPECT_EQ(operand->fullSizeViews, 2);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ProjectView, DoubleClickTakesFurtherSourcesOfAnArmedOperation) {
    // The code is looked up in the catalogue, so the test does not depend on a particular
    // operation. Codes without an operation give null and are passed over.
    int threeSources = 0;
    for (int code = 1; code < kOperationCodes && !threeSources; ++code) {
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        if (op && op->descriptor.sourceCount == 3) threeSources = code;
    }
    ASSERT_NE(threeSources, 0);
    ProbeOperand* first = Add(1, Cell(0, 0));
    ProbeOperand* second = Add(2, Cell(0, 1));
    Add(3, Cell(0, 2));
    Operands().SetCurrentOperand(first);
    ASSERT_TRUE(Manager().ArmOperation(threeSources));
    view->SetEditMode(OZO_ViewEditMode::InsertProject);
    // 1: a further source is still awaited.
    view->OnLButtonDblClk(Inside(Cell(0, 1)));
    // While sources are awaited the click goes to the picking and must not open the operand's
    // viewer.
    EXPECT_EQ(second->fullSizeViews, 0);
    EXPECT_TRUE(Manager().Picking().WaitingForSources());
    EXPECT_EQ(view->EditMode(), OZO_ViewEditMode::InsertProject);
    EXPECT_TRUE(document->LogManager().OperationLog().Lines().empty());
    // -1: the last source logs the operation.
    view->OnLButtonDblClk(Inside(Cell(0, 2)));
    // The edit mode survives the pick of the second source and ends only with the last one,
    // together with the pending operation and its cursor.
    EXPECT_EQ(view->EditMode(), OZO_ViewEditMode::None);
    EXPECT_EQ(Count(document->LogManager().OperationLog().Lines(), "<Op>"), 1);
    EXPECT_EQ(Manager().Picking().Pending(), nullptr);
    EXPECT_EQ(COzoView::ClassCursor(), kArrow);
}

TEST_F(ProjectView, DoubleClickOnAnOperandBreakingTheOrderRuleSaysSo) {
    Add(1, Cell(0, 0));
    Manager().BeginEdit(OZO_EditKind::ReplaceInputs);
    // The target and the operand clicked below are both operand 1. An input has to come before the
    // operand it feeds, so this pick is refused, and the refusal ends the edit in the view and in
    // the manager.
    Manager().ChooseReplaceTarget(1);
    view->SetEditMode(OZO_ViewEditMode::InsertInputBefore);
    view->OnLButtonDblClk(Inside(Cell(0, 0)));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Cannot use operand: one of selected operands has an ID higher than destination ID for this operation!");
    EXPECT_EQ(view->EditMode(), OZO_ViewEditMode::None);
    EXPECT_EQ(Manager().Editing().EditMode(), OZO_EditKind::None);
}

TEST_F(ProjectView, DoubleClickOnEmptySpaceOffersTheOperandsMenu) {
    std::vector<std::string> texts;
    QPoint shownAt;
    SetMenuTracker([&](QMenu& menu, QPoint global) {
        for (QAction* a : menu.actions()) texts.push_back(a->text().toStdString());
        shownAt = global;
        // The value returned stands for the chosen menu entry; the view then sends it to itself as
        // a command.
        return 32784;
    });
    ozotest::DeliveredCounter commands;
    view->installEventFilter(&commands);
    // In an empty project the first cell takes the operand, wherever the click was.
    view->OnLButtonDblClk({330, 250});
    EXPECT_EQ(view->NewOperandCell(), (OZO_Rect{60, 45, 180, 135}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Image", "Scalar"}));
    // The click at (330, 250) lies in cell (1, 1), so the menu opens at that cell's corner even
    // though the operand will go to the first cell.
    EXPECT_EQ(shownAt, view->viewport()->mapToGlobal(QPoint(240, 180)));
    // The command is posted, not called directly, so it arrives only once events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands[ozo::WM_COMMAND], 1);

    // With operands the clicked cell is the place, the scroll position added.
    Add(1, Cell(0, 0));
    LargeScrollRange();
    view->ScrollTo({180, 135});
    // The tracker appends, so the first menu's texts have to go before the second menu is counted.
    texts.clear();
    view->OnLButtonDblClk({100, 100});
    // The click plus the scroll is (280, 235), which lies in cell (1, 1) from (240, 180) to (360,
    // 270).
    EXPECT_EQ(view->NewOperandCell(), Cell(1, 1));
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(shownAt, view->viewport()->mapToGlobal(QPoint(240 - 180, 180 - 135)));
    view->removeEventFilter(&commands);
}

TEST_F(ProjectView, RightClickIsRefusedWhileSomethingIsPendingOrRunning) {
    std::unique_ptr<ozotest::HeldStep> running;
    // Starts a step that stays in execution while the case is checked; 0 means it was started. The
    // pointer lives outside the lambda so that the step outlasts it.
    const auto run = [&] {
        running = std::make_unique<ozotest::HeldStep>(Manager());
        ASSERT_EQ(running->Started(), 0);
    };
    // Asked on the way, where no view command can come in between: while the manager creates a step's
    // destinations, and on the worker while an abort waits for it.
    std::optional<bool> allowedOnTheWay;
    // Stores the answer at the moment the held step calls it; reset before each case, so an empty
    // value means that nobody asked on the way.
    const auto ask = [&] { allowedOnTheWay = view->OperandMenuAllowed(); };
    struct Case {
        const char* name;
        std::function<void()> set;
        bool allowed;
    };
    const Case cases[] = {
        {"idle", [] {}, true},
        {"pending operation",
         [&] {
             // The operation needs a current operand as its first source, so one is added well
             // away from the origin.
             Operands().SetCurrentOperand(Add(50, Cell(9, 9)));
             ASSERT_TRUE(Manager().ArmOperation(11));
         },
         false},
        {"view edit mode", [&] { view->SetEditMode(OZO_ViewEditMode::PickReplaceTarget); }, false},
        {"manager edit mode", [&] { Manager().BeginEdit(OZO_EditKind::InsertAfter); }, false},
        {"creating destinations",
         [&] {
             running = std::make_unique<ozotest::HeldStep>(Manager(), ask);
             ASSERT_EQ(running->Started(), 0);
             ASSERT_TRUE(allowedOnTheWay.has_value());
         },
         false},
        {"executing", run, false},
        // Esc came before the step started: the step takes the interruption.
        {"executing, interrupted",
         [&] {
             // The interruption comes first on purpose: the step started afterwards takes it over,
             // and the menu is allowed although the step still executes.
             Manager().InterruptRun();
             run();
         },
         true},
        {"executing, aborting",
         [&] {
             running = std::make_unique<ozotest::HeldStep>(Manager(), nullptr, ask);
             ASSERT_EQ(running->Started(), 0);
             // The abort must meet a step that is already executing; without this wait it could
             // come too early and the worker would not ask.
             ASSERT_TRUE(running->WaitUntilExecuting());
             Manager().AbortOperation();
             ASSERT_TRUE(allowedOnTheWay.has_value());
         },
         true},
    };
    // Each case needs an idle manager, so the leftovers of the one before are cleared first. The
    // worker is closed before the pending operation is dropped, as a running step may still be
    // using it.
    for (const Case& c : cases) {
        view->SetEditMode(OZO_ViewEditMode::None);
        Manager().BeginEdit(OZO_EditKind::None);
        // Ends the running step, an abort asked for with it.
        Manager().CloseWorker();
        // An operation armed by the case before goes.
        Manager().DropPendingOperation();
        Manager().Disarm();
        allowedOnTheWay.reset();
        // A replay begun takes an interruption over.
        Manager().BeginReplay();
        Manager().StopReplay();
        c.set();
        // An answer recorded on the way counts; otherwise the view is asked now, with the case's
        // state still in force.
        EXPECT_EQ(allowedOnTheWay.value_or(view->OperandMenuAllowed()), c.allowed) << c.name;
    }
    // Ends the last held step before the locals that its callbacks refer to go out of scope.
    Manager().CloseWorker();
}

class DroppedFiles : public ProjectView {
protected:
    // Writes n small TIFF files, so the drops open real images. The check is an EXPECT because a
    // function that returns a value cannot use ASSERT.
    std::vector<std::string> Files(int n) {
        std::vector<std::string> names;
        const uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        for (int i = 0; i < n; ++i) {
            const std::string path = folder.filePath(QString("d%1.tif").arg(i)).toStdString();
            EXPECT_EQ(OZOio::WriteTiffImage(path, 4, 3, 2, 4, 3, pixels), 0);
            names.push_back(path);
        }
        return names;
    }
    // One "<Op>" line is logged for each file opened, so this is the number of files that got
    // through.
    int Blocks() { return Count(document->LogManager().OperationLog().Lines(), "<Op>"); }
    QTemporaryDir folder;
};

TEST_F(DroppedFiles, TwentyFilesOpenWithoutAQuestion) {
    view->OnDropFiles(Files(20));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Blocks(), 20);
    // Twenty is the largest number opened without asking. All the files share one transaction, so
    // a single undo takes back the whole drop.
    EXPECT_EQ(Manager().Editing().Transactions().size(), 1u);
}

TEST_F(DroppedFiles, TwentyOneFilesAskFirst) {
    const std::vector<std::string> names = Files(21);
    // No comes first: it must leave the log and the transactions empty, so that the 21 blocks
    // after Yes come from that drop alone.
    for (int button : {OZO_Answer::kIdNo, OZO_Answer::kIdYes}) {
        answer = button;
        boxes.clear();
        view->OnDropFiles(names);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Are you sure you want to open all21 files in this project");
        EXPECT_EQ(boxes[0].caption, "Large number of simultaneously open files");
        EXPECT_EQ(boxes[0].flags, OZO_Question::kYesNo | 0x20);
        EXPECT_EQ(Blocks(), button == OZO_Answer::kIdYes ? 21 : 0);
        EXPECT_EQ(Manager().Editing().Transactions().size(), button == OZO_Answer::kIdYes ? 1u : 0u);
    }
}

TEST_F(DroppedFiles, LocalFilesDroppedOnTheViewAreOpened) {
    const std::vector<std::string> names = Files(2);
    QMimeData data;
    // The web address sits between two local files: it has to be skipped without stopping the
    // files after it, so three URLs give two operations.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(names[0])), QUrl("https://example.org/x.tif"),
                  QUrl::fromLocalFile(QString::fromStdString(names[1]))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Drag and drop events reach a scroll area through its viewport, so they are sent there and
    // not to the view.
    QCoreApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    // The files are opened once the drop has ended.
    EXPECT_EQ(Blocks(), 0);
    // Delivers just the view's queued calls, which is where the opening waits until the drop event
    // is over.
    QCoreApplication::sendPostedEvents(view.get(), QEvent::MetaCall);
    EXPECT_EQ(Blocks(), 2);
    EXPECT_NE(document->LogManager().OperationLog().Lines().end(),
              std::find_if(document->LogManager().OperationLog().Lines().begin(),
                           document->LogManager().OperationLog().Lines().end(),
                           [&](const std::string& line) { return line.find("d1.tif") != std::string::npos; }));
}

class Printing : public ProjectView {
protected:
    void SetUp() override {
        ProjectView::SetUp();
        // A fatal failure here keeps the test body from running, so no test prints into a folder
        // that does not exist.
        ASSERT_TRUE(folder.isValid());
    }
    // Fills three cells of a 2 x 2 block and leaves (1, 1) empty, which the page counts below rely
    // on. The operation joins the two operands of the first row.
    void Populate() {
        Add(1, Cell(0, 0));
        Add(2, Cell(1, 0));
        Add(3, Cell(0, 1));
        OZO_Oper* op = CreateOperation(26);
        op->SetOperandIds(1, Cell(0, 0), 2, Cell(1, 0));
        op->MarkExecuted();
        Manager().AddToExecutedStore(op);
    }
    // Sends the printer's output to a PDF in the temporary folder and returns the path, so that a
    // test can count the pages written.
    QString Pdf(QPrinter& printer, const QString& name) {
        const QString path = folder.filePath(name);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(Printing, AProjectPrintsToAPdf) {
    Populate();
    QPrinter printer(QPrinter::HighResolution);
    const QString path = Pdf(printer, "a4.pdf");
    printer.setPageSize(QPageSize(QPageSize::A4));
    ASSERT_TRUE(view->PrintTo(printer));
    EXPECT_EQ(view->PrintedPages(), 1);
    EXPECT_EQ(PageObjects(path), 1);
    // The page list belongs to a running job and is gone once the job ends, while the page count
    // and extent can still be read.
    EXPECT_EQ(view->PrintPages(), nullptr);
    // The page holds whole cells only.
    EXPECT_EQ(view->PrintPageExtent().width() % 180, 0);
    EXPECT_EQ(view->PrintPageExtent().height() % 135, 0);
    // Needed beside the remainder checks, because an extent of 0 would pass those as well.
    EXPECT_GT(view->PrintPageExtent().width(), 0);
}

TEST_F(Printing, APageSmallerThanACellHoldsOneCell) {
    Populate();
    QPrinter printer(QPrinter::HighResolution);
    const QString path = Pdf(printer, "small.pdf");
    // 30 mm are about 113 units at 96 per inch, less than the 180 x 135 of one cell, so the page
    // is given one cell regardless.
    printer.setPageSize(QPageSize(QSizeF(30, 30), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    ASSERT_TRUE(view->PrintTo(printer));
    EXPECT_EQ(view->PrintPageExtent(), QSize(180, 135));
    // One page per cell that holds an operand.
    EXPECT_EQ(view->PrintedPages(), 3);
    EXPECT_EQ(PageObjects(path), 3);
}

// A page takes only the columns and rows whose cells fit on it whole with a save's box beside or
// under them: the box of the last column no longer hangs over the page's edge. Widths in logical
// units (96 per inch) of the printable area; one cell is taken whatever the page.
TEST_F(Printing, APageHoldsItsCellsWithTheirSaveBoxesWhole) {
    Populate();
    const QPoint origin = project_grid::kPrintOperandsOrigin;
    const int box = project_grid::kPrintIconSize;
    struct Case {
        int width, height;
        QSize extent;
    };
    const Case cases[] = {
        // Three columns fit only without the box: two are taken.
        {origin.x() + 3 * 180 + 10, origin.y() + 2 * 135 + 40, {2 * 180, 2 * 135}},
        {origin.x() + 3 * 180 + box, origin.y() + 2 * 135 + box, {3 * 180, 2 * 135}},
        {794, 1123, {(794 - origin.x() - box) / 180 * 180, (1123 - origin.y() - box) / 135 * 135}},
        {100, 100, {180, 135}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        QImage page(c.width, c.height, QImage::Format_RGB32);
        QPainter painter(&page);
        // At 96 dots per inch a pixel equals a logical unit, so the image's size is the printable
        // area the cases speak of.
        view->OnBeginPrinting(painter, 96, QSizeF(c.width, c.height));
        EXPECT_EQ(view->PrintPageExtent(), c.extent);
        // A page too small for one cell and a box takes a cell all the same, so the check that
        // everything fits applies to larger pages only.
        if (c.width > origin.x() + 180 + box) {
            EXPECT_LE(origin.x() + view->PrintPageExtent().width() + box, c.width);
            EXPECT_LE(origin.y() + view->PrintPageExtent().height() + box, c.height);
        }
        view->OnEndPrinting();
    }
}

TEST_F(Printing, AProjectWithoutOperandsPrintsItsHeader) {
    QPrinter printer(QPrinter::HighResolution);
    const QString path = Pdf(printer, "empty.pdf");
    ASSERT_TRUE(view->PrintTo(printer));
    // Without operands there are no cells to print, yet the job still has its one page for the
    // header.
    EXPECT_EQ(view->PrintedPages(), 1);
    EXPECT_EQ(PageObjects(path), 1);
}

TEST_F(Printing, PrintAndPreviewGoThroughTheirDialogs) {
    Populate();
    QString path;
    // Stands in for the user: it turns the dialog's own printer to a PDF before accepting, so the
    // job never reaches a real printer.
    SetModalDialogRunner([&](QDialog& dialog) {
        if (auto* print = dynamic_cast<QPrintDialog*>(&dialog)) {
            path = Pdf(*print->printer(), "dialog.pdf");
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    view->OnFilePrint();
    EXPECT_EQ(PageObjects(path), 1);
    // Kept to show that a cancelled job leaves the count of the last one untouched.
    const int printed = view->PrintedPages();

    // Cancelled: nothing printed, not even to the file the dialog's printer was given.
    QString cancelled;
    SetModalDialogRunner([&](QDialog& dialog) {
        if (auto* print = dynamic_cast<QPrintDialog*>(&dialog)) cancelled = Pdf(*print->printer(), "cancelled.pdf");
        return int(QDialog::Rejected);
    });
    view->OnFilePrint();
    ASSERT_FALSE(cancelled.isEmpty());
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_EQ(view->PrintedPages(), printed);

    int previewed = -1;
    SetModalDialogRunner([&](QDialog& dialog) {
        auto* preview = dynamic_cast<QPrintPreviewDialog*>(&dialog);
        if (!preview) return int(QDialog::Rejected);
        preview->show();
        // The preview lays out its pages while it handles events after being shown; counting them
        // earlier could find none.
        QCoreApplication::processEvents();
        const auto* pages = preview->findChild<QPrintPreviewWidget*>();
        previewed = pages ? pages->pageCount() : 0;
        preview->close();
        return int(QDialog::Rejected);
    });
    view->OnFilePrintPreview();
    // The start value -1 would mean that no preview dialog came up, and 0 that it held no preview
    // widget or no pages.
    EXPECT_GE(previewed, 1) << "the preview shows the job's pages";
    EXPECT_GE(view->PrintedPages(), 1);

    // Direct print (57608) shows no dialog and prints on the printer Print Setup keeps.
    int dialogs = 0;
    SetModalDialogRunner([&](QDialog&) { return ++dialogs, int(QDialog::Rejected); });
    // Direct print asks nothing, so the shared printer has to be pointed at a file beforehand.
    const QString direct = Pdf(SharedPrinter(), "direct.pdf");
    EXPECT_TRUE(view->OnCommand(57608));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(view->PrintedPages(), 1);
    EXPECT_EQ(PageObjects(direct), 1);
    // The shared printer outlives this test, so it must not keep a path into the temporary folder.
    SharedPrinter().setOutputFileName(QString());
}

TEST_F(ProjectView, TooltipsShowCommentsAtTheirScrolledPlace) {
    LargeScrollRange();
    Add(1, Cell(1, 1), "the comment");
    view->ScrollTo({180, 135});
    view->RebuildTips();
    // Cell (1, 1) lies at (60, 45) of the client area now.
    const QPoint inside(70, 55);
    // The event is sent directly instead of waiting for a hover. It carries the point in client
    // and in screen coordinates, as the view needs one to find the tip and the other to place it.
    QHelpEvent over(QEvent::ToolTip, inside, view->viewport()->mapToGlobal(inside));
    QCoreApplication::sendEvent(view->viewport(), &over);
    EXPECT_EQ(QToolTip::text(), "the comment");
    // The tooltip's text is global to the application and would otherwise still be there for a
    // later check.
    QToolTip::hideText();
}

// The operand's menu opens at the mouse and is the clicked operand's, scrolled or not; an operand's
// comment shows at the mouse too, however far the view was scrolled since the tips were made.
TEST_F(ProjectView, MenusAndTipsOpenAtTheMouseWhateverTheScroll) {
    LargeScrollRange();
    ProbeOperand* near = Add(1, Cell(0, 0), "near");
    ProbeOperand* far = Add(2, Cell(2, 4), "far");
    QPoint shownAt;
    int menus = 0;
    SetMenuTracker([&](QMenu&, QPoint global) {
        shownAt = global;
        ++menus;
        // 0 means that no entry was chosen, so the menu opens and closes without a command.
        return 0;
    });
    for (const QPoint scroll : {QPoint(0, 0), QPoint(0, 405), QPoint(180, 405), QPoint(360, 540)}) {
        view->ScrollTo(scroll);
        ASSERT_EQ(view->GetScrollPosition(), scroll);
        for (ProbeOperand* operand : {near, far}) {
            const QPoint click = Inside(operand->Frame());
            const bool visible = view->viewport()->rect().contains(click);
            // Not each scroll shows each operand: the near one is visible at (0, 0) only, the far
            // one at (180, 405) and (360, 540). At (0, 405) the far click would fall at x = 430,
            // outside the 400 wide view.
            if (!visible) continue;
            // The count shows that this click opened a menu; the recorded position alone could be
            // left from an earlier one.
            const int before = menus;
            view->OnRButtonUp(click);
            EXPECT_EQ(menus, before + 1) << operand->Comment();
            EXPECT_EQ(shownAt, view->viewport()->mapToGlobal(click)) << operand->Comment() << " at " << scroll.y();
            EXPECT_EQ(Operands().CurrentOperand(), operand);
            QHelpEvent over(QEvent::ToolTip, click, view->viewport()->mapToGlobal(click));
            QCoreApplication::sendEvent(view->viewport(), &over);
            EXPECT_EQ(QToolTip::text().toStdString(), operand->Comment()) << "at " << scroll.y();
            QToolTip::hideText();
        }
    }
    // A click on the empty space beside the far operand shows no operand's menu.
    view->ScrollTo({0, 405});
    const int before = menus;
    // The click falls at (70, 190) of the client area, in the far operand's row but two columns to
    // its left.
    view->OnRButtonUp(Inside(Cell(0, 4)));
    EXPECT_EQ(menus, before);
}

TEST_F(ProjectView, FocusClearsTheForcedMemoryCheck) {
    // The forced state would otherwise last; the view taking the focus is what ends it.
    document->MemManager().ForceSwapping();
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(view.get(), &focus);
    EXPECT_FALSE(document->MemManager().Forced());
}

TEST_F(ProjectView, TheClassCursorIsSharedByEveryProjectView) {
    COzoDoc other;
    ozotest::FakeFrame otherFrame;
    {
        COzoView second(other, otherFrame);
        // Set through one view, yet both viewports change, since the cursor belongs to the class
        // and not to a single view.
        view->SetClassCursor(104);
        EXPECT_EQ(COzoView::ClassCursor(), 104);
        EXPECT_EQ(view->viewport()->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(second.viewport()->cursor().shape(), Qt::BitmapCursor);
        view->SetClassCursor(kArrow);
        EXPECT_EQ(second.viewport()->cursor().shape(), Qt::ArrowCursor);
    }
    // The second view's destructor reports to its own frame, so its count is read after the inner
    // scope has ended.
    EXPECT_EQ(otherFrame.Count(ozo::UM_RUN_END), 1u);
}

TEST_F(ProjectView, TheDestructorEndsTheRunDisplay) {
    view->SetClassCursor(104);
    // Destroyed here and not in TearDown, so the frame and document can be checked afterwards; the
    // later reset of an empty pointer does nothing.
    view.reset();
    EXPECT_EQ(frame.Count(ozo::UM_RUN_END), 1u);
    EXPECT_EQ(frame.invalidated, 1);
    EXPECT_EQ(COzoView::ClassCursor(), kArrow);
    // The document and its manager outlive the view, so both must have let go of it, or they would
    // hold a pointer to a destroyed view.
    EXPECT_EQ(Manager().View(), nullptr);
    EXPECT_TRUE(document->Views().empty());
}

}  // namespace
