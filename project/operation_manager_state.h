#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <condition_variable>
#include <thread>
#include <vector>

#include "operands/operand.h"
#include "project/operation_store.h"
#include "project/step_states.h"

class OZO_Oper;
class OZO_OpMangr;
class OZO_Operand;
class QObject;

// The operation manager's state, one class per concern. Only the manager changes it, through its
// commands (operation_manager.h); everything else reads it through the queries.

// Picking: the operation armed and waiting for its sources, and the operands picked so far.
// GUI thread only.
class OZO_OpPicking {
public:
    OZO_Oper* Pending() const { return pendingOperation_; }
    bool WaitingForSources() const { return waitingForSources_; }
    // An operation armed from a menu holds the view: from the arming until the run step that takes
    // it (past its last source's pick), Esc or the end of a run. Menus, the edit modes' clicks and
    // the operation commands wait meanwhile.
    bool Armed() const { return armed_; }

private:
    friend class OZO_OpMangr;
    bool waitingForSources_ = false;
    bool armed_ = false;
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
    // A region selection's operation, prepared and waiting for its window to close.
    OZO_Oper* Interactive() const { return interactiveOperation_; }
    bool Interrupted() const { return interrupted_.load(); }
    bool AbortRequested() const { return abortRequested_.load(); }
    bool CreatingDestinations() const { return creatingDestinations_.load(); }
    bool Replaying() const { return replaying_.load(); }
    // The replay of a project opened or reloaded, from the reload until its run ends: a step later
    // than Replaying(), which ends at the log's last line. Meanwhile the project is not marked
    // modified, Esc interrupts the run, the view repaints later and the steps' times are logged.
    // GUI thread only.
    bool ReplayingOpened() const { return replayingOpened_; }
    // The steps that run are the log's rather than the user's: a replay, redo, re-run or pass, or an
    // opened project's replay whose run has not ended yet.
    bool ReplayGoing() const { return Replaying() || replayingOpened_; }
    // 0 or the status the worker ended its step with; none while it runs or when no step ran.
    std::optional<int> WorkerResult() const {
        const int64_t result = workerResult_.load();
        return result == kNoResultYet ? std::nullopt : std::optional<int>(int(result));
    }
    bool WorkerEnded() const { return workerEnded_.load(); }
    // The worker has been handed a step and has not ended it.
    bool WorkerRunning() const;
    // The worker was handed a step that has not been released (it may have ended).
    bool HasWorker() const { return stepHanded_.load(); }
    // The time the last step took: its destinations' creation and its Execute.
    int64_t ElapsedMs() const { return elapsedMs_.load(); }
    // A run step posted to the run loop and not yet taken: a run counts as going from its request
    // (a re-run's first step ends before the loop's first step). GUI thread only.
    bool RunStepQueued() const { return runStepQueued_; }

private:
    friend class OZO_OpMangr;
    // Asks the worker to stop and waits until it has stored its result; the worker mutex is held
    // from then on, until Release.
    void RequestAbort();
    // Releases an ended step (waiting up to a second for it to end) and clears what it reported;
    // false when the worker was still running and has been left alone.
    bool Release();
    // Waits until the worker has returned from the step it was handed last, if any.
    void AwaitIdle();
    // Hands the worker its next step; the thread is started by `start` when there is none yet (a
    // step's thread would cost a start for every step of every pass). Throws what `start` throws.
    template <class Start>
    void Hand(Start&& start) {
        if (!thread_.joinable()) {
            stopThread_ = false;
            thread_ = start();
        }
        {
            std::lock_guard lock(handMutex_);
            pending_ = true;
            busy_ = true;
        }
        stepHanded_ = true;
        handed_.notify_one();
    }
    // The worker thread's loop: runs each step handed to it, until Join.
    template <class Step>
    void Serve(Step&& step) {
        for (;;) {
            {
                std::unique_lock lock(handMutex_);
                handed_.wait(lock, [this] { return pending_ || stopThread_; });
                if (!pending_) return;
                pending_ = false;
            }
            step();
            {
                std::lock_guard lock(handMutex_);
                busy_ = false;
            }
            idle_.notify_all();
        }
    }
    // Runs the step on the calling thread instead of the worker's, the step counted as handed: what
    // follows (the done message, the release) is what follows a step that a worker has ended.
    template <class Step>
    void RunHere(Step&& step) {
        stepHanded_ = true;
        step();
    }
    // Ends the worker thread once it has returned from its step, and joins it.
    void Join();

    std::atomic<int64_t> elapsedMs_{0};
    OZO_Oper* interactiveOperation_ = nullptr;
    std::atomic<OZO_Oper*> currentOperation_{nullptr};
    // The worker, kept from step to step until the project closes.
    std::thread thread_;
    // Guards pending_, busy_ and stopThread_.
    std::mutex handMutex_;
    std::condition_variable handed_;
    std::condition_variable idle_;
    bool pending_ = false;  // a step handed, not yet begun
    bool busy_ = false;  // a step handed, not yet returned from
    bool stopThread_ = false;
    // A step was handed and has not been released.
    std::atomic<bool> stepHanded_{false};
    std::atomic<bool> workerEnded_{true};
    // Below every int, so that no status can be taken for it.
    static constexpr int64_t kNoResultYet = int64_t(std::numeric_limits<int>::min()) - 1;
    std::atomic<int64_t> workerResult_{kNoResultYet};
    // Held by the worker while it runs an operation.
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
    bool replayingOpened_ = false;
    // Steps run here leave their done message in doneHere_ (its wParam) for the host's loop.
    bool keepsDoneHere_ = false;
    std::optional<uint64_t> doneHere_;
    // Held by the worker while it posts and taken by the receiver before it reads a message: Qt's
    // event queue synchronises with futexes that ThreadSanitizer cannot see.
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
    bool RerunPending() const { return rerunPending_; }
    // The operand an operation replaces: picked sources must come before it.
    int ReplaceTargetId() const { return replaceTargetId_; }
    const Records& Transactions() const { return transactions_; }

private:
    friend class OZO_OpMangr;
    // The edit's re-run is over.
    void EndRerun() {
        rerunPending_ = false;
        rerunLine_ = 0;
    }
    // A new record for the steps to come, the log standing at `line`.
    void OpenRecord(int line) {
        auto record = std::make_unique<operTrans>();
        record->number = int(transactions_.size()) + 1;
        record->line = line;
        transactions_.push_back(std::move(record));
    }

    OZO_EditKind editMode_ = OZO_EditKind::None;
    bool rerunPending_ = false;
    int rerunLine_ = 0;
    int replaceTargetId_ = -1;
    // The id the next source copy of an insert-after gets, counted on from the first source's.
    int editIdCounter_ = -1;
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

private:
    friend class OZO_OpMangr;
    std::atomic<OZO_RunMode> runMode_{OZO_RunMode::Idle};
};
