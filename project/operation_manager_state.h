#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "operands/operand.h"
#include "project/operation_store.h"
#include "project/step_states.h"

class OZO_Oper;
class OZO_OpMangr;
class OZO_Operand;
class QObject;

// The operation manager's state, one class per concern. The manager composes them and is the only
// code that changes them beyond the named commands below; everything else asks through the queries.

// Picking: the operation armed and waiting for its sources, and the operands picked so far.
// GUI thread only.
class OZO_OpPicking {
public:
    OZO_Oper* Pending() const { return pendingOperation_; }
    // The run loop has taken the pending operation over (or dropped it).
    void ForgetPending() { pendingOperation_ = nullptr; }
    bool WaitingForSources() const { return waitingForSources_; }
    void StopWaiting() { waitingForSources_ = false; }

private:
    friend class OZO_OpMangr;
    bool waitingForSources_ = false;
    std::vector<OZO_Operand*> picked_;
    OZO_Oper* pendingOperation_ = nullptr;
};

// Execution: the worker thread that runs one operation at a time, what it reports back, abort and
// interruption, and the replay in progress. The atomics are read on both threads; the worker holds
// the worker mutex while it runs an operation and the post mutex while it posts.
class OZO_OpExecution {
public:
    OZO_Oper* Current() const { return currentOperation_.load(); }
    // An operation runs: current, neither interrupted nor aborting.
    bool Running() const { return currentOperation_.load() && !interrupted_ && !abortRequested_; }
    void SetCurrent(OZO_Oper* op) { currentOperation_ = op; }
    // A region selection's operation, prepared and waiting for its window to close.
    OZO_Oper* Interactive() const { return interactiveOperation_; }
    void SetInteractive(OZO_Oper* op) { interactiveOperation_ = op; }
    bool Interrupted() const { return interrupted_.load(); }
    void SetInterrupted(bool on) { interrupted_ = on; }
    bool AbortRequested() const { return abortRequested_.load(); }
    void SetAbortRequested(bool on) { abortRequested_ = on; }
    bool CreatingDestinations() const { return creatingDestinations_.load(); }
    void SetCreatingDestinations(bool on) { creatingDestinations_ = on; }
    bool Replaying() const { return replaying_.load(); }
    void SetReplaying(bool on) { replaying_ = on; }
    // The worker's result while it runs; afterwards 0 or the status it ended with.
    static constexpr int kNoResultYet = 2;
    int WorkerResult() const { return workerResult_.load(); }
    void SetWorkerResult(int result) { workerResult_ = result; }
    bool WorkerEnded() const { return workerEnded_.load(); }
    void SetWorkerEnded(bool ended) { workerEnded_ = ended; }
    // The worker thread exists and has not ended.
    bool WorkerRunning() const;
    // Asks the worker to stop and waits until it has stored its result; the worker mutex is held
    // from then on, until Release.
    void RequestAbort();
    // Joins an ended worker (waiting up to a second for it to end) and clears what it reported;
    // false when the worker was still running and has been left alone.
    bool Release();
    // Waits for the worker thread to return.
    void Join();
    // A worker thread was started and has not been joined (it may have ended).
    bool HasWorker() const { return worker_.joinable(); }
    // Takes a thread that stands for the worker (tests).
    void SetWorker(std::thread worker) { worker_ = std::move(worker); }
    // Held by the worker while it runs an operation.
    std::timed_mutex& WorkerMutex() { return mutex_; }
    // Held by the worker while it posts and taken by the receiver before it reads a message: Qt's
    // event queue synchronises with futexes that ThreadSanitizer cannot see.
    std::mutex& PostMutex() { return postMutex_; }
    void SetWorkerTarget(QObject* target) { workerTarget_ = target; }
    // The time the last step took: its destinations' creation and its Execute.
    int64_t ElapsedMs() const { return elapsedMs_.load(); }
    void ResetElapsedMs() { elapsedMs_ = 0; }
    // A run step posted to the run loop and not yet taken: a run counts as going from its request
    // (a re-run's first step ends before the loop's first step). GUI thread only.
    bool RunStepQueued() const { return runStepQueued_; }
    void SetRunStepQueued(bool queued) { runStepQueued_ = queued; }

private:
    friend class OZO_OpMangr;
    std::atomic<int64_t> elapsedMs_{0};
    OZO_Oper* interactiveOperation_ = nullptr;
    std::atomic<OZO_Oper*> currentOperation_{nullptr};
    std::thread worker_;
    std::atomic<bool> workerEnded_{true};
    std::atomic<int> workerResult_{kNoResultYet};
    std::timed_mutex mutex_;
    std::atomic<bool> abortRequested_{false};
    std::atomic<bool> creatingDestinations_{false};
    std::atomic<bool> replaying_{false};
    std::atomic<bool> interrupted_{false};
    // Where the worker posts; set on the GUI thread before it starts.
    std::atomic<QObject*> workerTarget_{nullptr};
    // AbortOperation acquired the mutex; ReleaseWorker releases only then.
    bool abortHoldsMutex_ = false;
    bool runStepQueued_ = false;
    std::mutex postMutex_;
};

// Editing and undo: the edit mode (an operation inserted or replaced), the re-run an edit started,
// and the undo records. GUI thread only.
class OZO_OpEditing {
public:
    // One undo record: the number of records when it was pushed plus 1, the log's currentLine then,
    // and the store positions of the operations executed under it.
    struct operTrans {
        int number = 0;
        int line = -1;
        std::vector<OZO_OperStore::Position> positions;
    };
    using Records = std::vector<std::unique_ptr<operTrans>>;

    OZO_EditKind EditMode() const { return editMode_; }
    void SetEditMode(OZO_EditKind mode) { editMode_ = mode; }
    bool RerunPending() const { return rerunPending_; }
    void SetRerunPending(bool pending) { rerunPending_ = pending; }
    void SetRerunLine(int line) { rerunLine_ = line; }
    // The operand an operation replaces: picked sources must come before it.
    int ReplaceTargetId() const { return replaceTargetId_; }
    void SetReplaceTargetId(int id) { replaceTargetId_ = id; }
    // The edit and its re-run are over.
    void EndEdit() {
        editMode_ = OZO_EditKind::None;
        rerunPending_ = false;
        rerunLine_ = 0;
    }
    const Records& Transactions() const { return transactions_; }
    void PushRecord(std::unique_ptr<operTrans> record) { transactions_.push_back(std::move(record)); }
    // A new record for the steps to come, the log standing at `line`.
    void OpenRecord(int line) {
        auto record = std::make_unique<operTrans>();
        record->number = int(transactions_.size()) + 1;
        record->line = line;
        PushRecord(std::move(record));
    }
    void ClearRecords() { transactions_.clear(); }

private:
    friend class OZO_OpMangr;
    OZO_EditKind editMode_ = OZO_EditKind::None;
    bool rerunPending_ = false;
    int rerunLine_ = 0;
    int replaceTargetId_ = -1;
    Records transactions_;
    // The undo record covering the step being run (0: none was pushed for it), and the log line
    // before that step's block.
    size_t stepRecord_ = 0;
    int stepLine_ = -1;
    // The replayed step is one of a run of copies, which share one record with the operation after.
    bool inCopyGroup_ = false;
};

// Batch: the run mode.
class OZO_OpBatch {
public:
    OZO_RunMode RunMode() const { return runMode_.load(); }
    void SetRunMode(OZO_RunMode mode) { runMode_ = mode; }

private:
    friend class OZO_OpMangr;
    std::atomic<OZO_RunMode> runMode_{OZO_RunMode::Idle};
};
