#include "engine/report_hook.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace OZOengine {

namespace {

std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}

ReportHook& CurrentHook() {
    static ReportHook hook;
    return hook;
}

}  // namespace

ReportHook SetReportHook(ReportHook hook) {
    std::lock_guard lock(HookMutex());
    return std::exchange(CurrentHook(), std::move(hook));
}

void Report(const std::string& text, const std::string& title) {
    ReportHook hook;
    {
        std::lock_guard lock(HookMutex());
        hook = CurrentHook();
    }
    // Called outside the lock: a message box may run a message loop that reports again.
    if (hook) {
        hook(text, title);
    } else {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
}

}  // namespace OZOengine
