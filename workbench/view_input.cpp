// The project view's mouse, dropped files and keys.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>

#include "operand_views/context_menus.h"
#include "operand_views/operand_id_dialog.h"
#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "platform/events/window_messages.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_grid.h"

namespace {

constexpr int kArrowCursor = OZO_RunView::kArrowCursor;
constexpr int kIconQuestion = 0x20;      // MB_ICONQUESTION

// Menu 153: what an empty cell offers.
MenuNode EmptyCellPopup() {
    MenuNode popup;
    popup.text = "Operands";
    MenuNode image;
    image.id = 32778;
    image.text = "Image";
    MenuNode scalar;
    scalar.id = 32784;
    scalar.text = "Scalar";
    popup.items = {image, scalar};
    return popup;
}

// Returns the paths of the local files only. Null data or data without URLs gives an empty list,
// and other URLs are skipped: two local files and one web address give two names.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> names;
    if (!data || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
    return names;
}

}  // namespace

void COzoView::ClearMarks() {
    document_.OpdManager().ClearMarks();
}

// The run-end message goes out only if the frame has a target; the frame is redrawn in both cases.
void COzoView::EndPendingRunDisplay() {
    if (QObject* target = frame_.MessageTarget()) ozo::SendMessage(target, ozo::UM_RUN_END, 0, 0);
    frame_.InvalidateFrame();
}

// A double click on an operand either feeds a pending pick or opens the operand at full size. On
// an empty cell it offers the menu for creating one, unless a worker is running.
void COzoView::OnLButtonDblClk(QPoint point) {
    OZO_OpMangr& manager = document_.OpManager();
    OZO_OpdMangr& operands = document_.OpdManager();
    // The point is converted to project coordinates and snapped once, so the operand lookup, the
    // new operand's cell and the menu position all refer to the same cell.
    const QPoint cell = project_grid::SnapToCell(ToProject(point), cellSize_, gridGap_);
    newOperandCell_ = project_grid::CellAt(cell, cellSize_);
    OZO_Operand* operand = operands.Store().FindOperandAt(cell);
    operands.SetCurrentOperand(operand);
    if (operand) {
        // Each outcome returns, so the menu below is reached only from an empty cell. Results -2
        // and -1 both end the edit mode, but only -2 tells the user why; 0 opens the operand, and
        // other values need nothing more here.
        switch (manager.PickOperand()) {
            case -2: {
                EndEditMode();
                OZO_Question box;
                box.text = "Cannot use operand: one of selected operands has an ID higher than destination ID for this "
                           "operation!";
                box.owner = this;
                Ask(box);
                return;
            }
            case -1:
                EndEditMode();
                return;
            case 0:
                SetWaitCursor(true);
                try {
                    operand->ShowFullSize();
                } catch (...) {
                    // A viewer that cannot open leaves the project as it was.
                }
                // Reached after a failure too, because the handler above swallows every exception;
                // otherwise the wait cursor would stay on.
                SetWaitCursor(false);
                return;
            default:
                return;
        }
    }
    if (manager.IsWorkerRunning()) return;
    // In a project without operands the new one goes to the first cell, wherever the click fell.
    // The menu still opens at the clicked cell.
    if (operands.Store().Count() == 0) newOperandCell_ = project_grid::FirstCell(cellSize_, gridGap_);
    // The menu posts its command to the view, which runs it after the menu has closed.
    TrackPopupForView(EmptyCellPopup(), this, MenuPointOf(cell));
}

// The menu is refused while a pick is armed, while the view or the manager is in an edit mode,
// while destinations are being created and while an operation runs.
bool COzoView::OperandMenuAllowed() const {
    const OZO_OpMangr& manager = document_.OpManager();
    if (manager.Picking().Armed() || editMode_ != OZO_ViewEditMode::None ||
        manager.Editing().EditMode() != OZO_EditKind::None)
        return false;
    if (manager.Execution().CreatingDestinations()) return false;
    return !manager.Execution().Running();
}

void COzoView::OnRButtonUp(QPoint point) {
    if (OperandMenuAllowed()) document_.ShowOperandMenu(ToProject(point));
}

void COzoView::OnLButtonUp(QPoint point) {
    // Clicks go to the edit-mode machine only when a view mode is active and no pick is armed; an
    // armed pick is served by the double click instead.
    if (document_.OpManager().Picking().Armed() || editMode_ == OZO_ViewEditMode::None) return;
    const QPoint cell = project_grid::SnapToCell(ToProject(point), cellSize_, gridGap_);
    EditModes().OnClick(cell, cellSize_);
}

