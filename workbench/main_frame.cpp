/*
 * Runs the application's main window: an MDI area of project windows with a toolbar, a status bar
 * and one of two menu bars, chosen by whether a project is open. Menus, toolbar buttons, shortcut
 * keys and posted messages all lead to OnCommand, which offers an id to the active view, then to
 * its document, then to the frame and last to the application. What is offered comes from
 * IsCommandEnabled, which a 200 ms timer applies to the visible actions. The run loop reports
 * through OnMessage, which drives the status text, progress and busy timer. Most methods look up
 * the active project window afresh, so closed windows drop out by losing their document.
 */
#include "workbench/main_frame.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "engine/core/status_messages.h"
#include "workbench/child_frame.h"
#include "workbench/frame_menus.h"
#include "workbench/kernel_designer.h"
#include "platform/qt/question_dialogs.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_template.h"
#include "workbench/status_bar.h"

using namespace frame_ids;

namespace {

// The button's picture at 16 x 15 and at twice that, drawn in the style of the diagram's icons;
// null for an id without one.
QIcon ButtonIcon(int id) {
    // An id that gets a toolbar button needs a case here, because OnCreate gives up with -1 on a
    // null icon. The name selects both pictures: kFileNew loads new-16x15.png and new-32x30.png.
    const char* name = nullptr;
    switch (id) {
        case kFileNew: name = "new"; break;
        case kFileOpen: name = "open"; break;
        case kFileSave: name = "save"; break;
        case kFilePrint: name = "print"; break;
        case kAppAbout: name = "about"; break;
        case kRewindProject: name = "rewind"; break;
        case kRunProject: name = "run"; break;
        case kRunProjectOneFile: name = "run-one-file"; break;
        default: return {};
    }
    QIcon icon;
    icon.addFile(QStringLiteral(":/toolbar/%1-16x15.png").arg(QLatin1String(name)), QSize(16, 15));
    icon.addFile(QStringLiteral(":/toolbar/%1-32x30.png").arg(QLatin1String(name)), QSize(32, 30));
    return icon;
}

// Commands of the frame and the application, offered whatever window is active.
bool AlwaysOffered(int id) {
    // IsCommandEnabled comes here only when the active view has no rule of its own for the id, and
    // it narrows kLogExecutionTimes further. The recent files are a half-open range of
    // kRecentCount ids.
    switch (id) {
        case kFileNew: case kFileOpen: case kFilePrintSetup: case kAppExit: case kAppAbout: case kHelpTopics:
        case kViewToolbar: case kViewStatusBar: case kLogExecutionTimes: case kKernelDesigner:
            return true;
        default:
            return id >= kRecentFirst && id < kRecentFirst + kRecentCount;
    }
}

}  // namespace

// Both menu trees are built in the initialiser list because OnCreate ends up in RebuildMenuBar,
// which reads them.
CMainFrame::CMainFrame(const QString& settingsFile, QWidget* parent)
    : ozo::MessageTarget<QMainWindow>(parent),
      statusText_(QString::fromLatin1(kIdlePrompt)),
      menu128_(FrameMenuBar(kMenuNoProject)),
      menu129_(FrameMenuBar(kMenuProject)),
      recentFiles_(settingsFile) {
    setWindowTitle("ozo");
    resize(1024, 768);
    setAcceptDrops(true);
    OnCreate();
}

// OnCreate can return before the status bar and the timer exist, hence the null checks. The order
// matters: signals and the event filter are cut off first, then the windows are deleted while the
// frame's members still live. Left to Qt's parent cleanup, they would go only after those members
// were destroyed.
CMainFrame::~CMainFrame() {
    if (statusBar_) statusBar_->KillBusyTimer(busyTimerId_);
    // Nothing of the half-destroyed frame may answer the MDI area's last signals.
    if (mdiArea_) {
        disconnect(mdiArea_, nullptr, this, nullptr);
        mdiArea_->removeEventFilter(this);
    }
    if (statusBar_) disconnect(statusBar_, nullptr, this, nullptr);
    if (updateTimer_) updateTimer_->stop();
    // The views report their end to this frame, so they go while it is whole.
    if (mdiArea_) {
        // Children returns its own list, so deleting windows does not disturb the loop.
        for (CChildFrame* child : Children()) delete child;
    }
}

