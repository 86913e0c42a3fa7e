#pragma once
#include <QPoint>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "operands/operand.h"
#include "operands/operand_store.h"
#include "operations/operation.h"
#include "project/operation_manager_state.h"
#include "project/operation_store.h"
#include "project/project_log_manager.h"

class OZO_RunView;

// The operation manager of one project: turns the user's commands into blocks of the operation log,
// executes the log one block at a time on a worker thread, keeps the executed operations and the
// undo records. Everything runs on the GUI thread except the worker's Execute and FinishOperation.
class OZO_OpMangr {
public:
    using operTrans = OZO_OpEditing::operTrans;

    OZO_OpMangr();
    virtual ~OZO_OpMangr();
    OZO_OpMangr(const OZO_OpMangr&) = delete;
    OZO_OpMangr& operator=(const OZO_OpMangr&) = delete;

    // Arming and picking.
    bool ArmOperation(int opCode);
    void SetPendingOperation(OZO_Oper* op);
    void ApplyToSelectedOperand();
    int PickOperand();
    void ApplyWithSourceCopies(const std::vector<int>& ownerIds);
    void AppendToLog(OZO_Oper* op);
    void SetOperationCursor(int cursorId);
    void SetArrowCursor();
    void ResetCursor();
    void DropPendingOperation();
    // The test every command that starts something begins with: true (do nothing) while the worker
    // thread still runs; otherwise a finished worker is released first and the result is false.
    bool RefuseWhileWorking();
    // Posts UM_RUN_STEP (0, 0) to the view.
    void PostRunStep();

    // Execution.
    int ExecuteNextStep();
    int PrepareNextStep();
    int ExecuteLoggedOperation(int line);
    // The operation of the block at the line, read from its record: 0 with op set (null when the
    // line holds no operation), else the status (a code no class has, a record that does not read)
    // and op null.
    int CreateLoggedOperation(int line, OZO_Oper*& op);
    // As CreateLoggedOperation, the operation kept by the manager for the step that runs the block
    // next, so that looking at a step before it runs does not build it again; op stays valid until
    // the log or the step changes.
    int PeekLoggedOperation(int line, const OZO_Oper*& op);
    int BindOperandsAndRun(OZO_Oper* op);
    int RunOperation(OZO_Oper* op);
    void FinishOperation(OZO_Oper* op);
    void ReleaseWorker();
    void AbortOperation();
    // Joins a worker that has stored its result and is only returning (a step that succeeded, or one
    // taken back after it ran); unlike AbortOperation it asks nothing of the worker.
    void JoinFinishedWorker();
    // The caption of a failed step's box.
    static constexpr const char* kOperationErrorCaption = "Operation error";
    // The error box of a failed step. It names the operation of the code, or with -1 the one whose
    // block follows the line; reason, the system's words for the failure, is its second line.
    // The step is named by its operation and by the operand it is found by on the screen (operand,
    // or when null that of the block following the line); the line is given for a project with a file.
    int ReportOperationError(int code, int line, int operationCode = -1, const std::string& reason = {},
                             const std::string* operand = nullptr);
    // The code of the operation whose block the run stands on or just before.
    int FailingOperationCode() const;
    // The operand of the block found from the position, as the error box names it: " on operand 8"
    // for its source as drawn, " on operand 9=3" for a copy made for it (before the other sources),
    // " making operand 12" for a step without sources (an input); empty for none.
    std::string StepOperandText(int position) const;
    int HandleOperationError(int code, const std::string& reason = {});
    // Takes back the step that failed (its undo record, or its move to the block's "<Op>" line).
    int UndoFailedStep();
    // The lines of an interactive step that failed, undone already, are cut from the log with the
    // copies made for it; a replayed step keeps them as not run.
    void DropFailedStepLines();
    void DeleteExecutedOperations();
    // The worker thread exists and has not ended.
    bool IsWorkerRunning() const;

    // Undo records.
    void PushTransaction();
    int UndoLastTransaction();
    void ClearTransactions();
    void RewindTo(int line);
    int RerunFrom(int line);
    void RestoreSavedLines();
    // The operand log written anew from the store's operands.
    void RewriteOperandLog();

