// The window module's entry, found by name by the OZO program (workbench/main.cpp).
#include "workbench/window_program.h"

extern "C" __attribute__((visibility("default"))) int OzoWindowMain(int argc, char** argv) {
    return RunWindowProgram(argc, argv);
}