// Returns 0, or -1 when the toolbar cannot be made. The toolbar and status bar must exist before
// RebuildMenuBar, since refreshing the menu's check marks asks both whether they are visible.
int CMainFrame::OnCreate() {
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);
    mdiArea_->installEventFilter(this);
    // Qt also sends this signal with a null window when none is active any more, so the argument
    // is ignored and OnChildActivated looks up the state itself.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { OnChildActivated(); });

    toolBar_ = addToolBar("Standard");
    if (!toolBar_) return -1;
    toolBar_->setObjectName("toolbar128");
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolbarButton& button : FrameToolbar()) {
        // Id 0 in the toolbar table stands for a separator.
        if (button.id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        // A picture missing from the program's resources is a toolbar that failed to load.
        const QIcon icon = ButtonIcon(button.id);
        if (icon.isNull()) return -1;
        QAction* action = toolBar_->addAction(icon, QString::fromStdString(button.tip));
        action->setData(button.id);
        action->setToolTip(QString::fromStdString(button.tip));
        // UpdateAction overwrites the tool tip with the reason while a button is greyed; this copy
        // is what it puts back afterwards.
        action->setProperty("ownTip", action->toolTip());
        action->setStatusTip(QString::fromStdString(CommandPrompt(button.id)));
        const int id = button.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        toolbarActions_[id] = action;
    }

    statusBar_ = new OZO_PrgStatBar(this);
    setStatusBar(statusBar_);
    connect(statusBar_, &OZO_PrgStatBar::Resized, this, &CMainFrame::OnSize);

    // The accelerators, apart from the menus that show their keys.
    for (const Accelerator& accelerator : FrameAccelerators()) {
        // These actions carry no id in their data and are not in toolbarActions_, so
        // UpdateCommandStates never greys them. The key therefore always arrives, and the check is
        // made at the moment it is pressed.
        auto* action = new QAction(this);
        action->setShortcut(accelerator.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = accelerator.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (IsCommandEnabled(id)) {
                OnCommand(id);
                return;
            }
            // A refused key says why, where the reason is not plain to see.
            const QString reason = DisabledReason(id);
            if (!reason.isEmpty() && statusBar_) statusBar_->ShowPrompt(reason);
        });
        addAction(action);
    }

    RebuildMenuBar();
    updateTimer_ = new QTimer(this);
    // Five refreshes a second keep the buttons in step with state that changes without telling the
    // frame.
    updateTimer_->setInterval(200);
    connect(updateTimer_, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    updateTimer_->start();
    ozo::PostMessage(this, kSetMessageString, uint64_t(kIdleMessageId), 0);
    return 0;
}

void CMainFrame::ReportDisplayFailure(int code) {
    // The prompt part keeps the message until the next prompt; a message box would stop a batch.
    if (statusBar_) statusBar_->ShowPrompt(QString::fromStdString(OZOengine::OZO_EReport::GetMessageText(code)));
}

// Reached from the status bar's Resized signal and from the frame's own resizeEvent; it writes the
// current text again and changes no state.
void CMainFrame::OnSize() {
    if (statusBar_) statusBar_->SetStatusText(statusText_);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    OnSize();
}

// ---- the run loop's messages ----

intptr_t CMainFrame::OnRunProgress(uint64_t progress) {
    statusText_ = QString::fromLatin1(kBusyText);
    statusBar_->SetStatusText(statusText_);
    // The limit is applied while the value is still 64 bits wide. Cast first, 4294967296 would
    // become 0 instead of 100.
    statusBar_->SetProgress(int(std::min<uint64_t>(progress, 100)));
    return 0;
}

// A second start during a busy spell only renews the text. Starting another timer would overwrite
// busyTimerId_, and the first timer could no longer be stopped.
intptr_t CMainFrame::OnBusyStart() {
    if (!statusBar_->State().busy) {
        statusBar_->State().busy = true;
        busyTimerId_ = statusBar_->StartBusyTimer();
    }
    statusText_ = QString::fromLatin1(kBusyText);
    statusBar_->SetStatusText(statusText_);
    return 0;
}

