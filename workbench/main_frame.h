#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "operands/context_menu.h"
#include "platform/events/message_receiver.h"
#include "project/run_host.h"
#include "workbench/project_template.h"
#include "workbench/recent_files.h"

class CChildFrame;
class COzoDoc;
class COzoView;
class OZO_PrgStatBar;
class QAction;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

// The workbench's main window: the project windows in an MDI area, menu bar 128 (no project) or 129
// (a project window active), toolbar 128, accelerators and the progress status bar driven by the
// run loop's messages. Commands go to the active project's view, its document, this frame, then the
// application. GUI thread.
class CMainFrame : public ozo::MessageTarget<QMainWindow>, public OZO_RunFrame, public OZO_ProjectHost {
    Q_OBJECT
public:
    // settingsFile: where the recent-file list is kept (empty: the user's settings).
    explicit CMainFrame(const QString& settingsFile = {}, QWidget* parent = nullptr);
    // Closes nothing: deletes the project windows (views before documents).
    ~CMainFrame() override;

    // Toolbar, status bar and MDI area; -1 on failure.
    int OnCreate();
    void OnSize();

    // The run loop's messages; each returns 0.
    intptr_t OnRunProgress(uint64_t progress);
    intptr_t OnBusyStart();
    intptr_t OnBusyStop();
    intptr_t OnRunEnd();
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    // A menu, toolbar or accelerator command; false when nobody handles it.
    bool OnCommand(int id);
    // Whether the command is offered now: the view's rule, else the frame's own.
    bool IsCommandEnabled(int id) const;
    // Why a greyed command of the active project is greyed, where the user could not tell; empty otherwise.
    QString DisabledReason(int id) const;
    void OnLogExecutionTimes();
    void OnKernelDesigner();
    // Files dropped outside a project view: each goes to the application's open.
    void OnDropFiles(const std::vector<QString>& names);

    // The project windows.
    QMdiArea* MdiArea() const override { return mdiArea_; }
    CChildFrame* ActiveChild() const;
    COzoView* ActiveView() const;
    std::vector<CChildFrame*> Children() const override;
    // Sizes and moves a new project window (already in the MDI area) to its place in the cascade
    // from the area's top left, wholly inside the area. Placed while the frame is hidden, it is
    // placed again when the area first shows, at the size it then has.
    void PlaceNewChild(CChildFrame& child) override;
    // Moves the project windows down and right of each other, the active one on top, each keeping its
    // size where the area holds it.
    void CascadeChildren();
    // Closes every project window as its own close does; false when one of them stays open.
    bool CloseAllChildren();
    // Menu bar, caption and command states after another project window became active or closed.
    void OnChildActivated() override;
    // The captions of the document's windows and of this frame after a title change.
    void UpdateTitles(COzoDoc& document) override;

    // Menus as data: the menu bar in use (128 or 129) and its id.
    const MenuNode& CurrentMenu() const;
    int CurrentMenuId() const { return currentMenu_; }
    // The Qt menu bar's popups, rebuilt from the data; greying and checks from the rules.
    void RebuildMenuBar() override;
    void UpdateCommandStates();
    QAction* ToolbarAction(int id) const;
    QToolBar* ToolBar() const { return toolBar_; }
    OZO_PrgStatBar* StatusBar() const { return statusBar_; }
    const QString& StatusText() const { return statusText_; }
    OZO_RecentFiles& RecentFiles() override { return recentFiles_; }

    // OZO_ProjectHost.
    QWidget* HostWindow() override { return this; }
    OZO_RunFrame& HostRunFrame() override { return *this; }

    // OZO_RunFrame.
    QObject* MessageTarget() override { return this; }
    void Repaint() override;
    void InvalidateFrame() override;
    bool InModalState() override { return modalState_; }
    // While a region is selected: menus, toolbar and accelerators take no input.
    void BeginModalState();
    void EndModalState() override;
    bool LogExecutionTimes() override { return logExecutionTimes_; }
    void ReportDisplayFailure(int code) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void AddMenuItems(QMenu* menu, const MenuNode& popup);
    void UpdateMenuStates(QMenu* menu);
    void UpdateAction(QAction* action);
    // The Window menu ends with the open project windows, numbered, the active one checked.
    void UpdateWindowList();
    MenuNode& MenuData(int id);

    OZO_PrgStatBar* statusBar_ = nullptr;
    int busyTimerId_ = 0;
    QToolBar* toolBar_ = nullptr;
    QString statusText_;
    bool logExecutionTimes_ = false;
    QMdiArea* mdiArea_ = nullptr;
    MenuNode menu128_;
    MenuNode menu129_;
    int currentMenu_ = 128;
    bool modalState_ = false;
    OZO_RecentFiles recentFiles_;
    QTimer* updateTimer_ = nullptr;
    std::map<int, QAction*> toolbarActions_;
    QPointer<QMenu> windowMenu_;
    // Project windows placed before the MDI area was shown, with their place in the cascade.
    std::vector<std::pair<QPointer<QWidget>, int>> unshownPlacements_;
};

// A project window's place in an area of the given size: three quarters of the area (at least
// 400 x 300, at most the whole area), moved down and right by step for each of the index windows
// before it, starting again at the top left when the next place would leave the area.
QRect CascadePlace(QSize area, int index, int step);
// The cascade's place of window `index` of the given size: down and right by `step` a window,
// starting again from the top left where the next step would push it out of the area; its size
// kept, cut only to what the area holds.
QRect CascadeKeepingSize(QSize area, QSize size, int index, int step);
