#pragma once
#include <QPoint>

#include "operands/operand.h"
#include "project/run_host.h"
#include "project/step_states.h"

class OZO_OpMangr;
class OZO_OpdMangr;

// What the edit-mode machine needs of the project view and its document; the view fills it in,
// tests fake it. GUI thread only.
class OZO_EditTarget {
public:
    virtual ~OZO_EditTarget() = default;
    virtual OZO_OpMangr& Manager() = 0;
    virtual OZO_OpdMangr& Operands() = 0;
    virtual OZO_ViewEditMode EditMode() const = 0;
    virtual void SetEditMode(OZO_ViewEditMode mode) = 0;
    // An armed operation holds the view (the manager's Picking().Armed()).
    virtual bool PendingOperation() const = 0;
    virtual void SetCursor(int cursorId) = 0;
    virtual void Invalidate() = 0;
    // The cell a new operand of an insert-before goes to.
    virtual void SetNewOperandCell(const OZO_Rect& cell) = 0;
    // The operand's context menu at the point (logical coordinates), in the placement mode set.
    virtual void ShowOperandMenu(QPoint point) = 0;
    // The edits the clicks start.
    virtual bool DeleteSaveOperation(OZO_Operand& operand) = 0;
    virtual bool DeleteOperationChain(int operandId) = 0;
    // After a delete: the document's modified flag and its views.
    virtual void DeleteDone(bool ok) = 0;
    // Chooses another open project and inserts it after the current operand.
    virtual void InsertProjectAfter() = 0;
    virtual bool RevertExtendedEdit() = 0;
    // Arms the operation; true when it waits for further sources (and holds the view).
    virtual bool ArmOperation(int opCode) = 0;
};

// The project view's extended edit modes: the Edit menu's commands set a mode and its cursor, the
// next left-button release on an operand carries the edit out.
class OZO_EditModes {
public:
    static constexpr int kArrowCursor = OZO_RunView::kArrowCursor;
    static constexpr int kDeleteCursor = 425;
    static constexpr int kAddCursor = 424;
    static constexpr int kInsertBeforeCursor = 444;
    static constexpr int kInsertAfterCursor = 426;
    static constexpr int kReplaceTargetCursor = 427;
    static constexpr int kReplaceSourceCursor = 433;

    explicit OZO_EditModes(OZO_EditTarget& target) : target_(target) {}

    // One of the extended edit commands (view_command::kDeleteOperationChain .. kInsertProjectAfter)
    // or Add Operation; others do nothing.
    void OnCommand(int id);
    // The left-button release at the point, already scrolled and snapped to its grid cell; cellSize
    // is the size of a grid cell.
    void OnClick(QPoint cell, QSize cellSize);

private:
    void MarkFrom(int firstId);
    void DeleteClicked(OZO_Operand& operand);

    OZO_EditTarget& target_;
};
