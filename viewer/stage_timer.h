#pragma once

// With OZO_VIEWER_TIMING set, the viewer writes "ozoImage stage <name> <ms>" lines to stderr, the
// milliseconds counted from the program's start; the start-up benchmark reads them.
namespace StageTimer {
void Mark(const char* stage);
}
