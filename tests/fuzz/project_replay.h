#pragma once
#include "project/project_log_manager.h"

// The replay mode of fuzz_projects: a short log whose every block reads is run by the run loop as a
// project replay, headless, with every file path it names redirected into a private folder holding a
// 16 x 16 image of each type. Aborts on a replay that does not end.
void ReplayAcceptedLog(const OZO_ProjLogMng& parsed);
