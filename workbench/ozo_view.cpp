#include "workbench/ozo_view.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QHelpEvent>
#include <QIcon>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "operands/memory_manager.h"
#include "platform/events/question_hook.h"
#include "platform/events/window_messages.h"
#include "platform/qt/question_dialogs.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/run_loop.h"
#include "workbench/edit_dialogs.h"
#include "workbench/escape_keys.h"
#include "workbench/file_list_dialog.h"
#include "workbench/operation_cursors.h"
#include "workbench/ozo_doc.h"
#include "workbench/project_grid.h"

namespace {

constexpr int kArrowCursor = OZO_RunView::kArrowCursor;

// The class cursor is one for all project views, as a window class's cursor is.
int classCursor = kArrowCursor;

std::vector<COzoView*>& LiveViews() {
    static std::vector<COzoView*> views;
    return views;
}

}  // namespace

COzoView::COzoView(COzoDoc& document, OZO_RunFrame& frame, QWidget* parent)
    : OZO_View(parent), document_(document), frame_(frame) {
    escapeKeys_ = std::make_unique<OZO_QtEscapeKeys>();
    runLoop_ = std::make_unique<OZO_RunLoop>(document.OpManager(), *this, document, frame, escapeKeys_.get());
    document.AddView(this, *this);
    LiveViews().push_back(this);
    // The view paints its whole background itself: nothing under it is painted first, and a scroll
    // moves what is shown and paints only the strip it uncovers.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(ViewCursor(classCursor));
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(40);
    connect(refreshTimer_, &QTimer::timeout, this, [this] { RefreshNow(); });
}

COzoView::~COzoView() {
    auto& views = LiveViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    OZO_OpMangr& manager = document_.OpManager();
    SetWaitCursor(true);
    manager.CloseWorker();
    SetWaitCursor(false);
    SetClassCursor(kArrowCursor);
    if (QObject* target = frame_.MessageTarget()) ozo::SendMessage(target, ozo::UM_RUN_END, 0, 0);
    frame_.InvalidateFrame();
    runLoop_.reset();
    // The managers outlive the view: another view of the project takes them over, or none.
    document_.RemoveView(this);
    if (manager.View() == this) manager.SetView(nullptr);
}

int COzoView::ClassCursor() { return classCursor; }

void COzoView::OnInitialUpdate() {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    OZO_OpdMangr& operands = document_.OpdManager();
    cellSize_ = project_grid::kCell;
    gridGap_ = project_grid::kGap;
    operands.SetLayout({cellSize_.width(), cellSize_.height(), gridGap_.width(), gridGap_.height()});
    clientSize_ = viewport()->size();
    totalSize_ = clientSize_;
    SetScrollSizes(totalSize_, {});
    operands.ClaimOwnerView(this);
    document_.OpManager().SetView(this);
    OnUpdate();
    if (!document_.LogManager().ProjectLines().empty()) {
        opening_ = true;
        document_.ReloadAndReplay();
    }
}

void COzoView::OnUpdate() {
    clientSize_ = viewport()->size();
    SetScrollSizes(totalSize_, clientSize_);
    viewport()->update();
}

bool COzoView::RefreshLater() const { return document_.OpManager().Execution().ReplayingOpened(); }

void COzoView::ScheduleRefresh() {
    if (!refreshTimer_->isActive()) refreshTimer_->start();
}

void COzoView::RefreshNow() {
    refreshTimer_->stop();
    if (sizesPending_) {
        sizesPending_ = false;
        ApplyGridSizes();
    }
    std::optional<std::vector<QRect>> changed;
    if (RefreshLater())
        changed = ChangedSinceRefresh();
    else
        refreshBasis_ = false;
    // The scroll first: it moves what is already shown, and the changes are painted where they are
    // then.
    if (scrollPending_) {
        const QPoint target = *scrollPending_;
        scrollPending_.reset();
        horizontalScrollBar()->setValue(target.x());
        verticalScrollBar()->setValue(target.y());
    }
    if (!changed) {
        viewport()->update();
        return;
    }
    // Hundreds of steps may come between two refreshes: only the few changes in sight are painted.
    const QRect shown(GetScrollPosition(), viewport()->size());
    QRegion region;
    for (const QRect& r : *changed)
        if (r.intersects(shown)) region += r & shown;
    if (!region.isEmpty()) viewport()->update(region.translated(-shown.topLeft()));
}