// Ends the busy timer but leaves the busy text and the progress standing, as one operation may end
// before the run does; OnRunEnd resets those.
intptr_t CMainFrame::OnBusyStop() {
    statusBar_->State().busy = false;
    statusBar_->KillBusyTimer(busyTimerId_);
    busyTimerId_ = 0;
    return 0;
}

// Also ends the busy state, so it works whether or not OnBusyStop came first. The idle text is
// stored in statusText_ as well as shown, or the next OnSize would bring the busy text back.
intptr_t CMainFrame::OnRunEnd() {
    statusBar_->KillBusyTimer(busyTimerId_);
    busyTimerId_ = 0;
    statusBar_->State().busy = false;
    statusBar_->SetStatusText(statusText_);
    statusBar_->SetProgress(0);
    statusText_ = QString::fromLatin1(kIdlePrompt);
    statusBar_->SetStatusText(statusText_);
    return 0;
}

// The meaning of wParam depends on the message: the progress, a message id or a command id. Only
// WM_COMMAND reports back, with 1 for a command that was handled.
intptr_t CMainFrame::OnMessage(uint32_t message, uint64_t wParam, int64_t) {
    switch (message) {
        case ozo::UM_RUN_STEP: return OnRunProgress(wParam);
        case ozo::UM_BUSY_START: return OnBusyStart();
        case ozo::UM_OPERATION_DONE: return OnBusyStop();
        case ozo::UM_RUN_END: return OnRunEnd();
        case kSetMessageString:
            if (wParam == uint64_t(kIdleMessageId)) statusBar_->ShowPrompt(QString::fromLatin1(kReadyText));
            return 0;
        case ozo::WM_COMMAND: return OnCommand(int(wParam)) ? 1 : 0;
        default: return 0;
    }
}

// ---- commands ----

bool CMainFrame::OnCommand(int id) {
    // The first receiver that returns true ends the search, so a view or document can take over an
    // id that the frame handles too. No enabled check is made here; callers rely on greyed actions
    // not firing or ask IsCommandEnabled themselves.
    COzoView* view = ActiveView();
    if (view && view->OnCommand(id)) return true;
    if (view && view->GetDocument().OnCommand(id)) return true;
    // What the class library does for the active project.
    if (view) {
        switch (id) {
            case kFileClose:
                // The window may refuse to close, but the command still counts as handled and goes
                // no further.
                if (CChildFrame* child = ActiveChild()) child->close();
                return true;
            case kFileSaveAs: view->GetDocument().OnFileSaveAs(); return true;
            case kFilePrint: case kFilePrintDirect: view->OnFilePrint(); return true;
            case kFilePrintPreview: view->OnFilePrintPreview(); return true;
            case kWindowNew: OpenNewWindow(*this, view->GetDocument()); return true;
            default: break;
        }
    }
    // The id is an offset into Children, the same order that UpdateWindowList numbers:
    // kWindowFirstChild + 2 activates the entry shown as 3. An index past the end, from a window
    // closed meanwhile, is reported as not handled.
    if (id >= kWindowFirstChild && id < kWindowFirstChild + kWindowListLength) {
        const std::vector<CChildFrame*> children = Children();
        const size_t index = size_t(id - kWindowFirstChild);
        if (index >= children.size()) return false;
        if (children[index]->isMinimized()) children[index]->showNormal();
        mdiArea_->setActiveSubWindow(children[index]);
        return true;
    }
    switch (id) {
        case kKernelDesigner: OnKernelDesigner(); return true;
        case kLogExecutionTimes: OnLogExecutionTimes(); return true;
        case kViewToolbar: toolBar_->setVisible(!toolBar_->isVisible()); return true;
        case kViewStatusBar: statusBar_->setVisible(!statusBar_->isVisible()); return true;
        case kWindowCascade: CascadeChildren(); return true;
        case kWindowTile: mdiArea_->tileSubWindows(); return true;
        case kWindowArrange: return true;  // Qt's MDI area keeps minimised windows in place
        default: break;
    }
    return OnAppCommand(*this, id);
}

// Empty when there is no view to ask or a modal state is on; callers take an empty text as no
// reason to show.
QString CMainFrame::DisabledReason(int id) const {
    COzoView* view = ActiveView();
    return view && !modalState_ ? QString::fromStdString(view->DisabledReason(id)) : QString();
}