    // The first step of a run started outside the run loop (an edit's re-run, redo): asked like a
    // replayed step, executed, and a failure taken through the run loop's error path. The step's
    // result (0 also when the confirmation stopped the run).
    int StartFirstStep();
    // A replayed first step may run: false stops the run before it, with the edit state cleared.
    bool ConfirmFirstStep();
    // The run loop's error path for a step that failed outside it.
    void FailFirstStep(int code);

    // The extended edits.
    void RebuildAfterEdit(int line, const TextLines& newLogLines, const TextLines& newOperandLines);
    bool DeleteOperationChain(int operandId);
    bool DeleteSaveOperation(OZO_Operand* operand);
    void InsertInputOperationBefore(OZO_Oper* inputOp);
    void AddOperationInLog(OZO_Oper* op, const TextLines& copyLines, int copyCount);
    int PrepareReplacement(TextLines& copyLines);
    void ReplaceOperationInLog(const TextLines& copyLines, int copyCount);
    void InsertProjectOperations(int insertedOperandCount, const TextLines& insertedLogLines,
                                 const TextLines& insertedOperandLines);
    bool RevertExtendedEdit();
    // The Replace commands (project/operation_replace.cpp): a new file or value for the current input
    // operand, reviewed in the select-and-replace dialog, then applied. ApplyInputReplacements writes
    // them into the input blocks, keeping revert copies, and re-runs from the first changed input;
    // false when that first step failed (after its error path).
    void ReplaceOperationInputs(QPoint scrollOffset);
    bool ApplyInputReplacements(const std::vector<InputFileInfo>& files, const std::vector<InputValInfo>& values);
    // An operation runs: current, neither interrupted nor aborting. The edits refuse then.
    bool OperationRunning() const;

    // The executed operations.
    bool AddToExecutedStore(OZO_Oper* op);
    // Throws ST_PROJECT_NO_BATCH_LIST (519) after reporting it.
    void BuildOperationLog();
    void RebuildOperationTips(QPoint scrollOffset);
    void DeleteOperationTips();
    void MoveOperationTips(QPoint scrollOffset);
    void ComputeScrollTarget(OZO_Oper* op);
    // The operand's frame becomes the focus; false, the focus left empty, when there is no such operand.
    bool FocusOperand(int id);
    QPoint GetOperandPosition(int operandId) const;

    // Input and save commands.
    void AddImageOperand(const OZO_Rect& anchor);
    std::string AskImageFiles(const std::string& defaultExtension);
    int CountImagePages(const std::string& path);
    void OpenImageFile(const OZO_Rect& frame, const std::string& path);
    void OpenMultiPageFile(int pageCount, OZO_Rect anchor, const std::string& path, int& nextId,
                           std::vector<int>& takenTops);
    void OpenDroppedFiles(OZO_Rect anchor, const std::vector<std::string>& names);
    void AddValueOperand(const OZO_Rect& anchor, QPoint scrollOffset);
    void AddValueOperandToLog(const std::string& valueText, const OZO_Rect& frame);
    void SaveImageAs(int fileType);
    void SaveValue();
    void SaveHistogram();
    void AdoptBaseName(const std::string& name);
    // "File batch": the current input operand's batch file list, its block made a file-list block.
    void SelectBatchFileList();

    // What the manager works with; set on the GUI thread before anything runs.
    OZO_ProjLogMng* LogManager() const { return logManager; }
    void SetLogManager(OZO_ProjLogMng* logs) { logManager = logs; }
    OZO_OpdMangr* OperandManager() const { return operandManager; }
    void SetOperandManager(OZO_OpdMangr* operands) { operandManager = operands; }
    OZO_RunView* View() const { return view; }
    void SetView(OZO_RunView* runView) { view = runView; }
    // How operations are made from their codes and how the worker is started; tests replace them.
    const std::function<OZO_Oper*(int code)>& OperationFactory() const { return createOperation; }
    void SetOperationFactory(std::function<OZO_Oper*(int code)> factory) { createOperation = std::move(factory); }
    void SetThreadStarter(std::function<std::thread(std::function<void()>)> starter) {
        startThread = std::move(starter);
    }

