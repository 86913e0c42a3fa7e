#pragma once
// Stages states of the operation manager that only a live worker or a waiting window would produce
// (an operation running, aborting, creating its destinations, a region selection waiting, an edit's
// re-run pending), so that a test can ask what the view and the document do meanwhile. Everything
// else a test changes through the manager's own commands.
#include <mutex>
#include <thread>
#include <utility>

#include "project/operation_manager.h"

class OZO_RunStateProbe {
public:
    explicit OZO_RunStateProbe(OZO_OpMangr& manager) : m_(manager) {}

    void SetCurrent(OZO_Oper* op) { m_.execution_.currentOperation_ = op; }
    void SetInteractive(OZO_Oper* op) { m_.execution_.interactiveOperation_ = op; }
    void SetInterrupted(bool on) { m_.execution_.interrupted_ = on; }
    void SetAbortRequested(bool on) { m_.execution_.abortRequested_ = on; }
    void SetCreatingDestinations(bool on) { m_.execution_.creatingDestinations_ = on; }
    void SetWorkerResult(int result) { m_.execution_.workerResult_ = result; }
    void SetWorkerEnded(bool ended) { m_.execution_.workerEnded_ = ended; }
    // A thread that stands for the worker.
    void SetWorker(std::thread worker) { m_.execution_.worker_ = std::move(worker); }
    std::timed_mutex& WorkerMutex() { return m_.execution_.mutex_; }
    void SetRerun(int line) {
        m_.editing_.rerunPending_ = true;
        m_.editing_.rerunLine_ = line;
    }

private:
    OZO_OpMangr& m_;
};
