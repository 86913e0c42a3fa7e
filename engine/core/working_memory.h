#pragma once
// Working memory that a user's value sizes (a window's offset lists, sums per radius, a line's
// points) is weighed before it is taken: a value far beyond what the machine holds is refused with
// the kernel's memory status instead of growing until the system ends the process.
#include <cstdint>

namespace OZOengine {

// Whether `bytes` more can be had now: weighed against the memory status (a control group's limit
// included), blocks kept for reuse given back first when they stand in the way. Amounts below a
// huge block always pass.
bool WorkingMemoryAvailable(uint64_t bytes) noexcept;

}  // namespace OZOengine
