#pragma once

#include <new>

namespace OZOengine {

// The one exception that carries a status code out of an operation; the boundaries (the worker,
// replay, batches, the viewer's commands) catch it by this type and answer its code. It is no
// std::exception, so a handler of the standard library's failures never takes a status for one.
class RaisedStatus {
public:
    explicit RaisedStatus(int status) noexcept : status_(status) {}
    int Status() const noexcept { return status_; }

private:
    int status_;
};

// Leaves an operation with a status code: the only place a status is thrown.
[[noreturn]] inline void RaiseStatus(int status) { throw RaisedStatus(status); }

// Where an operation calls a kernel or an image slot, which answer a code: a failure leaves the
// operation raised, success goes on. The one way a returned code becomes a raised one.
inline void RaiseIfFailed(int status) {
    if (status != 0) RaiseStatus(status);
}

// The one place where a raised status becomes a returned one, for code that answers codes (the
// engine's slots, the operands' files and displays). Kernels return their codes; only calls with no
// room for one raise: pinning a store whose pixels cannot be reloaded (a constructor), a slot whose
// answer is a value (a mean, a pixel), and a failing block of a parallel loop (which must not end a
// pooled thread). work() answers a status; std::bad_alloc becomes memoryStatus, or passes on when
// that is 0.
template <class Work>
int GuardedStatus(Work&& work, int memoryStatus = 0) {
    try {
        return work();
    } catch (const RaisedStatus& raised) {
        return raised.Status();
    } catch (const std::bad_alloc&) {
        if (memoryStatus == 0) throw;
        return memoryStatus;
    }
}

}  // namespace OZOengine
