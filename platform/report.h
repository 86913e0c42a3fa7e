#pragma once
#include <functional>
#include <string>

namespace ozo {

// Shows a message to the user (a message box with an OK button in the programs). The title is the
// caption; an empty title stands for the application title.
using ReportHook = std::function<void(const std::string& text, const std::string& title)>;

// Installs the hook through which Report() shows its messages; an empty hook restores the default,
// which writes "title: text" to stderr. Thread-safe.
void SetReportHook(ReportHook hook);

// Shows text through the installed hook; callable from any thread. An empty title is replaced by
// ApplicationTitle() before the hook sees it.
void Report(const std::string& text, const std::string& title = {});

// Caption of message boxes that have none of their own.
void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();

}  // namespace ozo
