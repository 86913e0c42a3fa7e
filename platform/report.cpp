/*
 * Keeps one hook and one default caption for the whole program, both guarded by a single mutex,
 * and sends each message to the hook or to stderr.
 */
#include "platform/report.h"

#include <cstdio>
#include <mutex>

namespace ozo {
namespace {

// Built at the first call, so a report made during another file's static initialisation finds it
// ready.
std::mutex& ReportMutex() {
    static std::mutex mutex;
    return mutex;
}

ReportHook& Hook() {
    static ReportHook hook;
    return hook;
}

std::string& Title() {
    static std::string title;
    return title;
}

}  // namespace

void SetReportHook(ReportHook hook) {
    std::lock_guard<std::mutex> lock(ReportMutex());
    Hook() = std::move(hook);
}

void SetApplicationTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(ReportMutex());
    Title() = title;
}

std::string ApplicationTitle() {
    std::lock_guard<std::mutex> lock(ReportMutex());
    return Title();
}

void Report(const std::string& text, const std::string& title) {
    ReportHook hook;
    std::string caption = title;
    {
        std::lock_guard<std::mutex> lock(ReportMutex());
        // A copy, so that a SetReportHook on another thread cannot destroy the function while it
        // runs.
        hook = Hook();
        if (caption.empty()) {
            caption = Title();
        }
    }
    // The hook runs outside the lock: a message box may take long and may itself report.
    if (hook) {
        hook(text, caption);
    } else {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
}

}  // namespace ozo
