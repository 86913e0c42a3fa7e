#pragma once
#include <functional>
#include <string>

namespace OZOengine {

// Shows a message to the user from code that has no window of its own. The application installs a
// hook that opens a message box; until it does, messages go to the standard error stream.
using ReportHook = std::function<void(const std::string& text, const std::string& title)>;

// Installs the hook (an empty one restores the standard error stream) and returns the previous one.
ReportHook SetReportHook(ReportHook hook);

void Report(const std::string& text, const std::string& title);

}  // namespace OZOengine