// The checks run from strongest to weakest: a modal state refuses everything, then a rule of the
// active view decides, then the frame's own list. An id known to none of them is enabled exactly
// when a project view is active.
bool CMainFrame::IsCommandEnabled(int id) const {
    if (modalState_) return false;
    COzoView* view = ActiveView();
    if (view) {
        if (const std::optional<bool> rule = view->CommandEnabled(id)) return *rule;
    }
    if (AlwaysOffered(id)) {
        // Execution time logging can be switched only while no project is open.
        if (id == kLogExecutionTimes) return currentMenu_ == kMenuNoProject;
        return true;
    }
    return view != nullptr;
}

// Flips the item in the menu data and copies the result to logExecutionTimes_, from which
// UpdateAction sets the visible check mark. The item is looked for only directly in the third
// popup, so moving it elsewhere in the menu data would make the command do nothing.
void CMainFrame::OnLogExecutionTimes() {
    MenuNode& bar = MenuData(currentMenu_);
    if (bar.items.size() < 3) return;
    MenuNode& tools = bar.items[2];
    for (MenuNode& item : tools.items) {
        if (item.id != kLogExecutionTimes || item.separator || item.IsPopup()) continue;
        item.checked = !item.checked;
        logExecutionTimes_ = item.checked;
        UpdateCommandStates();
        return;
    }
}

void CMainFrame::OnKernelDesigner() {
    OZO_DlgKerDsgn designer(this);
    // Window-modal: the designer's pixel editor, a window of its own, stays usable.
    designer.setWindowModality(Qt::WindowModal);
    RunModalDialog(designer);
}

void CMainFrame::OnDropFiles(const std::vector<QString>& names) {
    for (const QString& name : names) OpenDocumentFile(*this, name);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL is welcome at this point; dropEvent then keeps the local files only, so a dropped
    // web link opens nothing.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    std::vector<QString> names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) names.push_back(url.toLocalFile());
    }
    event->acceptProposedAction();
    OnDropFiles(names);
}

// ---- project windows ----

CChildFrame* CMainFrame::ActiveChild() const {
    // Tries the active window, then the current one, then the others from the latest activated
    // backwards. Qt reports no active subwindow while the frame itself is inactive, and the
    // current one covers that case.
    if (!mdiArea_) return nullptr;
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    if (!active) active = mdiArea_->currentSubWindow();
    auto* child = qobject_cast<CChildFrame*>(active);
    if (child && child->Document()) return child;
    // A closed window waits for its deletion: the one active before it counts.
    const auto order = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    // The history lists the latest activated window last, so it is walked from the end.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto* other = qobject_cast<CChildFrame*>(*it);
        if (other && other->Document()) return other;
    }
    return nullptr;
}

COzoView* CMainFrame::ActiveView() const {
    CChildFrame* child = ActiveChild();
    return child ? child->GetView() : nullptr;
}

// Windows in creation order, without those that have lost their document. The window list, its
// command ids, the caption numbers and the cascade places build on this order.
std::vector<CChildFrame*> CMainFrame::Children() const {
    std::vector<CChildFrame*> children;
    if (!mdiArea_) return children;
    for (QMdiSubWindow* window : mdiArea_->subWindowList()) {
        auto* child = qobject_cast<CChildFrame*>(window);
        if (child && child->Document()) children.push_back(child);
    }
    return children;
}

QRect CascadePlace(QSize area, int index, int step) {
    // Three quarters of the area, at least 400 x 300, but never larger than the area nor smaller
    // than one pixel. An area of 1000 x 700 gives 750 x 525; one of 300 x 200 is filled
    // completely.
    const QSize size = QSize(std::max(400, area.width() * 3 / 4), std::max(300, area.height() * 3 / 4))
                           .boundedTo(area)
                           .expandedTo(QSize(1, 1));
    // Keeps the division below from meeting a zero step.
    step = std::max(step, 1);
    const int room = std::max(std::min(area.width() - size.width(), area.height() - size.height()), 0);
    // Counts the steps that fit before a window would leave the area, then starts again at the
    // corner. With 1000 x 700 and a step of 20, room is min(250, 175) = 175, which makes 9 places:
    // index 8 lands at 160 and index 9 at 0 again.
    const int places = room / step + 1;
    const int offset = (std::max(index, 0) % places) * step;
    return QRect(QPoint(offset, offset), size);
}

