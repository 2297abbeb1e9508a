// Synthesized input (SendInput): mouse buttons go to the window under the
// cursor, keys to the window with the focus, each queued as the system
// queues hardware input, with the modifier keys held at that moment.
#include <set>

#include "sim_internal.h"

namespace sim {
namespace {

// Virtual-key codes that Key has seen pressed and not yet released. They outlast a SendInput call,
// so a later click still counts as Ctrl+click, and repeated downs need just one up.
std::set<WORD> keysDown;

unsigned HeldModifiers() {
    unsigned modifiers = kNoModifier;
    if (keysDown.count(VK_CONTROL)) {
        modifiers |= kControl;
    }
    if (keysDown.count(VK_MENU)) {
        modifiers |= kAlt;
    }
    if (keysDown.count(VK_SHIFT)) {
        modifiers |= kShift;
    }
    return modifiers;
}

// MK_ flags cover Ctrl and Shift but not Alt, which reaches the queue only through HeldModifiers.
WPARAM MouseKeys(WPARAM buttons) {
    if (keysDown.count(VK_CONTROL)) {
        buttons |= MK_CONTROL;
    }
    if (keysDown.count(VK_SHIFT)) {
        buttons |= MK_SHIFT;
    }
    return buttons;
}

void QueueMouse(UINT message, WPARAM buttons) {
    const POINT p = Facts().cursor;
    HWND target = WindowAtPoint(p);
    if (target == nullptr) {
        return;
    }
    const RECT origin = ClientScreenRectOf(target);
    // Mouse messages carry client coordinates: a cursor at (110, 70) over a client area starting
    // at (100, 50) gives (10, 20).
    QueueInput(target, message, MouseKeys(buttons), MAKELPARAM(p.x - origin.left, p.y - origin.top),
               HeldModifiers());
}

void Mouse(const MOUSEINPUT& mi) {
    // The move is applied before the buttons, so a press in the same event lands at the new
    // position.
    if (mi.dwFlags & MOUSEEVENTF_MOVE) {
        if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
            // Absolute positions are normalised to 0..65535 over the screen.
            Facts().cursor.x = (mi.dx * (Facts().screenWidth - 1) + 32767) / 65535;
            // Adding 32767, half the divisor, rounds to the nearest pixel: with a height of 1080,
            // 65535 gives 1079, the last row.
            Facts().cursor.y = (mi.dy * (Facts().screenHeight - 1) + 32767) / 65535;
        } else {
            Facts().cursor.x += mi.dx;
            Facts().cursor.y += mi.dy;
        }
    }
    if (mi.dwFlags & MOUSEEVENTF_LEFTDOWN) {
        QueueMouse(WM_LBUTTONDOWN, MK_LBUTTON);
    }
    if (mi.dwFlags & MOUSEEVENTF_LEFTUP) {
        QueueMouse(WM_LBUTTONUP, 0);
    }
    if (mi.dwFlags & MOUSEEVENTF_RIGHTDOWN) {
        QueueMouse(WM_RBUTTONDOWN, MK_RBUTTON);
    }
    if (mi.dwFlags & MOUSEEVENTF_RIGHTUP) {
        QueueMouse(WM_RBUTTONUP, 0);
    }
}

void Key(const KEYBDINPUT& ki) {
    const bool up = (ki.dwFlags & KEYEVENTF_KEYUP) != 0;
    // Updated before the focus test, so the held keys stay right even when no window receives the
    // message. A Ctrl press thus already carries kControl, its release does not.
    if (up) {
        keysDown.erase(ki.wVk);
    } else {
        keysDown.insert(ki.wVk);
    }
    HWND target = CurrentFocus();
    if (target == nullptr) {
        return;
    }
    QueueInput(target, up ? WM_KEYUP : WM_KEYDOWN, ki.wVk,
               up ? static_cast<LPARAM>(0xC0000001u) : 1, HeldModifiers());
}

}  // namespace
}  // namespace sim

using namespace sim;

UINT WINAPI SendInput(UINT count, LPINPUT inputs, int size) {
    // Checked before the loop, so a rejected call changes no state.
    if (inputs == nullptr || size != static_cast<int>(sizeof(INPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (UINT i = 0; i < count; ++i) {
        if (inputs[i].type == INPUT_MOUSE) {
            Mouse(inputs[i].mi);
        } else if (inputs[i].type == INPUT_KEYBOARD) {
            Key(inputs[i].ki);
        }
    }
    return count;
}

BOOL WINAPI SetCursorPos(int x, int y) {
    // Queues no message; the next button event reads the new position.
    Facts().cursor = POINT{x, y};
    return TRUE;
}

namespace {
HWND foreground = nullptr;
}  // namespace

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    if (FindWindowRecord(hwnd) == nullptr) {
        return FALSE;
    }
    foreground = hwnd;
    return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
    // Looked up again, because the window may have gone since it was set.
    return FindWindowRecord(foreground) != nullptr ? foreground : nullptr;
}
