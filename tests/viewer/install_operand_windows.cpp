// The window tests' programs answer the operands' requests for windows as the workbench does.
#include "operand_views/operand_windows.h"

namespace {
const bool installed = (InstallOperandWindows(), true);
}  // namespace
