#pragma once
// `OZO --run project.ozj`: the project and every pass of its file lists, replayed without a window,
// ending with an exit status (project/run/run_plan.h).

// True when the command line asks for a run without a window (or for --help).
bool IsRunCommand(int argc, char** argv);

// Runs the command line's project and returns the process's exit status (or prints the help, or
// "OZO <version>"). Makes a temporary folder of its own (removed at the end) before the application
// starts, under a QCoreApplication: no window system is opened. It takes no single-instance lock.
int RunWithoutWindow(int argc, char** argv, const char* version);