void COzoView::OnDropFiles(const std::vector<std::string>& names) {
    if (names.empty()) return;
    // The limit itself is still quiet: exactly kMaxQuietDrop files are taken without a question,
    // and one more asks.
    if (int(names.size()) > project_grid::kMaxQuietDrop) {
        OZO_Question box;
        box.text = project_grid::LargeDropText(names.size());
        box.caption = project_grid::LargeDropCaption();
        box.flags = OZO_Question::kYesNo | kIconQuestion;
        box.owner = this;
        // Any answer other than Yes, including closing the box if that reports another button,
        // abandons the whole drop.
        if (Ask(box).button != OZO_Answer::kIdYes) return;
    }
    OZO_OpMangr& manager = document_.OpManager();
    // A worker still running drops the names; a finished one is released first.
    if (manager.RefuseWhileWorking()) return;
    // The place is looked up after the question and the worker check, so it reflects the operands
    // present when the files are appended.
    const OZO_Rect place = document_.OpdManager().Store().PlaceNext();
    manager.AppendDroppedFiles(place, names);
}

// Handles Escape first, then passes the key on to scrolling. One Escape can go through both blocks
// below: the first cancels an armed pick, the second leaves the edit modes.
void COzoView::OnKeyUp(int key, Qt::KeyboardModifiers modifiers) {
    OZO_OpMangr& manager = document_.OpManager();
    if (key == Qt::Key_Escape) {
        if (manager.Picking().Armed()) {
            manager.CancelPicking();
            EndEditMode();
            ClearMarks();
            InvalidateView();
            SetClassCursor(kArrowCursor);
            EndPendingRunDisplay();
        }
        const OZO_Oper* running = manager.Execution().Current();
        // Skipped while an operation is current and nobody has asked it to stop, so Escape here
        // does not disturb a live run.
        if (!running || manager.Execution().Interrupted() || manager.Execution().AbortRequested()) {
            EndEditMode();
            manager.CancelEditMode();
            ClearMarks();
            InvalidateView();
            SetClassCursor(kArrowCursor);
            // During the replay of an opened project, Escape also interrupts the run and clears
            // its display.
            if (manager.Execution().ReplayingOpened()) {
                manager.InterruptRun();
                EndPendingRunDisplay();
            }
        }
    }
    // Keys neither scroll nor rebuild the tips while an opened project is being replayed.
    if (manager.Execution().ReplayingOpened()) return;
    const project_grid::KeyScroll scroll =
        project_grid::KeyScrollFor(key, modifiers, GetScrollPosition(), cellSize_, manager.ScrollTarget());
    if (scroll.kind == project_grid::KeyScroll::Target) {
        ScrollTo(scroll.target);
    } else if (scroll.kind == project_grid::KeyScroll::OperandDialog) {
        OZO_OpdIdDlg dialog(int(document_.OpdManager().Store().Count()), this);
        RunModalDialog(dialog);
        ScrollTo(manager.GetOperandPosition(dialog.id));
    }
    RebuildTips();
}

void COzoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDblClk(event->position().toPoint());
    else OZO_View::mouseDoubleClickEvent(event);
}

void COzoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) OnRButtonUp(event->position().toPoint());
    else if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
    OZO_View::mouseReleaseEvent(event);
}

// Navigation keys are accepted without action because scrolling happens on release, in OnKeyUp.
// Accepting them here keeps the base class from handling the press as well.
void COzoView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            event->accept();
            return;
        default:
            OZO_View::keyPressEvent(event);
    }
}

void COzoView::keyReleaseEvent(QKeyEvent* event) {
    // A held key produces auto-repeat releases; skipping them means OnKeyUp runs once, when the
    // key is really let go.
    if (!event->isAutoRepeat()) OnKeyUp(event->key(), event->modifiers());
    OZO_View::keyReleaseEvent(event);
}

// One local file is enough to accept the drag; the drop later uses the same filter and leaves the
// other items out.
void COzoView::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
    else OZO_View::dragEnterEvent(event);
}

void COzoView::dropEvent(QDropEvent* event) {
    const std::vector<std::string> names = LocalFiles(event->mimeData());
    if (names.empty()) return OZO_View::dropEvent(event);
    event->acceptProposedAction();
    // The question about many files must not hold the drag source: the drop ends first.
    QPointer<COzoView> self(this);
    QMetaObject::invokeMethod(
        this, [self, names] {
            if (self) self->OnDropFiles(names);
        },
        Qt::QueuedConnection);
}
