// The operator menu: a right click on the main window opens a popup with
// "Goto ...", a submenu of the current condition's screens by name, and
// "Exit program". Operator build only.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"

// Command ids of the popup's items.
inline constexpr UINT CMD_EXIT_PROGRAM = 1;
inline constexpr UINT CMD_LAYOUT = 2;  // the overlay's item
// The "Goto ..." item of script entry i has the id kFirstGotoId + i.
inline constexpr uint32_t kFirstGotoId = 65436;

struct OperatorMenuFields {
    HMENU MenuPopup;       // opened by a right click
    HMENU GotoSubmenu;     // rebuilt from the script each time the popup opens
    uint32_t FirstGotoId;  // id of the script's entry 0
    uint32_t LastGotoId;   // id of the last item placed in the submenu
    WNDPROC MenuPrevProc;  // the main window's handler that MenuProc displaced
};
extern OperatorMenuFields OperatorMenu;

// Replaces the "Goto ..." submenu by a fresh one listing the current
// condition's screens, greyed while it would offer no jump.
void RebuildGotoMenu();

LRESULT CALLBACK MenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