    // The executed operations, in log order.
    const OZO_OperStore& Store() const { return store; }
    // The icon tooltips with tool ids 1, 2, ... in order (the view shows them by hit test).
    const std::vector<TipInfo>& OperationTips() const { return operationTips; }
    // Where the view scrolls to show the last step's destinations.
    QPoint ScrollTarget() const { return scrollTarget; }
    // What the last step worked on, for the view to keep in sight: its destination frames (a save's
    // source frame) and its icon; empty when there is none.
    QRect ScrollFocus() const { return scrollFocus_; }
    void SetScrollTarget(QPoint target) { scrollTarget = target; }

    // The state by concern, to read; it changes only through the manager's commands.
    const OZO_OpPicking& Picking() const { return picking_; }
    const OZO_OpExecution& Execution() const { return execution_; }
    const OZO_OpEditing& Editing() const { return editing_; }
    const OZO_OpBatch& Batch() const { return batch_; }

    // The commands of a run (project/step_commands.cpp). The run loop owns the message queue and the
    // view; every change of the manager's state between its messages is one of these, in the order
    // the loop calls them.
    // A replay begins (a project opened or reloaded, a batch pass): an earlier interruption is over.
    void BeginReplay();
    // Redo replays the undone steps; an interruption still pending is taken by its first step.
    void BeginRedo();
    // The run stops replaying: a step was refused, or the run ended on an error.
    void StopReplay();
    // An opened or reloaded project's replay begins, and until its run ends (EndOpenedReplay from the
    // document's end of run) the project stays unmodified and Esc interrupts it.
    void BeginOpenedReplay();
    void EndOpenedReplay();
    // The armed operation no longer holds the view: a run step was taken, the run ended or the
    // project was cleared. The operation itself goes with its own commands.
    void Disarm();
    // Esc during a run: the running operation is aborted, and the next step of a replay takes the
    // interruption (it rewinds and reports it).
    void InterruptRun();
    // UM_RUN_STEP was taken from the queue.
    void TakeQueuedStep();
    // The worker's step succeeded: the GUI's part of it (CompleteStep), and the operation is marked
    // executed. Then, when the run loop logs times, the step's time is taken (and reset).
    void FinishWorkerStep(OZO_Oper* op);
    int64_t TakeElapsedMs();
    // A finished step is let go and the next one counts as queued; the run loop posts UM_RUN_STEP.
    void QueueNextStep();
    // Esc while an interactive step ran: the step's result is dropped, its undo record taken back
    // and its block cut from the log, so that no redo and no save finds it.
    void DiscardFinishedStep();
    // A region selection that failed or was cancelled before its operation reached the store: the
    // operation is deleted.
    void AbandonRegionSelection(OZO_Oper* op);
    // The run loop goes away: the worker is aborted and joined and nothing is posted any more.
    void DetachRunLoop();
    // Returns once a post the worker has begun has ended (taken before a posted message is read).
    void AwaitPosting();
    // A host without a window loops over its steps itself: the done message of a step run on its own
    // thread waits here for TakeDoneMessage instead of being posted, which would wake the event loop
    // once a step. The window's steps run on the worker and post theirs.
    void KeepDoneMessagesHere();
    // The wParam of the done message a step run here left, once; none when none waits.
    std::optional<uint64_t> TakeDoneMessage();

    // A re-run of a batch pass from the line (the document's and the headless run's passes): a replay
    // begun, an armed operation dropped, the steps after the line taken back and the first step
    // posted. A first step that fails takes the editing error path; its status is returned, else 0.
    int RerunPass(int line);
    // Files dropped on the view: their input blocks are appended as one step, its undo record
    // opened and the run loop asked to take it.
    void AppendDroppedFiles(OZO_Rect anchor, const std::vector<std::string>& names);
    // Undo: the last step's record is taken back and the scroll target becomes the newest operation
    // left; false, with nothing changed, when the project has nothing to undo.
    bool UndoStep();
    // The first step of a run started outside the run loop (redo, an edit's re-run), executed here;
    // a failure takes the run loop's error path. The step's result.
    int RunFirstStep();
    // A region selection's window closed: its operation runs with the region taken, or on a cancel
    // or failure is deleted (unless the store has it). 0, or the status the run loop reports.
    int FinishRegionSelection(OZO_Oper* op, bool cancelled);

