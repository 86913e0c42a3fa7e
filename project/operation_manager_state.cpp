#include "project/operation_manager_state.h"

#include <chrono>

bool OZO_OpExecution::WorkerRunning() const { return stepHanded_ && !workerEnded_; }

void OZO_OpExecution::RequestAbort() {
    abortRequested_ = true;
    // Execute is never interrupted: wait in 10 ms slices until the worker has stored its result.
    // The mutex counts as taken over only once that result is there; taken before the worker
    // started, it is given back at once.
    while (!abortHoldsMutex_ && workerResult_ == kNoResultYet && !workerEnded_) {
        if (!mutex_.try_lock()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (workerResult_ != kNoResultYet || workerEnded_) {
            abortHoldsMutex_ = true;
        } else {
            mutex_.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

bool OZO_OpExecution::Release() {
    bool joined = true;
    if (stepHanded_) {
        for (int polls = 1; !workerEnded_ && polls < 1001; ++polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (workerEnded_) {
            AwaitIdle();
            stepHanded_ = false;
        } else {
            joined = false;
        }
    }
    currentOperation_ = nullptr;
    abortRequested_ = false;
    workerResult_ = 0;
    if (abortHoldsMutex_) {
        abortHoldsMutex_ = false;
        mutex_.unlock();
    }
    return joined;
}

void OZO_OpExecution::AwaitIdle() {
    std::unique_lock lock(handMutex_);
    idle_.wait(lock, [this] { return !busy_; });
}

void OZO_OpExecution::Join() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(handMutex_);
        stopThread_ = true;
    }
    handed_.notify_one();
    // A step handed last still runs to its end first.
    thread_.join();
    stepHanded_ = false;
}