// Like CascadePlace, but the window keeps its size unless the area is smaller. The number of
// places then depends on the window: 900 x 650 in 1000 x 700 leaves a room of 50, so a step of 20
// gives 3 places and index 4 lands at offset 20.
QRect CascadeKeepingSize(QSize area, QSize size, int index, int step) {
    const QSize kept = size.boundedTo(area).expandedTo(QSize(1, 1));
    step = std::max(step, 1);
    const int room = std::max(std::min(area.width() - kept.width(), area.height() - kept.height()), 0);
    const int offset = (std::max(index, 0) % (room / step + 1)) * step;
    return QRect(QPoint(offset, offset), kept);
}

void CMainFrame::CascadeChildren() {
    if (!mdiArea_) return;
    const QSize area = mdiArea_->viewport()->size();
    QMdiSubWindow* active = mdiArea_->activeSubWindow();
    int index = 0;
    // The window at the back first; the active one comes last, on top.
    for (QMdiSubWindow* window : mdiArea_->subWindowList(QMdiArea::StackingOrder)) {
        if (!qobject_cast<CChildFrame*>(window) || window->isHidden() || window->isMinimized()) continue;
        if (window == active) continue;
        // Restored before its size is read, or the maximised size would be kept as the window's
        // own.
        if (window->isMaximized()) window->showNormal();
        const int step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        // The index grows only for windows really placed, so hidden and minimised ones leave no
        // gap.
        window->setGeometry(CascadeKeepingSize(area, window->size(), index++, step > 0 ? step : 20));
        window->raise();
    }
    // With no active window the cast gives null and this step is skipped. Otherwise the index has
    // passed the other windows, which puts the active one at the next place.
    if (auto* child = qobject_cast<CChildFrame*>(active); child && !child->isMinimized()) {
        if (child->isMaximized()) child->showNormal();
        const int step = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, child);
        child->setGeometry(CascadeKeepingSize(area, child->size(), index, step > 0 ? step : 20));
        child->raise();
    }
}

// Expects the child to be in the MDI area with its document set, so that Children counts it and
// the last index is its own. If it is not counted yet, an index of -1 is treated as 0 by
// CascadePlace.
void CMainFrame::PlaceNewChild(CChildFrame& child) {
    const int index = int(Children().size()) - 1;
    QSize area;
    if (mdiArea_->isVisible()) {
        area = mdiArea_->viewport()->size();
    } else {
        // The hidden frame's layout still gives the area its size; the viewport gets it at the show.
        if (layout()) layout()->activate();
        area = mdiArea_->contentsRect().size();
        // The place computed now is provisional; eventFilter repeats it with the same index once
        // the area is shown and its viewport has its real size.
        unshownPlacements_.emplace_back(&child, index);
    }
    // One title bar per window, as the area's own cascade steps.
    const int step = child.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &child);
    child.setGeometry(CascadePlace(area, index, step > 0 ? step : 20));
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mdiArea_ && event->type() == QEvent::Show && !unshownPlacements_.empty()) {
        const QSize area = mdiArea_->viewport()->size();
        for (const auto& [window, index] : unshownPlacements_) {
            if (!window) continue;
            const int step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
            window->setGeometry(CascadePlace(area, index, step > 0 ? step : 20));
        }
        // Forgotten after the first show, so hiding and showing the area later does not move
        // windows the user has arranged.
        unshownPlacements_.clear();
    }
    // The event is only watched, not consumed: the area still gets its Show.
    return ozo::MessageTarget<QMainWindow>::eventFilter(watched, event);
}

// Stops at the first window that refuses; those closed before it stay closed.
bool CMainFrame::CloseAllChildren() {
    for (CChildFrame* child : Children()) {
        if (!child->close()) return false;
    }
    return true;
}

