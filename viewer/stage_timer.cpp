/*
 * Prints a stage name with the milliseconds since this unit's static initialisation, flushed at
 * once; the environment variable is looked up once, before any call from main.
 */
#include "viewer/stage_timer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
const auto gStart = std::chrono::steady_clock::now();
const bool gEnabled = std::getenv("OZO_VIEWER_TIMING") != nullptr;
}  // namespace

void StageTimer::Mark(const char* stage) {
    if (!gEnabled) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gStart).count();
    std::fprintf(stderr, "ozoImage stage %s %.1f\n", stage, ms);
    std::fflush(stderr);
}