    // The commands of the extended edits.
    // An edit that picks operands begins: the manager's edit mode and the operand manager's
    // placement mode are set together.
    void BeginEdit(OZO_EditKind kind);
    // The output whose operation's inputs are replaced.
    void ChooseReplaceTarget(int operandId);
    // The edit and its re-run are over: edit mode, re-run and placement back to none.
    void EndEdit();
    // Esc with no operation running: the edit mode ends, and its placement with it.
    void CancelEditMode();
    // Esc while an armed operation waits: the running step is aborted, the armed operation dropped
    // (or the last step undone when none is armed), and picking ends with the edit mode and its
    // placement.
    void CancelPicking();

    // The commands of a batch (the run buttons and the document's batch).
    // Run: every combination.
    void RunEveryPass();
    // Run one file: the pass going, or the next, is the last; the mode before is returned.
    OZO_RunMode RunOnePass();
    // Rewind: the batch stands at its first combination.
    void BatchRewound();
    // No combination is left: ready again with file lists, idle without.
    void BatchFinished();
    // A pass was stopped, failed or not.
    void BatchStopped(bool failed);

    // The GUI's part of a finished step: the log's current line moves to the block's "</Op>", the
    // end of a run is noted and the scroll target computed. The worker leaves the log alone.
    void CompleteStep(OZO_Oper* op);
    // Aborts a running operation and joins the worker: closing the project and the destructor.
    void CloseWorker();
    // The worker thread's body; inPlace: run on the view's own thread instead.
    void WorkerThreadProc(bool inPlace = false);

private:
    // The manager's edit mode and the operand manager's placement mode, which always change together.
    void SetEditKind(OZO_EditKind kind);

    OZO_ProjLogMng* logManager = nullptr;
    OZO_OperStore store;
    OZO_OperStore::Position lastAdded = nullptr;
    std::vector<TipInfo> operationTips;
    OZO_RunView* view = nullptr;
    OZO_OpdMangr* operandManager = nullptr;
    QPoint scrollTarget;
    QRect scrollFocus_;
    // An edit's re-run keeps the edited operand as the focus until the run ends.
    bool focusKept_ = false;
    std::function<OZO_Oper*(int code)> createOperation;
    std::function<std::thread(std::function<void()>)> startThread;
    OZO_OpPicking picking_;
    OZO_OpExecution execution_;
    OZO_OpEditing editing_;
    OZO_OpBatch batch_;

    // What operationTips were last described from, so that adding an operation describes only that
    // one and the one added before it, whose Execute has since made the links its icons sit on: the
    // earlier operations have run and keep their tips. The tips of all but `last` lie at `offset`.
    struct TipsBasis {
        bool valid = false;
        size_t operations = 0;
        uint64_t removals = 0;
        const OZO_Oper* last = nullptr;
        size_t lastStart = 0;
        QPoint offset;
    };
    TipsBasis tipsBasis_;
    // The operation read for the next step, with what it was read from; taken by the step's run
    // while its block is unchanged.
    struct LoggedStep {
        std::unique_ptr<OZO_Oper> op;
        int line = -1;
        std::shared_ptr<const PackedLines> content;
        uint64_t version = 0;  // of the log's lines it was read from
    };
    LoggedStep nextStep_;
    int BuildLoggedOperation(int line, std::unique_ptr<OZO_Oper>& op, std::shared_ptr<const PackedLines>* content);
    bool HoldsLoggedStep(int line) const;
    void NoteTipsBasis(QPoint offset);
    bool DescribeAddedOperation(const OZO_Oper& op);
};