// One refusing project window keeps the whole frame open.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!CloseAllChildren()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::OnChildActivated() {
    const int wanted = ActiveChild() ? kMenuProject : kMenuNoProject;
    // The bar is rebuilt only when the kind of menu changes. This must come before
    // UpdateWindowList, which fills the Window popup of the new bar.
    if (wanted != currentMenu_) {
        currentMenu_ = wanted;
        RebuildMenuBar();
    }
    COzoView* view = ActiveView();
    const QString title = view ? view->GetDocument().GetTitle() : QString();
    setWindowTitle(title.isEmpty() ? QString("ozo") : QString("ozo - ") + title);
    UpdateWindowList();
    UpdateCommandStates();
}

// Numbers the windows of one document when it has several: two windows on "plan" become "plan:1"
// and "plan:2", and a single one left goes back to "plan". The closing OnChildActivated carries
// the new captions into the frame title and the window list.
void CMainFrame::UpdateTitles(COzoDoc& document) {
    std::vector<CChildFrame*> windows;
    for (CChildFrame* child : Children()) {
        if (&child->GetDocument() == &document) windows.push_back(child);
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        QString caption = document.GetTitle();
        if (windows.size() > 1) caption += QString(":%1").arg(i + 1);
        windows[i]->setWindowTitle(caption);
    }
    OnChildActivated();
}

// ---- menus ----

MenuNode& CMainFrame::MenuData(int id) { return id == kMenuProject ? menu129_ : menu128_; }

const MenuNode& CMainFrame::CurrentMenu() const { return currentMenu_ == kMenuProject ? menu129_ : menu128_; }

// Calls itself for nested popups, so each submenu also gets its own refresh on opening.
void CMainFrame::AddMenuItems(QMenu* menu, const MenuNode& popup) {
    for (const MenuNode& item : popup.items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
            AddMenuItems(sub, item);
        } else if (item.id == kRecentFirst) {
            // The kRecentFirst item is only a placeholder, replaced here by entries for the recent
            // files as they stand now. A later change to that list shows once the menu is built
            // again.
            std::vector<std::string> names;
            for (const QString& name : recentFiles_.Entries()) names.push_back(name.toStdString());
            for (const MenuNode& recent : RecentFileItems(names)) {
                QAction* action = menu->addAction(QString::fromStdString(recent.text));
                action->setData(recent.id);
                action->setEnabled(!recent.greyed);
                action->setStatusTip(QString::fromStdString(CommandPrompt(recent.id)));
            }
        } else {
            QAction* action = menu->addAction(QString::fromStdString(item.text));
            action->setData(item.id);
            action->setStatusTip(QString::fromStdString(CommandPrompt(item.id)));
            if (item.id == kLogExecutionTimes || item.id == kViewToolbar || item.id == kViewStatusBar) {
                action->setCheckable(true);
            }
        }
    }
    // Greyed items tell why in their tips.
    menu->setToolTipsVisible(true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenuStates(menu); });
}

// Removes the entries it marked on the last call and adds new ones, so repeated calls do not pile
// up. The separator carries the mark too and goes with them.
void CMainFrame::UpdateWindowList() {
    if (!windowMenu_) return;
    for (QAction* action : windowMenu_->actions()) {
        if (action->property("windowList").toBool()) {
            windowMenu_->removeAction(action);
            // Choosing an entry activates a window, which leads back here while that entry's
            // signal is still being handled, so it must not be deleted at once.
            action->deleteLater();
        }
    }
    const std::vector<CChildFrame*> children = Children();
    if (children.empty()) return;
    const CChildFrame* active = ActiveChild();
    QAction* separator = windowMenu_->addSeparator();
    separator->setProperty("windowList", true);
    for (size_t i = 0; i < children.size() && i < size_t(kWindowListLength); ++i) {
        QString title = children[i]->windowTitle();
        // A single ampersand would be taken as a shortcut mark; "R&D" is passed as "R&&D" and
        // shown as "R&D".
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The title is filled in last, so a %1 inside it is not mistaken for a placeholder.
        QAction* action = windowMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(title));
        action->setProperty("windowList", true);
        action->setData(kWindowFirstChild + int(i));
        action->setCheckable(true);
        action->setChecked(children[i] == active);
        action->setStatusTip(QStringLiteral("Activate this window"));
    }
}

