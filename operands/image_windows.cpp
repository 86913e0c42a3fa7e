/*
 * Publishes one process-wide windows pointer, null until set.
 */
#include "operands/image_windows.h"

#include <atomic>

namespace {
std::atomic<OZO_ImageWindows*> installed{nullptr};
}  // namespace

// Release pairs with the acquire load, so readers see a fully constructed object.
void SetImageWindows(OZO_ImageWindows* windows) { installed.store(windows, std::memory_order_release); }

OZO_ImageWindows* ImageWindows() { return installed.load(std::memory_order_acquire); }