std::optional<std::vector<QRect>> COzoView::ChangedSinceRefresh() {
    SyncShownOperands();
    const OZO_OperStore& operations = document_.OpManager().Store();
    const bool whole = !refreshBasis_ || shownResets_ != refreshedResets_ || shown_.size() < refreshedOperands_ ||
                       operations.Count() < refreshedOperations_ || operations.Removals() != refreshedRemovals_ ||
                       !document_.Settings().Comment().isEmpty();
    // Until the run ends, the whole view was painted, or is now, as the project stands.
    const auto rebase = [&] {
        refreshBasis_ = true;
        refreshedOperands_ = shown_.size();
        refreshedResets_ = shownResets_;
        refreshedOperations_ = operations.Count();
        refreshedRemovals_ = operations.Removals();
        runningOperations_.clear();
    };
    // An operation has ended for the view once the GUI thread has taken its result over (a value is
    // set there), not when the worker is done.
    const OZO_Oper* current = document_.OpManager().Execution().Current();
    const auto running = [current](const OZO_Oper& op) { return !op.Executed() || &op == current; };
    if (whole) {
        rebase();
        // The newest operation may still run.
        if (const OZO_Oper* last = operations.Last(); last && running(*last)) runningOperations_.push_back(last);
        return std::nullopt;
    }
    std::vector<QRect> changed;
    for (size_t i = refreshedOperands_; i < shown_.size(); ++i) changed.push_back(shown_[i].frame);
    const auto ended = [&changed](const OZO_Oper& op) {
        changed.push_back(OZO_OperPainter::PaintedBounds(op));
        // Its results, and its sources, which an operation may change in place.
        for (const auto* frames : {&op.destinationFrames, &op.sourceFrames})
            for (const OZO_Rect& f : *frames) changed.push_back(QRect(f.left, f.top, f.Width(), f.Height()));
    };
    // The operations added since, newest last.
    auto it = operations.Operations().end();
    for (size_t n = operations.Count() - refreshedOperations_; n > 0; --n) --it;
    for (; it != operations.Operations().end(); ++it) runningOperations_.push_back(it->get());
    std::vector<const OZO_Oper*> still;
    for (const OZO_Oper* op : runningOperations_) {
        if (running(*op))
            still.push_back(op);
        else
            ended(*op);
    }
    runningOperations_.swap(still);
    refreshedOperands_ = shown_.size();
    refreshedOperations_ = operations.Count();
    return changed;
}

void COzoView::UpdateScrollSizes() {
    if (RefreshLater()) {
        sizesPending_ = true;
        ScheduleRefresh();
        return;
    }
    // Whatever waited is overtaken.
    sizesPending_ = false;
    ApplyGridSizes();
}

void COzoView::ApplyGridSizes() {
    QSize extent;
    if (RefreshLater()) {
        SyncShownOperands();
        extent = ShownExtent();
    } else {
        extent = project_grid::GridExtent(document_.OpdManager().Store().Frames());
    }
    totalSize_ = QSize(extent.width() + cellSize_.width(), extent.height() + cellSize_.height());
    if (!totalSize_.isNull()) SetScrollSizes(totalSize_, {});
}

void COzoView::SetScrollSizes(QSize total, QSize page) {
    totalSize_ = total;
    if (page.isValid() && !page.isEmpty()) clientSize_ = page;
    ApplyScrollRanges();
}

void COzoView::ApplyScrollRanges() {
    // A page is the client area, a line a tenth of it; the range ends where the extent's far edge
    // meets the client area's.
    const QSize client = viewport()->size();
    const QSize page(std::max(1, client.width()), std::max(1, client.height()));
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, totalSize_.width() - client.width()));
    v->setRange(0, std::max(0, totalSize_.height() - client.height()));
    h->setPageStep(page.width());
    v->setPageStep(page.height());
    h->setSingleStep(std::max(1, page.width() / 10));
    v->setSingleStep(std::max(1, page.height() / 10));
}

QPoint COzoView::GetScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void COzoView::ScrollTo(QPoint point) {
    if (RefreshLater()) {
        scrollPending_ = point;
        ScheduleRefresh();
        return;
    }
    // A scroll that waited is overtaken; sizes that waited come first, so the target is not clamped
    // to an old range.
    scrollPending_.reset();
    if (sizesPending_) RefreshNow();
    // The scroll bars clamp to their ranges.
    horizontalScrollBar()->setValue(point.x());
    verticalScrollBar()->setValue(point.y());
}

