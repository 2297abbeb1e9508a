// Popup menus: items and their flags, addressed by position or by command,
// and TrackPopupMenu as a modal loop that the test answers by opening
// submenus, choosing an item or cancelling.
#include <map>

#include "sim_internal.h"

namespace sim {
namespace {

std::map<uintptr_t, MenuRecord>& MenuTable() {
    static std::map<uintptr_t, MenuRecord> table;
    return table;
}
uintptr_t nextMenuHandle = 0x50010;

struct ItemRef {
    MenuRecord* menu = nullptr;
    size_t position = 0;
    MenuItemRecord* item() const { return &menu->items[position]; }
};

// By command the system searches the menu and, depth first, its submenus: an
// item of a submenu can be addressed through the menu that holds it.
bool FindByCommand(MenuRecord* menu, UINT id, ItemRef* found, int depth) {
    for (size_t i = 0; i < menu->items.size(); ++i) {
        if (menu->items[i].id == id) {
            *found = ItemRef{menu, i};
            return true;
        }
        MenuRecord* sub = FindMenuRecord(menu->items[i].submenu);
        if (sub != nullptr && depth < 32 && FindByCommand(sub, id, found, depth + 1)) {
            return true;
        }
    }
    return false;
}

bool Locate(HMENU handle, UINT position, UINT flags, ItemRef* found) {
    MenuRecord* menu = FindMenuRecord(handle);
    if (menu == nullptr) {
        return false;
    }
    if (flags & MF_BYPOSITION) {
        if (position >= menu->items.size()) {
            return false;
        }
        *found = ItemRef{menu, position};
        return true;
    }
    return FindByCommand(menu, position, found, 0);
}

// The item that AppendMenuA, InsertMenuA and ModifyMenuA describe; false
// when a popup item names no menu.
bool MakeItem(UINT flags, UINT_PTR idOrSubmenu, LPCSTR text, MenuItemRecord* item) {
    item->flags = flags & ~static_cast<UINT>(MF_BYPOSITION);
    item->id = static_cast<UINT>(idOrSubmenu);
    item->submenu = nullptr;
    item->text.clear();
    if (flags & MF_POPUP) {
        item->submenu = reinterpret_cast<HMENU>(idOrSubmenu);
        if (FindMenuRecord(item->submenu) == nullptr) {
            return false;
        }
    }
    if (!(flags & MF_SEPARATOR) && text != nullptr) {
        item->text = text;
    }
    return true;
}

bool Choosable(const MenuItemRecord& item) {
    return !(item.flags & (MF_GRAYED | MF_DISABLED));
}

PopupMenuRecord& RequireOpenPopup() {
    PopupMenuRecord* popup = OpenPopupMenu();
    if (popup == nullptr) {
        throw Failure("no popup menu is open");
    }
    return *popup;
}

MenuItemRecord& RequireItem(const PopupMenuRecord& popup, size_t level, size_t position) {
    MenuRecord* menu = level < popup.levels.size() ? FindMenuRecord(popup.levels[level]) : nullptr;
    if (menu == nullptr || position >= menu->items.size()) {
        throw Failure("the open popup menu has no such item");
    }
    return menu->items[position];
}

}  // namespace

MenuRecord* FindMenuRecord(HMENU menu) {
    auto it = MenuTable().find(reinterpret_cast<uintptr_t>(menu));
    return it != MenuTable().end() ? &it->second : nullptr;
}

std::vector<PopupMenuRecord>& PopupMenus() {
    static std::vector<PopupMenuRecord> popups;
    return popups;
}

PopupMenuRecord* OpenPopupMenu() {
    for (PopupMenuRecord& popup : PopupMenus()) {
        if (popup.open) {
            return &popup;
        }
    }
    return nullptr;
}

void OpenSubmenuOfItem(size_t level, size_t position) {
    PopupMenuRecord& popup = RequireOpenPopup();
    MenuItemRecord& item = RequireItem(popup, level, position);
    if (item.submenu == nullptr) {
        throw Failure("the menu item \"" + item.text + "\" opens no submenu");
    }
    if (!Choosable(item)) {
        throw Failure("the menu item \"" + item.text + "\" is grey and does not open");
    }
    const HMENU submenu = item.submenu;
    const HWND owner = popup.owner;
    popup.levels.resize(level + 1);
    popup.levels.push_back(submenu);
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(submenu),
                 MAKELPARAM(position, FALSE));
}

