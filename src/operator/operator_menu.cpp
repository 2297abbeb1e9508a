#include "operator/operator_menu.h"

#include "operator/operator_tools.h"
#include "results/checkpoint.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"

OperatorMenuFields OperatorMenu;

namespace {

constexpr char kGotoText[] = "Goto ...";

// WM_CONTEXTMENU: the popup opens where the mouse was clicked (screen
// coordinates, signed words for screens left of or above the primary one).
LRESULT OnContextMenu(HWND window, LPARAM lParam) {
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    TrackPopupMenu(OperatorMenu.MenuPopup, 0, x, y, 0, window, nullptr);
    return 0;
}

// The submenu opens: the running screen carries the radio mark. While a
// screen runs ScreenIndex is its entry plus 1.
void MarkRunningScreen() {
    CheckMenuRadioItem(OperatorMenu.GotoSubmenu, OperatorMenu.FirstGotoId, OperatorMenu.LastGotoId,
                       OperatorMenu.FirstGotoId + ScreenIndex - 1, MF_BYCOMMAND);
}

// "Exit program": the running screen ends as skipped, then the window
// closes; nothing is saved, and the run's checkpoint goes first.
void ExitProgram(HWND window) {
    DiscardCheckpoint();
    SendMessageA(window, WM_APP_SKIP, 0, 0);
    SendMessageA(window, WM_CLOSE, 0, 0);
}

// A "Goto ..." item: the chosen entry runs at the next tick, 500 ms after
// the running screen ends as skipped (or at the tick already pending).
void GotoEntry(HWND window, uint32_t id) {
    ScreenIndex = id - OperatorMenu.FirstGotoId;
    SendMessageA(window, WM_APP_SKIP, 0, 0);
}

}  // namespace

void SetUpOperatorMenu() {
    OperatorMenu.MenuPopup = CreatePopupMenu();
    OperatorMenu.GotoSubmenu = CreatePopupMenu();
    AppendMenuA(OperatorMenu.MenuPopup, MF_POPUP,
                reinterpret_cast<UINT_PTR>(OperatorMenu.GotoSubmenu), kGotoText);
    AppendMenuA(OperatorMenu.MenuPopup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(OperatorMenu.MenuPopup, MF_STRING, CMD_EXIT_PROGRAM, "Exit program");
    OperatorMenu.FirstGotoId = kFirstGotoId;
    OperatorMenu.LastGotoId = kFirstGotoId;
    OperatorMenu.MenuPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MenuProc)));
}

void RebuildGotoMenu() {
    HMENU submenu = CreatePopupMenu();
    // CurrentScript stands the selector's script in for a condition number
    // outside the table (a skipped selector stores 999).
    const ScreenEntry* script = CurrentScript();
    OperatorMenu.LastGotoId = OperatorMenu.FirstGotoId;
    uint32_t id = OperatorMenu.FirstGotoId;
    for (const ScreenEntry* entry = script; entry->kind != EntryKind::end; ++entry, ++id) {
        // Saving and closing have no record and no item, but keep their ids.
        if (entry->record == nullptr) {
            continue;
        }
        const char* name = entry->record->name != nullptr ? entry->record->name : "";
        UINT flags = MF_STRING;
        if (name[0] == '*') {
            ++name;
            flags |= MF_MENUBREAK;
        }
        AppendMenuA(submenu, flags, id, name);
        OperatorMenu.LastGotoId = id;
    }
    // No jump while the selector shows (or its answer waits for the tick),
    // nor when the submenu holds nothing but the selector.
    UINT gotoFlags = MF_BYCOMMAND | MF_POPUP;
    if (ScreenIndex == 1 || OperatorMenu.LastGotoId == OperatorMenu.FirstGotoId) {
        gotoFlags |= MF_GRAYED;
    }
    // Replacing the item destroys the old submenu; Wine keeps it, so it is
    // destroyed here too (on Windows the call finds it gone and does nothing).
    const HMENU old = OperatorMenu.GotoSubmenu;
    ModifyMenuA(OperatorMenu.MenuPopup, static_cast<UINT>(reinterpret_cast<UINT_PTR>(old)),
                gotoFlags, reinterpret_cast<UINT_PTR>(submenu), kGotoText);
    DestroyMenu(old);
    OperatorMenu.GotoSubmenu = submenu;
}

LRESULT CALLBACK MenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CONTEXTMENU:
            return OnContextMenu(window, lParam);
        case WM_INITMENUPOPUP: {
            const HMENU opening = reinterpret_cast<HMENU>(wParam);
            if (opening == OperatorMenu.MenuPopup) {
                RebuildGotoMenu();
                return 0;
            }
            if (opening == OperatorMenu.GotoSubmenu) {
                MarkRunningScreen();
                return 0;
            }
            break;
        }
        case WM_COMMAND: {
            if (lParam != 0) {
                break;  // a control's notification
            }
            const uint32_t id = LOWORD(wParam);
            if (id == CMD_EXIT_PROGRAM) {
                ExitProgram(window);
                return 0;
            }
            if (id >= OperatorMenu.FirstGotoId && id <= OperatorMenu.LastGotoId) {
                GotoEntry(window, id);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return CallWindowProcA(OperatorMenu.MenuPrevProc, window, message, wParam, lParam);
}

void TearDownOperatorMenu() {
    SetWindowLongPtrA(MainWindow, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(OperatorMenu.MenuPrevProc));
    // The popup takes its submenu with it.
    DestroyMenu(OperatorMenu.MenuPopup);
}
