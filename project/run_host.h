#pragma once
#include <QObject>
#include <QPoint>
#include <QRect>
#include <string>
#include <vector>

#include "operands/operand.h"
#include "platform/events/question_hook.h"
#include "project/operation_log.h"
#include "project/step_states.h"

// What the operation manager and the project document need of the project view; the workbench window
// fills it in, tests fake it. GUI thread only, except MessageTarget, which the worker uses to post.
class OZO_RunView {
public:
    virtual ~OZO_RunView() = default;
    // Where UM_RUN_STEP, UM_OPERATION_DONE and UM_VIEWER_CLOSED are posted; null once the view's
    // window is gone.
    virtual QObject* MessageTarget() = 0;
    // The system's arrow cursor (IDC_ARROW), beside the operation cursors' resource ids.
    static constexpr int kArrowCursor = 0x7F00;
    // The view's cursor: an operation cursor's resource id, or kArrowCursor.
    virtual void SetClassCursor(int cursorId) = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // Erase and repaint the whole view.
    virtual void InvalidateView() = 0;
    // The frame's modal state while a region is selected.
    virtual void BeginModalState() = 0;
    // The view as the owner of operands and dialogs; may be null in tests.
    virtual QObject* Widget() = 0;
    // Ends the frame's modal state when a region selection cannot open its window.
    virtual void EndModalState() {}
    // What the run loop does to the view between steps.
    virtual void UpdateScrollSizes() {}
    virtual void ScrollTo(QPoint) {}
    // After a step, an error or an edit: what the last step worked on (focus, in the project's
    // points; empty for nothing) is brought into sight, the view moving only as far as it must. A
    // view that does not do so scrolls to the manager's scroll target.
    virtual void KeepInSight(const QRect& /*focus*/, QPoint scrollTarget) { ScrollTo(scrollTarget); }
    virtual void RebuildTips() {}
    // A paint message sent to the view.
    virtual void Repaint() {}
    // The last extended edit was taken back and its re-run is going (the view's Revert mode).
    virtual bool RevertRerunGoing() const { return false; }
    // A run step, or the end of a revert's re-run, ends the view's edit mode.
    virtual void EndEditMode() {}
    // A step started outside the run loop failed at once: the run loop's error path. False when the
    // view has no run loop (the manager then handles the error itself).
    virtual bool ReportStepError(int) { return false; }
    // Asked before a replayed first step started outside the run loop; false stops the run.
    virtual bool ConfirmReplayedStep() { return true; }
    // The project has a file (opened or saved): error boxes may name a line of it.
    virtual bool ProjectHasFile() const { return true; }
    // The document changed: the view takes its sizes and repaints.
    virtual void OnUpdate() {}
    // Where a popup for the project's logical point opens, in the view's own coordinates.
    virtual QPoint MenuPointOf(QPoint projectPoint) const { return projectPoint; }
    // The view's run loop has a run going (a step queued or waiting for the worker).
    virtual bool RunGoing() const { return false; }
    // Steps run on the worker so that the window stays live while one runs. Without a window there is
    // nothing to keep live: each step runs on the thread that starts it, sparing the hand-over to the
    // worker and the wake-up back.
    virtual bool StepsOnWorker() const { return true; }
    // The view shows the operations' tips; a run without a window has none to describe.
    virtual bool ShowsTips() const { return true; }
    // The user edits an input operand's batch file list (the file-list dialog); false when cancelled.
    virtual bool ChooseFileList(std::vector<std::string>& /*paths*/) { return false; }
    // The user reviews the new files and values against the project's inputs (the select-and-replace
    // dialog), and may change the new ones there; false when cancelled.
    virtual bool ReviewInputReplacements(std::vector<InputFileInfo>& /*allFiles*/,
                                         std::vector<InputFileInfo>& /*newFiles*/,
                                         std::vector<InputValInfo>& /*allValues*/,
                                         std::vector<InputValInfo>& /*newValues*/) {
        return false;
    }
};

// The view as the owner of the boxes, dialogs and windows the model opens; null without a view.
inline QObject* OwnerWindow(OZO_RunView* view) { return view ? view->Widget() : nullptr; }

// A plain message box over the view.
inline void TellOverView(OZO_RunView* view, const std::string& text) {
    OZO_Question box;
    box.text = text;
    box.owner = OwnerWindow(view);
    Ask(box);
}

struct ExecTimeLog;

// What the run loop needs of the project document; the workbench window fills it in, tests fake it.
// GUI thread only.
class OZO_RunDocument {
public:
    virtual ~OZO_RunDocument() = default;
    virtual void MarkModified() = 0;
    // Marks it modified even while an opened project's replay keeps the flag: a replayed step that
    // recorded something other than its file holds.
    virtual void MarkModifiedDespiteReplay() = 0;
    // The modified state, and its return to clear when the only change marked was dropped.
    virtual bool IsModified() const { return false; }
    virtual void ClearModified() {}
    // The operand records go to the operands.
    virtual void ApplyOperandLog() = 0;
    // Writes the execution-time total when due; clears the replay and pending flags.
    virtual void EndRun() = 0;
    // Run every combination of the file lists (EveryPass), or one file (OnePass).
    virtual void RunProject() = 0;
    virtual void RunProjectOneFile() = 0;
    // The run loop at the end of a pass of a whole Run: the batch's next pass.
    virtual void NextBatchPass() { RunProject(); }
    // A run ended on an error (its code) or was stopped (5) before its end; a batch pass ends its batch.
    virtual void StopBatchRun(int /*code*/) {}
    // A step failed with the code; its report follows.
    virtual void OnStepFailed(int /*code*/) {}
    virtual void RewindBatch() = 0;
    virtual void PushCalibrationToOperandManager() = 0;
    virtual void PushCalibrationToOperands() = 0;
    virtual void RefreshOperandDisplays() = 0;
    virtual void UpdateAllViews() = 0;
    // The execution-time log of the run; null when there is none.
    virtual ExecTimeLog* TimeLog() = 0;
    // Asked before each replayed step runs; false stops the run there as an interruption.
    virtual bool ConfirmReplayedStep() { return true; }
};

// What the run loop needs of the main frame. Messages to it are UM_* messages: those the view sends
// go through ozo::SendMessage (a direct call), the posted ones through ozo::PostMessage.
class OZO_RunFrame {
public:
    virtual ~OZO_RunFrame() = default;
    virtual QObject* MessageTarget() = 0;
    // A paint message sent to the frame.
    virtual void Repaint() = 0;
    virtual void InvalidateFrame() = 0;
    virtual bool InModalState() = 0;
    virtual void EndModalState() = 0;
    // The "Log Execution Times" menu flag.
    virtual bool LogExecutionTimes() = 0;
    // A step kept its result but could not show it: the code's message, without stopping the run.
    virtual void ReportDisplayFailure(int /*code*/) {}
};

// The frame of a run without a window: no one to tell, nothing to paint, no modal state, no
// execution times.
class OZO_WindowlessFrame : public OZO_RunFrame {
public:
    QObject* MessageTarget() override { return nullptr; }
    void Repaint() override {}
    void InvalidateFrame() override {}
    bool InModalState() override { return false; }
    void EndModalState() override {}
    bool LogExecutionTimes() override { return false; }
};
