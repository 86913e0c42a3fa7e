#pragma once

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

}  // namespace OZOengine
