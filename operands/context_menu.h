#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A menu as data: an item is a command (id and text), a separator, or a popup holding items. The
// menu resources are built as data, greyed and checked as data, and only then turned into a QMenu,
// so that what a menu offers can be checked without showing it (operand_views/context_menus.h builds
// and shows them).
struct MenuNode {
    int id = 0;
    std::string text;
    bool greyed = false;
    bool checked = false;
    bool separator = false;
    std::vector<MenuNode> items;

    bool IsPopup() const { return !items.empty(); }
    // The item at the path of texts ("Unary", "Functions", "ABS()"); null when there is none.
    const MenuNode* Find(std::initializer_list<std::string_view> path) const;

    // Building menus as data.
    static MenuNode Command(int id, std::string text, bool greyed = false) {
        MenuNode n;
        n.id = id;
        n.text = std::move(text);
        n.greyed = greyed;
        return n;
    }
    static MenuNode Popup(std::string text, std::vector<MenuNode> items) {
        MenuNode n;
        n.text = std::move(text);
        n.items = std::move(items);
        return n;
    }
    static MenuNode Separator() {
        MenuNode n;
        n.separator = true;
        return n;
    }
};

// Flags of the item searches, as the platform's menu functions took them.
inline constexpr int MENU_ENABLED = 0;
inline constexpr int MENU_GREYED = 1;
inline constexpr int MENU_UNCHECKED = 0;
inline constexpr int MENU_CHECKED = 8;

// The first item whose text equals text exactly (mnemonic markers included), searched in the menu
// by position and then, depth first, in its popups: enabled (flags 0) or greyed (1). 0 when found,
// ST_MENU_ITEM_MISSING (8001) when not.
int EnableMenuItemByText(MenuNode& menu, std::string_view text, int flags);
// The same search; the item is checked (flags 8) or unchecked (0).
int CheckMenuItemByText(MenuNode& menu, std::string_view text, int flags);

// Menu resources by id: the menu bar holding one titled popup. An unknown id gives an empty menu.
MenuNode LoadMenuResource(int resourceId);
// The text of a command of the operand menus without its mnemonic markers ("Dilate sym. kernel"),
// as the user chose it; empty when no operand menu carries the command.
std::string OperandCommandText(int commandId);

// Resource ids of the operand menus.
namespace menu_ids {
inline constexpr int kValueOperations = 157;
inline constexpr int kValueInsertAfter = 441;
inline constexpr int kInsertInputBefore = 442;
}  // namespace menu_ids

// The operations and insert-after menu resources of an image type code (8 and 9 share theirs); 0
// for an unknown code.
int ImageOperationsMenuId(int typeCode);
int ImageInsertAfterMenuId(int typeCode);