void ChooseMenuItem(size_t level, size_t position) {
    PopupMenuRecord& popup = RequireOpenPopup();
    MenuItemRecord& item = RequireItem(popup, level, position);
    if (item.flags & MF_SEPARATOR) {
        throw Failure("a separator cannot be chosen");
    }
    if (item.submenu != nullptr) {
        throw Failure("the menu item \"" + item.text + "\" opens a submenu; it runs no command");
    }
    if (!Choosable(item)) {
        throw Failure("the menu item \"" + item.text + "\" is grey and cannot be chosen");
    }
    popup.chosen = item.id;
    popup.open = false;
}

void CancelPopupMenu() {
    PopupMenuRecord& popup = RequireOpenPopup();
    popup.chosen = 0;
    popup.open = false;
}

}  // namespace sim

using namespace sim;

HMENU WINAPI CreatePopupMenu(void) {
    HMENU handle = reinterpret_cast<HMENU>(nextMenuHandle);
    nextMenuHandle += 4;
    MenuTable()[reinterpret_cast<uintptr_t>(handle)] = MenuRecord{handle, {}};
    return handle;
}

// A menu's submenus go with it.
BOOL WINAPI DestroyMenu(HMENU menu) {
    MenuRecord* record = FindMenuRecord(menu);
    if (record == nullptr) {
        SetLastError(1401);  // ERROR_INVALID_MENU_HANDLE
        return FALSE;
    }
    std::vector<HMENU> submenus;
    for (const MenuItemRecord& item : record->items) {
        if (item.submenu != nullptr) {
            submenus.push_back(item.submenu);
        }
    }
    MenuTable().erase(reinterpret_cast<uintptr_t>(menu));
    for (HMENU submenu : submenus) {
        DestroyMenu(submenu);
    }
    return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text) {
    MenuRecord* record = FindMenuRecord(menu);
    MenuItemRecord item;
    if (record == nullptr || !MakeItem(flags, idOrSubmenu, text, &item)) {
        SetLastError(1401);
        return FALSE;
    }
    record->items.push_back(item);
    return TRUE;
}

// By position the new item goes before the one at that position (at the end
// for a position past the last); by command before the item with that id.
BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text) {
    MenuRecord* record = FindMenuRecord(menu);
    MenuItemRecord item;
    if (record == nullptr || !MakeItem(flags, idOrSubmenu, text, &item)) {
        SetLastError(1401);
        return FALSE;
    }
    if (flags & MF_BYPOSITION) {
        const size_t at = position < record->items.size() ? position : record->items.size();
        record->items.insert(record->items.begin() + static_cast<std::ptrdiff_t>(at), item);
        return TRUE;
    }
    ItemRef found;
    if (!FindByCommand(record, position, &found, 0)) {
        SetLastError(1456);  // ERROR_MENU_ITEM_NOT_FOUND
        return FALSE;
    }
    found.menu->items.insert(
        found.menu->items.begin() + static_cast<std::ptrdiff_t>(found.position), item);
    return TRUE;
}

// Replacing an item that opens a submenu destroys that submenu.
BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text) {
    ItemRef found;
    MenuItemRecord item;
    if (!Locate(menu, position, flags, &found)) {
        SetLastError(1456);
        return FALSE;
    }
    if (!MakeItem(flags, idOrSubmenu, text, &item)) {
        SetLastError(1401);
        return FALSE;
    }
    const HMENU old = found.item()->submenu;
    *found.item() = item;
    if (old != nullptr && old != item.submenu) {
        DestroyMenu(old);
    }
    return TRUE;
}

