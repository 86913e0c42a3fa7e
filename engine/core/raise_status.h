#pragma once

namespace OZOengine {

// Leaves an operation with a status code. The status travels as a plain int so that every
// catch (int) on the way out still takes it.
[[noreturn]] inline void RaiseStatus(int status) { throw status; }

}  // namespace OZOengine