void COzoView::KeepInSight(const QRect& focus, QPoint) {
    // A project opened shows its top left (operand 1 with its number) once its replay is over.
    if (opening_) {
        if (!document_.OpManager().Execution().ReplayingOpened()) opening_ = false;
        ScrollTo({0, 0});
        return;
    }
    if (focus.isEmpty()) return;
    const QPoint at = scrollPending_ ? *scrollPending_ : GetScrollPosition();
    const QSize client = viewport()->size();
    // In sight already: left where the user put it, even with its margin cut.
    if (QRect(at, client).contains(focus)) return;
    // A margin of a row gap round it, so that its numbers and links show too.
    const QRect wanted = focus.adjusted(-gridGap_.width() / 2, -gridGap_.height() / 2, gridGap_.width() / 2,
                                        gridGap_.height() / 2);
    auto axis = [](int from, int low, int high, int page) {
        // Moved only as far as the wanted span needs; one wider than the page shows its start.
        if (high - low > page || low < from) return std::max(0, low);
        if (high > from + page) return high - page;
        return from;
    };
    const QPoint to(axis(at.x(), wanted.left(), wanted.right() + 1, client.width()),
                    axis(at.y(), wanted.top(), wanted.bottom() + 1, client.height()));
    if (to != at) ScrollTo(to);
}

QPoint COzoView::ToProject(QPoint viewportPoint) const { return viewportPoint + GetScrollPosition(); }

QPoint COzoView::MenuPointOf(QPoint projectPoint) const {
    return viewport()->mapTo(this, projectPoint - GetScrollPosition());
}

void COzoView::RebuildTips() {
    document_.OpdManager().ScrollTips(0, 0);
    document_.OpManager().RebuildOperationTips(QPoint());
}

QObject* COzoView::MessageTarget() { return runLoop_.get(); }

bool COzoView::RunGoing() const { return runLoop_ && runLoop_->RunGoing(); }

bool COzoView::ChooseFileList(std::vector<std::string>& paths) { return RunFileListDialog(this, paths); }

bool COzoView::ReviewInputReplacements(std::vector<InputFileInfo>& allFiles, std::vector<InputFileInfo>& newFiles,
                                       std::vector<InputValInfo>& allValues, std::vector<InputValInfo>& newValues) {
    OZO_DlgSlctRplc dialog(allFiles, newFiles, allValues, newValues, QIcon(), this);
    return RunModalDialog(dialog) == QDialog::Accepted;
}

void COzoView::SetViewCursor(int cursorId) { SetClassCursor(cursorId); }

void COzoView::SetClassCursor(int cursorId) {
    classCursor = cursorId;
    const QCursor cursor = ViewCursor(cursorId);
    for (COzoView* view : LiveViews()) view->viewport()->setCursor(cursor);
}

void COzoView::SetWaitCursor(bool on) {
    if (on) {
        ++waitCursorDepth_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (waitCursorDepth_ > 0) {
        --waitCursorDepth_;
        QApplication::restoreOverrideCursor();
    }
}

void COzoView::InvalidateView() {
    if (RefreshLater())
        ScheduleRefresh();
    else
        viewport()->update();
}

void COzoView::Repaint() { viewport()->repaint(); }

// The frame keeps the modal state: the view has none of its own.
void COzoView::BeginModalState() {}

void COzoView::EndModalState() {
    if (frame_.InModalState()) frame_.EndModalState();
}

intptr_t COzoView::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == ozo::WM_COMMAND) return OnCommand(int(wParam)) ? 1 : 0;
    return runLoop_->OnMessage(message, wParam, lParam);
}

void COzoView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    OnEraseBkgnd(painter, event->rect());
    const QPoint scroll = GetScrollPosition();
    painter.translate(-scroll);
    OnDraw(painter, event->rect().translated(scroll));
}

void COzoView::resizeEvent(QResizeEvent* event) {
    OZO_View::resizeEvent(event);
    ApplyScrollRanges();
}

void COzoView::scrollContentsBy(int dx, int dy) { viewport()->scroll(dx, dy); }

void COzoView::focusInEvent(QFocusEvent* event) {
    OZO_View::focusInEvent(event);
    document_.MemManager().ClearForce();
}

bool COzoView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = ToProject(help->pos());
        QString text = project_grid::TipTextAt(document_.OpdManager().Tips(), {}, at);
        // A save's box may have moved off the place its tip was made for.
        if (const OZO_Oper* save = text.isEmpty() ? operationPainter_.SaveAt(document_.OpManager().Store(), at) : nullptr) {
            std::vector<TipInfo> tips;
            OZO_OperStore::DescribeOperation(*save, tips);
            if (!tips.empty()) text = tips[0].text;
        }
        if (text.isEmpty()) text = project_grid::TipTextAt({}, document_.OpManager().OperationTips(), at);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport());
        }
        return true;
    }
    return OZO_View::viewportEvent(event);
}