void CMainFrame::RebuildMenuBar() {
    QMenuBar* bar = menuBar();
    // The old popups may be the sender of the command that switched the bar: they go later.
    for (QAction* top : bar->actions()) {
        if (QMenu* menu = top->menu()) menu->deleteLater();
    }
    bar->clear();
    // The old popup is about to be deleted, and a bar without a Window popup must leave this null,
    // which UpdateWindowList tests.
    windowMenu_ = nullptr;
    for (const MenuNode& popup : CurrentMenu().items) {
        QMenu* menu = bar->addMenu(QString::fromStdString(popup.text));
        AddMenuItems(menu, popup);
        // The popup is recognised by its exact text; changing that text in the menu data without
        // changing it here would leave the window list empty.
        if (popup.text == "&Window") {
            windowMenu_ = menu;
            connect(menu, &QMenu::aboutToShow, this, [this] { UpdateWindowList(); });
            UpdateWindowList();
        }
        // Qt passes a submenu's triggered action up to its parent menus, so one connection per top
        // popup covers the nested items as well.
        connect(menu, &QMenu::triggered, this, [this](QAction* action) {
            const int id = action->data().toInt();
            if (id != 0) OnCommand(id);
        });
    }
    UpdateCommandStates();
}

void CMainFrame::UpdateAction(QAction* action) {
    const int id = action->data().toInt();
    if (id == 0) return;
    // Window entries skip the command rules and are blocked only by a modal state.
    if (action->property("windowList").toBool()) {
        action->setEnabled(!modalState_);
        return;
    }
    // AlwaysOffered would enable this id, yet with an empty list there is no file to open.
    if (id == kRecentFirst && recentFiles_.Entries().isEmpty()) {
        action->setEnabled(false);
        return;
    }
    const bool enabled = IsCommandEnabled(id);
    action->setEnabled(enabled);
    // A greyed item tells why in its tip, where the user could not tell.
    const QString reason = enabled ? QString() : DisabledReason(id);
    const QString prompt = reason.isEmpty() ? QString::fromStdString(CommandPrompt(id)) : reason;
    // The timer brings the actions here five times a second, so a text is set only when it
    // differs.
    if (action->statusTip() != prompt) action->setStatusTip(prompt);
    const QString tip = reason.isEmpty() ? action->property("ownTip").toString() : reason;
    if (action->toolTip() != tip) action->setToolTip(tip);
    if (id == kLogExecutionTimes) action->setChecked(logExecutionTimes_);
    if (id == kViewToolbar) action->setChecked(toolBar_->isVisible());
    if (id == kViewStatusBar) action->setChecked(statusBar_->isVisible());
}

// Descends into submenus and updates only their end items; the action that opens a submenu is left
// as it is.
void CMainFrame::UpdateMenuStates(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            UpdateMenuStates(sub);
        } else {
            UpdateAction(action);
        }
    }
}

void CMainFrame::UpdateCommandStates() {
    for (auto& [id, action] : toolbarActions_) UpdateAction(action);
    for (QAction* top : menuBar()->actions()) {
        if (QMenu* menu = top->menu()) UpdateMenuStates(menu);
    }
}

// Null for an id without a toolbar button.
QAction* CMainFrame::ToolbarAction(int id) const {
    const auto found = toolbarActions_.find(id);
    return found == toolbarActions_.end() ? nullptr : found->second;
}

// ---- OZO_RunFrame ----

void CMainFrame::Repaint() { repaint(); }

// Only schedules painting and returns, whereas Repaint paints before it returns.
void CMainFrame::InvalidateFrame() { update(); }

// Only the frame's own input is stopped: the region window lives inside the project view.
void CMainFrame::BeginModalState() {
    // The flag makes IsCommandEnabled refuse everything, which also stops the shortcut keys;
    // disabling the two bars alone would not, as those actions belong to the frame.
    modalState_ = true;
    menuBar()->setEnabled(false);
    toolBar_->setEnabled(false);
}

// The state is a flag and not a count, so one call ends it however often BeginModalState was
// called. Items greyed meanwhile recover at the next timer tick or when their menu opens.
void CMainFrame::EndModalState() {
    modalState_ = false;
    menuBar()->setEnabled(true);
    toolBar_->setEnabled(true);
}
