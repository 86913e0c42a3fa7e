#pragma once
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "operands/operand.h"
#include "operands/operand_store.h"
#include "operand_views/project_view.h"
#include "project/run_host.h"
#include "workbench/band_index.h"
#include "workbench/edit_modes.h"
#include "workbench/operation_store_painting.h"

class COzoDoc;
class OZO_QtEscapeKeys;
class OZO_RunLoop;
class QPainter;
class QPrinter;
class QTimer;

// The project view: the grid of operand cells with the operations' icons and links, scrolled,
// printed page by page; mouse, keys and dropped files become actions of the operation manager. It
// hosts the project's run loop (the messages posted to the view) and the command table. GUI thread.
class COzoView : public OZO_View, public OZO_RunView {
public:
    COzoView(COzoDoc& document, OZO_RunFrame& frame, QWidget* parent = nullptr);
    // Aborts a running operation, restores the arrow and ends the frame's run display.
    ~COzoView() override;
    COzoView(const COzoView&) = delete;
    COzoView& operator=(const COzoView&) = delete;

    COzoDoc& GetDocument() const { return document_; }
    OZO_RunLoop& RunLoop() const { return *runLoop_; }

    // Creation and update.
    void OnInitialUpdate();
    void OnUpdate() override;
    void UpdateScrollSizes() override;
    // Describes the tips anew, in logical points: scrolling leaves them.
    void RebuildTips() override;
    void SetViewCursor(int cursorId);
    QPoint GetScrollPosition() const;
    // The one place where viewport points and the project's logical points meet: the tips, the
    // clicks and the menus keep logical points, and only these add or take off the scroll.
    QPoint ToProject(QPoint viewportPoint) const;
    // Where a popup for the logical point opens, in the view's own coordinates.
    QPoint MenuPointOf(QPoint projectPoint) const override;
    // Scrolls to the point, clamped to the scroll range.
    void ScrollTo(QPoint point) override;
    void KeepInSight(const QRect& focus, QPoint scrollTarget) override;

    // Drawing, in the project's logical coordinates: everything, or what reaches into the area.
    void OnDraw(QPainter& painter);
    void OnDraw(QPainter& painter, const QRect& area);
    void OnEraseBkgnd(QPainter& painter, const QRect& clip);

    // Printing and preview.
    bool OnPreparePrinting(QPrinter& printer);
    void OnBeginPrinting(QPainter& painter, QPrinter& printer);
    // The same for any device: its resolution in dots per inch and its printable size in dots.
    void OnBeginPrinting(QPainter& painter, int resolution, QSizeF pageSize);
    void OnPrepareDC(QPainter& painter, bool printing);
    void OnPrint(QPainter& painter, int page);
    OZO_OperPainter& OperationPainter() { return operationPainter_; }
    // An operation's links and icons on a printed page, the icons opaque.
    void PrintOperation(QPainter& painter, const OZO_Oper& op);
    void PrintPageHeader(QPainter& painter);
    int BuildPrintPages(QPainter& painter);
    void OnEndPrinting();
    // File > Print (57607, 57608) and Print Preview (57609).
    void OnFilePrint();
    void OnFilePrintPreview();
    // Direct print (57608): the printer as Print Setup left it, without the print dialog.
    void OnFilePrintDirect();

