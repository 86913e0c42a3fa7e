/*
 * Turns a tree of menu nodes into a QMenu, runs it at a point and posts the chosen command id to
 * the view. TrackMenu is the one place a menu runs, so a tracker set there replaces the
 * interactive menu for every caller.
 */
#include "operand_views/context_menus.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <memory>
#include <mutex>

#include "operands/image_operand.h"
#include "operands/operand.h"
#include "platform/events/message_receiver.h"
#include "platform/events/window_messages.h"
#include "platform/report.h"

namespace {

// Guards tracker, which SetMenuTracker may replace while another thread copies it.
std::mutex trackerMutex;
MenuTracker tracker;

// Calls itself for nested popups; a separator is recognised first, so its other fields are not
// looked at.
void AddItems(QMenu* menu, const MenuNode& popup) {
    for (const MenuNode& item : popup.items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
            sub->setEnabled(!item.greyed);
            AddItems(sub, item);
        } else {
            QAction* action = menu->addAction(QString::fromStdString(item.text));
            // The id travels in the action's data, where TrackMenu reads it back after the choice.
            action->setData(item.id);
            action->setEnabled(!item.greyed);
            if (item.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
    }
}

}  // namespace

QMenu* BuildQMenu(const MenuNode& popup, QWidget* parent) {
    auto* menu = new QMenu(QString::fromStdString(popup.text), parent);
    AddItems(menu, popup);
    return menu;
}

void SetMenuTracker(MenuTracker t) {
    std::lock_guard lock(trackerMutex);
    tracker = std::move(t);
}

int TrackMenu(QMenu& menu, QPoint globalPoint) {
    MenuTracker t;
    {
        std::lock_guard lock(trackerMutex);
        // Copied so that the call below runs without the lock; a tracker may then call
        // SetMenuTracker without deadlock.
        t = tracker;
    }
    if (t) return t(menu, globalPoint);
    QAction* chosen = menu.exec(globalPoint);
    // 0 stands for a menu dismissed without a choice, so an item with id 0 posts no command
    // either.
    return chosen ? chosen->data().toInt() : 0;
}

bool TrackPopupForView(const MenuNode& popup, QWidget* view, QPoint point) {
    if (!view || popup.items.empty()) return false;
    // The view is the menu's parent, but the menu is deleted on return rather than piling up until
    // the view goes.
    std::unique_ptr<QMenu> menu(BuildQMenu(popup, view));
    const int command = TrackMenu(*menu, view->mapToGlobal(point));
    if (command != 0) ozo::PostMessage(view, ozo::WM_COMMAND, uint64_t(command), 0);
    // True means the menu was shown, even if nothing was chosen.
    return true;
}

void ShowOperandContextMenu(OZO_View* view, OZO_Operand& operand, QPoint point, OZO_EditKind variant) {
    if (auto* value = dynamic_cast<OZO_ValDoc*>(&operand)) {
        TrackPopupForView(ValueContextPopup(*value, variant), view, point);
    } else if (dynamic_cast<OZO_ImgDoc*>(&operand)) {
        // False here means an empty popup or no view, which is reported for images only; operands
        // of other kinds get no menu.
        if (!TrackPopupForView(ImageContextPopup(static_cast<OZO_ImgDoc&>(operand), variant), view, point))
            ozo::Report("Menu item not set");
    }
}
