#pragma once
// What no command of the operation manager leaves visible: the abort flag, set and cleared within
// one abort while the GUI thread waits, and the mutex the worker holds while it runs an operation.
// Everything else a test reaches through the manager's own commands (a running step: held_step.h).
#include <mutex>

#include "project/operation_manager.h"

class OZO_RunStateProbe {
public:
    explicit OZO_RunStateProbe(OZO_OpMangr& manager) : m_(manager) {}

    void SetAbortRequested(bool on) { m_.execution_.abortRequested_ = on; }
    std::timed_mutex& WorkerMutex() { return m_.execution_.mutex_; }

private:
    OZO_OpMangr& m_;
};
