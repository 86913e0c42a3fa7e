#pragma once

// Installs what the operands ask of the window system: the image operands' windows (the region
// selection window, the pixel editor; operands/image_windows.h) and the viewer server the viewer
// launches register with (operands/viewer_launch.h). A program calls it once its QApplication
// exists; so do the window tests.
void InstallOperandWindows();
