#pragma once
// The files whose flush and rename were handed to a thread of their own (io/pending_saves.h) and are
// not yet in place or failed, by name: what reads and new saves of a file wait for.
#include <string>

namespace OZOio {

void MarkSavePending(const std::string& target);
void MarkSaveLanded(const std::string& target);

// Waits while a save of a file named like path is pending: the same name in any folder, so that a
// folder reached through a link or a relative path is never missed.
void WaitForPendingSave(const std::string& path);

// A save of a file named like path is pending.
bool IsSavePending(const std::string& path);

}  // namespace OZOio
