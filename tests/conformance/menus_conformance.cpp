// The popup menu the operator build relies on: a right click asks for it,
// opening it announces it to the owner, and the marks set on its items read
// back.
#include <vector>

#include "conformance.h"

namespace {

struct MenuMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<MenuMessage> menuMessages;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU || message == WM_INITMENUPOPUP) {
        menuMessages.push_back({message, wParam, lParam});
    }
    // The default procedure makes WM_CONTEXTMENU out of a released right button and sends it back
    // to this window, so button messages have to be passed on for the first case to work.
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeOwner() {
    HWND owner = conformance::MakeTopLevel("ConformanceMenuOwner", OwnerProc, WS_EX_TOPMOST,
                                           WS_VISIBLE, RECT{200, 150, 500, 350});
    // Forgets whatever arrived while the window was being shown, so index 0 is the first message
    // the case itself caused.
    menuMessages.clear();
    return owner;
}

void CALLBACK CloseMenuSoon(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until it is killed, so it ends itself at its first call. EndMenu then closes
    // the thread's open menu, which lets TrackPopupMenu return.
    KillTimer(hwnd, id);
    EndMenu();
}

}  // namespace

CONFORMANCE_CASE(RightClickAsksForTheContextMenuAtTheScreenPoint) {
    HWND owner = MakeOwner();
    // The point lies inside the owner, 60 to the right of and 40 below its corner at (200, 150).
    // The message must carry 260 and 190, the screen point, and not 60 and 40.
    SetCursorPos(260, 190);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    SendInput(1, &input, sizeof input);
    input.mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    SendInput(1, &input, sizeof input);
    conformance::PumpUntil([] { return !menuMessages.empty(); }, 1000);
    CHECK_EQ(menuMessages.size(), static_cast<size_t>(1));
    // A failed CHECK does not leave the case, so the list is tested again before it is indexed.
    if (!menuMessages.empty()) {
        CHECK(menuMessages[0].message == WM_CONTEXTMENU);
        CHECK(menuMessages[0].wParam == reinterpret_cast<WPARAM>(owner));
        // Screen coordinates are signed 16-bit halves here, as a monitor left of or above the main
        // one has negative ones.
        CHECK_EQ(static_cast<short>(LOWORD(menuMessages[0].lParam)), 260);
        CHECK_EQ(static_cast<short>(HIWORD(menuMessages[0].lParam)), 190);
    }
    DestroyWindow(owner);
    conformance::PumpFor(50);
}

CONFORMANCE_CASE(OpeningThePopupAnnouncesItToTheOwner) {
    HWND owner = MakeOwner();
    HMENU popup = CreatePopupMenu();
    HMENU submenu = CreatePopupMenu();
    AppendMenuA(submenu, MF_STRING, 100, "first");
    // With MF_POPUP the id argument carries the submenu's handle. The submenu then belongs to the
    // popup, and the one DestroyMenu below frees both.
    AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), "Goto ...");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_STRING, 1, "Exit program");
    // Has to be set before the menu opens: TrackPopupMenu returns only once the menu is closed,
    // and its own message loop dispatches this timer.
    SetTimer(owner, 3, 200, CloseMenuSoon);
    TrackPopupMenu(popup, 0, 250, 180, 0, owner, nullptr);
    // Let the closed menu's own windows and capture go before the next case.
    conformance::PumpFor(200);
    CHECK(!menuMessages.empty());
    if (!menuMessages.empty()) {
        CHECK(menuMessages[0].message == WM_INITMENUPOPUP);
        CHECK(menuMessages[0].wParam == reinterpret_cast<WPARAM>(popup));
        CHECK_EQ(LOWORD(menuMessages[0].lParam), 0);  // position 0
        CHECK_EQ(HIWORD(menuMessages[0].lParam), 0);  // not the window menu
    }
    DestroyMenu(popup);
    DestroyWindow(owner);
    conformance::PumpFor(50);
}

CONFORMANCE_CASE(RadioAndCheckMarksReadBack) {
    HMENU menu = CreatePopupMenu();
    for (UINT id = 10; id <= 14; ++id) {
        AppendMenuA(menu, MF_STRING, id, "item");
    }
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 20, "grey");
    // Marks 12 and clears the rest of 10 to 14 in one call; the later call with 10 must therefore
    // take the mark from 12.
    CHECK(CheckMenuRadioItem(menu, 10, 14, 12, MF_BYCOMMAND));
    for (UINT id = 10; id <= 14; ++id) {
        const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        CHECK_EQ((state & MF_CHECKED) != 0, id == 12);
    }
    CHECK((GetMenuState(menu, 12, MF_BYCOMMAND) & MFT_RADIOCHECK) != 0);
    CHECK(CheckMenuRadioItem(menu, 10, 14, 10, MF_BYCOMMAND));
    CHECK_EQ((GetMenuState(menu, 12, MF_BYCOMMAND) & MF_CHECKED) != 0, false);
    CHECK_EQ((GetMenuState(menu, 10, MF_BYCOMMAND) & MF_CHECKED) != 0, true);

    // CheckMenuItem returns the state before the call: unchecked here, checked when the mark is
    // removed below.
    CHECK_EQ(CheckMenuItem(menu, 20, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    const UINT grey = GetMenuState(menu, 20, MF_BYCOMMAND);
    CHECK((grey & MF_CHECKED) != 0);
    CHECK((grey & MF_GRAYED) != 0);
    CHECK_EQ(CheckMenuItem(menu, 20, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    // An unknown id gives -1, which has every flag bit set, so it has to be compared as a whole.
    CHECK_EQ(GetMenuState(menu, 99, MF_BYCOMMAND), static_cast<UINT>(-1));
    DestroyMenu(menu);
}
