// The project view's command table.
#include "workbench/ozo_view.h"

bool COzoView::OnCommand(int) { return false; }

std::optional<bool> COzoView::CommandEnabled(int) const { return std::nullopt; }
