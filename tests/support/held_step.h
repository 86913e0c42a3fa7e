#pragma once
// A step started on the manager's own worker whose Execute runs until the test lets it go or the
// manager aborts it: the manager stands where a long operation leaves it, through its own commands.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "operations/unit_operations.h"
#include "project/operation_manager.h"

namespace ozotest {

class HeldStep {
public:
    // Started with no undo record open, so that no undo takes the operation from the worker.
    // duringCreation runs while the manager creates the step's destinations, before the worker starts;
    // duringAbort on the worker once an abort is asked for, while the aborting thread waits for it.
    explicit HeldStep(OZO_OpMangr& manager, std::function<void()> duringCreation = {},
                      std::function<void()> duringAbort = {})
        : latch_(std::make_shared<Latch>()) {
        op_ = new HeldOp(manager, latch_, std::move(duringCreation), std::move(duringAbort));
        started_ = manager.RunOperation(op_);
    }
    HeldStep(const HeldStep&) = delete;
    HeldStep& operator=(const HeldStep&) = delete;
    ~HeldStep() { Release(); }

    // RunOperation's result: 0 once the worker has the step.
    int Started() const { return started_; }
    // Owned by the manager's store.
    OZO_Oper* Operation() const { return op_; }
    // Waits until the worker is in Execute: an abort asked for before then skips it.
    bool WaitUntilExecuting() {
        std::unique_lock lock(latch_->mutex);
        return latch_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return latch_->executing; });
    }
    // Execute returns.
    void Release() {
        std::lock_guard lock(latch_->mutex);
        latch_->released = true;
        latch_->changed.notify_all();
    }

private:
    // Shared with the operation: the worker may still be in Execute when the test lets go.
    struct Latch {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool executing = false;
    };
    class HeldOp : public OZO_unitOp {
    public:
        // Borrows a one-source code; it makes no destinations.
        HeldOp(const OZO_OpMangr& manager, std::shared_ptr<Latch> latch, std::function<void()> duringCreation,
               std::function<void()> duringAbort)
            : OZO_unitOp(26),
              manager_(manager),
              latch_(std::move(latch)),
              duringCreation_(std::move(duringCreation)),
              duringAbort_(std::move(duringAbort)) {}
        void CreateDestinations() override {
            if (duringCreation_) duringCreation_();
        }
        // Without sources it has no links to draw.
        void BuildLinks() override {}
        int Execute() override {
            std::unique_lock lock(latch_->mutex);
            latch_->executing = true;
            latch_->changed.notify_all();
            while (!latch_->released && !manager_.Execution().AbortRequested())
                latch_->changed.wait_for(lock, std::chrono::milliseconds(1));
            lock.unlock();
            if (duringAbort_ && manager_.Execution().AbortRequested()) duringAbort_();
            return 0;
        }

    private:
        const OZO_OpMangr& manager_;
        std::shared_ptr<Latch> latch_;
        std::function<void()> duringCreation_;
        std::function<void()> duringAbort_;
    };

    std::shared_ptr<Latch> latch_;
    OZO_Oper* op_ = nullptr;
    int started_ = -1;
};

}  // namespace ozotest
