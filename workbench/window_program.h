#pragma once
// The window program: the workbench's application, its first window and its event loop. The OZO
// program reaches it through the window module (workbench/window/), so that a run without a window
// never loads the window system's libraries.

int RunWindowProgram(int argc, char** argv);