// Deleting an item that opens a submenu destroys that submenu.
BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags) {
    ItemRef found;
    if (!Locate(menu, position, flags, &found)) {
        SetLastError(1456);
        return FALSE;
    }
    const HMENU submenu = found.item()->submenu;
    found.menu->items.erase(found.menu->items.begin() +
                            static_cast<std::ptrdiff_t>(found.position));
    if (submenu != nullptr) {
        DestroyMenu(submenu);
    }
    return TRUE;
}

int WINAPI GetMenuItemCount(HMENU menu) {
    MenuRecord* record = FindMenuRecord(menu);
    return record != nullptr ? static_cast<int>(record->items.size()) : -1;
}

// Returns the previous check state, or -1 when there is no such item.
DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT check) {
    ItemRef found;
    if (!Locate(menu, id, check, &found)) {
        return 0xFFFFFFFF;
    }
    MenuItemRecord* item = found.item();
    const DWORD previous = item->flags & MF_CHECKED;
    if (check & MF_CHECKED) {
        item->flags |= MF_CHECKED;
    } else {
        item->flags &= ~static_cast<UINT>(MF_CHECKED);
    }
    return previous;
}

// An item that opens a submenu answers with its flags in the low byte and
// the submenu's item count in the high byte.
UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags) {
    ItemRef found;
    if (!Locate(menu, id, flags, &found)) {
        return 0xFFFFFFFF;
    }
    const MenuItemRecord* item = found.item();
    if (MenuRecord* sub = FindMenuRecord(item->submenu)) {
        return (static_cast<UINT>(sub->items.size()) << 8) | (item->flags & 0xFF);
    }
    return item->flags;
}

// The group is the run of items from the first to the last, in the menu that
// holds the first; the checked item becomes a radio item, the others lose
// both the mark and the radio type.
BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    ItemRef from;
    ItemRef to;
    if (!Locate(menu, first, flags, &from) || !Locate(menu, last, flags, &to) ||
        from.menu != to.menu || from.position > to.position) {
        return FALSE;
    }
    bool checked = false;
    for (size_t i = from.position; i <= to.position; ++i) {
        MenuItemRecord& item = from.menu->items[i];
        const bool isCheck = (flags & MF_BYPOSITION) ? i == check : item.id == check;
        if (isCheck && !checked) {
            item.flags |= MF_CHECKED | MFT_RADIOCHECK;
            checked = true;
        } else {
            item.flags &= ~static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK);
        }
    }
    return checked ? TRUE : FALSE;
}

// Modal, like the system's: the owner gets WM_INITMENUPOPUP as the popup
// opens, messages go on being dispatched while it is open, and a chosen
// command is posted to the owner as WM_COMMAND after the popup has closed
// (or returned, with TPM_RETURNCMD). The popup closes by itself when its
// owner or its menu goes away.
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (FindMenuRecord(menu) == nullptr) {
        SetLastError(1401);
        return FALSE;
    }
    if (FindWindowRecord(owner) == nullptr) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    if (OpenPopupMenu() != nullptr) {
        SetLastError(1446);  // ERROR_POPUP_ALREADY_ACTIVE
        return FALSE;
    }
    PopupMenuRecord popup;
    popup.menu = menu;
    popup.owner = owner;
    popup.at = POINT{x, y};
    popup.flags = flags;
    popup.openedAt = Now();
    popup.levels.push_back(menu);
    PopupMenus().push_back(popup);
    const size_t index = PopupMenus().size() - 1;

    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    RunModalLoop([index, menu, owner] {
        PopupMenuRecord& p = PopupMenus()[index];
        if (p.open && (FindMenuRecord(menu) == nullptr || FindWindowRecord(owner) == nullptr)) {
            p.open = false;
            p.chosen = 0;
        }
        return !p.open;
    });
    const UINT chosen = PopupMenus()[index].chosen;
    if (flags & TPM_RETURNCMD) {
        return static_cast<BOOL>(chosen);
    }
    if (chosen != 0) {
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
    return TRUE;
}

// Closes the open popup menu as a cancel would.
BOOL WINAPI EndMenu(void) {
    if (OpenPopupMenu() == nullptr) {
        return FALSE;
    }
    CancelPopupMenu();
    return TRUE;
}
