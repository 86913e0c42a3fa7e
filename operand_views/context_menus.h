#pragma once
#include <QPoint>
#include <functional>

#include "operand_views/project_view.h"
#include "operands/context_menu.h"
#include "operands/operand.h"

class OZO_Operand;
class QMenu;
class QWidget;

// The popup as a QMenu: each action carries its command id as data.
QMenu* BuildQMenu(const MenuNode& popup, QWidget* parent);

// Shows a menu at a global point and answers the chosen command id, 0 for none. Replaceable, so
// that tests answer for the user; the default runs QMenu::exec.
using MenuTracker = std::function<int(QMenu& menu, QPoint globalPoint)>;
void SetMenuTracker(MenuTracker tracker);
int TrackMenu(QMenu& menu, QPoint globalPoint);

// Tracks the popup for the view at a point of its client area and posts the chosen command to it
// (WM_COMMAND, wParam the command id). False when the menu could not be built or shown.
bool TrackPopupForView(const MenuNode& popup, QWidget* view, QPoint point);

// The operand's context menu (ValueContextPopup, ImageContextPopup) for the operand manager's
// placement mode (operations, insert before, insert after), tracked for the view at a point of its
// client area.
void ShowOperandContextMenu(OZO_View* view, OZO_Operand& operand, QPoint point, OZO_EditKind variant);