    // Mouse, files and keys; points in client coordinates.
    void OnLButtonDblClk(QPoint point);
    void OnRButtonUp(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnDropFiles(const std::vector<std::string>& names);
    void OnKeyUp(int key, Qt::KeyboardModifiers modifiers);

    // The command table: a menu or toolbar command; false when the view does not route it.
    bool OnCommand(int id);
    // The enabling rule of a command; nullopt for a command without one.
    std::optional<bool> CommandEnabled(int id) const;
    // Why the command is greyed, when the user could not tell; empty otherwise.
    std::string DisabledReason(int id) const;

    // The run loop's view interface.
    QObject* MessageTarget() override;
    void SetClassCursor(int cursorId) override;
    void SetWaitCursor(bool on) override;
    void InvalidateView() override;
    void BeginModalState() override;
    void EndModalState() override;
    OZO_View* Widget() override { return this; }
    void Repaint() override;
    bool RunGoing() const override;
    // What the next left click on an operand does: the Edit commands and the clicks set it, Esc and
    // a run step end it.
    OZO_ViewEditMode EditMode() const { return editMode_; }
    void SetEditMode(OZO_ViewEditMode mode) { editMode_ = mode; }
    bool RevertRerunGoing() const override { return editMode_ == OZO_ViewEditMode::Revert; }
    void EndEditMode() override { editMode_ = OZO_ViewEditMode::None; }
    bool ChooseFileList(std::vector<std::string>& paths) override;
    bool ReviewInputReplacements(std::vector<InputFileInfo>& allFiles, std::vector<InputFileInfo>& newFiles,
                                 std::vector<InputValInfo>& allValues, std::vector<InputValInfo>& newValues) override;

    // Messages posted or sent to the view: WM_COMMAND goes to the command table, UM_* to the run loop.
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;

    // The scroll extent: the operands' extent and one more cell.
    QSize TotalSize() const { return totalSize_; }
    // The project area one printed page holds, and the pages of the job being printed (null between
    // jobs).
    QSize PrintPageExtent() const { return printPageExtent_; }
    const std::vector<prnPageOpdList>* PrintPages() const { return printPages_.get(); }
    // The cell Create image here and Add value put the new operand in: the one last clicked, or the
    // first cell of an empty project.
    const OZO_Rect& NewOperandCell() const { return newOperandCell_; }
    void ChooseNewOperandCell(const OZO_Rect& cell) { newOperandCell_ = cell; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    COzoDoc& document_;
    OZO_RunFrame& frame_;
    OZO_ViewEditMode editMode_ = OZO_ViewEditMode::None;
    // The application's Esc presses, for the run loop; outlives it.
    std::unique_ptr<OZO_QtEscapeKeys> escapeKeys_;
    std::unique_ptr<OZO_RunLoop> runLoop_;
    QSize clientSize_;
    QSize totalSize_;
    QSize printPageExtent_;
    OZO_Rect newOperandCell_;
    std::unique_ptr<std::vector<prnPageOpdList>> printPages_;
    int printedPages_ = 0;
    // Members added by the view's drawing, mouse and key files go below.
public:
    // Prints the project on the printer: the pages between OnBeginPrinting and OnEndPrinting. False
    // when the printer cannot be painted on.
    bool PrintTo(QPrinter& printer);
    // The font printing draws texts with: the screen font's size in logical units.
    static QFont PrintFont(const QFont& font);
    // The scroll extent, page and line as the scroll bars take them.
    void SetScrollSizes(QSize total, QSize page);
    // The class cursor every project view shows (0x7F00 the arrow).
    static int ClassCursor();
    // A right click may show an operand's menu: no operation pending or executing, no edit mode.
    bool OperandMenuAllowed() const;
    // Pages of the last print job or preview.
    int PrintedPages() const { return printedPages_; }

private:
    void DrawArea(QPainter& painter, const QRect* area);
    // A replay's steps come faster than the screen shows them: while one runs, the scroll sizes,
    // the scroll position and the repaint a step asks for wait for the next refresh, a few times a
    // second, which does them once for all the steps in between.
    bool RefreshLater() const;
    void ScheduleRefresh();
    void RefreshNow();
    void ApplyGridSizes();
    // The operands' frames while a replay runs, which adds operands of rising ids: its refreshes
    // look at rectangles, not at the store's operands. An operand is drawn only when the store
    // still gives it for its id.
    struct ShownOperand {
        QRect frame;
        OZO_Operand* operand = nullptr;
        int id = 0;
    };
    void SyncShownOperands();
    void AddShown(OZO_Operand& operand);
    int shownMaxId_ = 0;
    // Counts the times the list was made again: its order may then differ.
    uint64_t shownResets_ = 0;
    QSize ShownExtent() const;
    std::vector<ShownOperand> shown_;
    OZO_BandIndex shownBands_;
    OZO_OperPainter operationPainter_;
    std::vector<size_t> shownNear_;
    int shownLeft_ = 0, shownTop_ = 0, shownRight_ = 1, shownBottom_ = 1;
    bool sizesPending_ = false;
    std::optional<QPoint> scrollPending_;
    // A project opened: its replay keeps the view at the top left.
    bool opening_ = false;
    // What a replay's refresh repaints, in the project's points: the operands and operations added
    // since the last refresh and those whose operation has ended since. Nullopt when the whole view
    // is to be repainted: the first refresh of a run, after a removal, with the project's comment
    // (it spans the grid's width).
    std::optional<std::vector<QRect>> ChangedSinceRefresh();
    bool refreshBasis_ = false;
    size_t refreshedOperands_ = 0;
    uint64_t refreshedResets_ = 0;
    size_t refreshedOperations_ = 0;
    uint64_t refreshedRemovals_ = 0;
    // Operations seen before they ended: their links and results are drawn when they end.
    std::vector<const OZO_Oper*> runningOperations_;
    QTimer* refreshTimer_ = nullptr;
    void ApplyScrollRanges();
    void ClearMarks();
    void EndPendingRunDisplay();
    QSize cellSize_{120, 90};
    QSize gridGap_{60, 45};
    double printScale_ = 1.0;
    int printPageCount_ = 0;
    int waitCursorDepth_ = 0;

protected:
    // The keys scroll on release, by the view's own table: their presses do nothing.
    void keyPressEvent(QKeyEvent* event) override;

    // Members added by the command table's files go below.
public:
    // The handlers of the command table (command_table.h routes the ids).
    // Arms the command's operation; the document's pending flag tells whether it waits for sources.
    void OnOperationCommand(int id);
    // fileType: 1 TIFF, 2 BMP, 3 JPEG, 4 text.
    void OnSaveImageAs(int fileType);
    void OnSaveValue();
    void OnSaveHistogram();
    void OnReplaceOperand();
    void OnAddImage();
    void OnCreateImageHere();
    void OnAddValue();
    void OnCreateValueHere();
    // The current operand's comment in the comment dialog, placed over the operand.
    void OnOperandComment();
    void OnFileBatch();
    void OnRunProject();
    void OnRewindProject();
    void OnRunProjectOneFile();
    // The extended project edits (view_command::kDeleteOperationChain .. kInsertProjectAfter): the
    // edit modes.
    void OnExtendedEdit(int id);
    // The value menu's calibration units (0 linear, 1 area) of the current value operand.
    void OnCalibrationUnit(int unit);

    // Members added by the extended edits' file go below.
public:
    // The edit-mode machine the Edit menu's commands and the left-button release drive.
    OZO_EditModes& EditModes();
    bool ReportStepError(int code) override;
    bool ConfirmReplayedStep() override;
    bool ProjectHasFile() const override;
    // Mode 5's click: the other open projects offered, the chosen one inserted after the operand.
    void InsertProjectAfter();

private:
    std::unique_ptr<OZO_EditTarget> editTarget_;
    std::unique_ptr<OZO_EditModes> editModes_;
};
