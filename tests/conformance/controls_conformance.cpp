// The controls the screens are built from: when buttons report a click,
// which clicks they take, and how single-line edit fields report changes and
// refuse characters.
#include <cstdio>
#include <string>
#include <vector>

#include "conformance.h"

namespace {

struct Notification {
    WORD id;
    WORD code;
    bool operator==(const Notification& o) const { return id == o.id && code == o.code; }
};

std::vector<Notification> notifications;
int parentClicks = 0;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // lParam holds the control's window for a notification and is zero for menu and accelerator
    // commands, which are left out here.
    if (message == WM_COMMAND && lParam != 0) {
        notifications.push_back({LOWORD(wParam), HIWORD(wParam)});
    }
    // The parent gets this message only when no child window has taken the click, so the count
    // tells where a click landed.
    if (message == WM_LBUTTONDOWN) {
        ++parentClicks;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

constexpr int kLeft = 100;
constexpr int kTop = 100;

// A visible top-level window at (100, 100) that records its controls'
// notifications and the clicks that reach it.
HWND MakeParent() {
    HWND parent = conformance::MakeTopLevel("ConformanceParent", ParentProc, WS_EX_TOPMOST,
                                            WS_VISIBLE, RECT{kLeft, kTop, kLeft + 400, kTop + 300});
    // Cleared after the window is up, because MakeTopLevel dispatches messages while it waits.
    // Both records are shared by all cases here, so each case has to start through this function.
    notifications.clear();
    parentClicks = 0;
    return parent;
}

HWND MakeChild(HWND parent, const char* className, DWORD style, int id) {
    // For a child window the menu argument carries the control's id, which comes back in the low
    // word of WM_COMMAND's wParam. ClickChild depends on this position and size.
    return CreateWindowExA(0, className, "", WS_CHILD | style, 10, 10, 120, 30, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleA(nullptr), nullptr);
}

void ClickChild() {
    // Aims at the middle of the control: 100 + 10 + 60 = 170 across and 100 + 10 + 15 = 125 down.
    // The parent is a pop-up without a border, so its client area starts at its own corner.
    conformance::ClickAt(kLeft + 10 + 60, kTop + 10 + 15);
}

void Close(HWND parent) {
    DestroyWindow(parent);
    // Dispatches what the destruction leaves behind before the next case puts its window at the
    // same place.
    conformance::PumpFor(50);
}

std::string TextOf(HWND hwnd) {
    char buffer[64] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

bool Notified(WORD code) {
    for (const Notification& n : notifications) {
        if (n.code == code) {
            return true;
        }
    }
    return false;
}

int CountOf(WORD code) {
    int count = 0;
    for (const Notification& n : notifications) {
        count += n.code == code ? 1 : 0;
    }
    return count;
}

}  // namespace

CONFORMANCE_CASE(PushButtonReportsTheClickOnRelease) {
    HWND parent = MakeParent();
    MakeChild(parent, "BUTTON", WS_VISIBLE | BS_PUSHBUTTON, 11);
    ClickChild();
    conformance::PumpUntil([] { return !notifications.empty(); }, 1000);
    // Comparing the whole list also catches a second notification, or one sent already on the
    // press.
    const std::vector<Notification> expected = {{11, BN_CLICKED}};
    CHECK(notifications == expected);
    for (const Notification& n : notifications) {
        if (!(notifications == expected)) {
            std::printf("    got id %u code 0x%X\n", n.id, n.code);
        }
    }
    Close(parent);
}

CONFORMANCE_CASE(PlainRadioButtonReportsButDoesNotMarkItself) {
    HWND parent = MakeParent();
    HWND radio = MakeChild(parent, "BUTTON", WS_VISIBLE | BS_RADIOBUTTON | BS_MULTILINE, 3);
    ClickChild();
    conformance::PumpUntil([] { return !notifications.empty(); }, 1000);
    const std::vector<Notification> expected = {{3, BN_CLICKED}};
    CHECK(notifications == expected);
    // A button of the plain style leaves the marking to its parent, and ParentProc only records,
    // so the state has to stay unchecked.
    CHECK_EQ(SendMessageA(radio, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
    Close(parent);
}

CONFORMANCE_CASE(HiddenButtonTakesNoClick) {
    HWND parent = MakeParent();
    // Without WS_VISIBLE the button is no target for the mouse, and the click goes to the parent
    // beneath it.
    HWND button = MakeChild(parent, "BUTTON", BS_PUSHBUTTON, 12);
    ClickChild();
    // Waits the full time, since a notification that must not come gives no condition to wait for.
    conformance::PumpFor(200);
    CHECK(notifications.empty());
    CHECK_EQ(parentClicks, 1);
    // The same click on the same button, now shown, proves that the first one was aimed at the
    // right place.
    ShowWindow(button, SW_SHOW);
    ClickChild();
    conformance::PumpUntil([] { return !notifications.empty(); }, 1000);
    CHECK(Notified(BN_CLICKED));
    Close(parent);
}

CONFORMANCE_CASE(StaticTextLetsClicksThrough) {
    HWND parent = MakeParent();
    // A static control without SS_NOTIFY answers the hit test as transparent, so the system offers
    // the click to the parent.
    MakeChild(parent, "STATIC", WS_VISIBLE | SS_LEFT, 0);
    ClickChild();
    conformance::PumpUntil([] { return parentClicks > 0; }, 1000);
    CHECK_EQ(parentClicks, 1);
    Close(parent);
}

CONFORMANCE_CASE(EditReportsAChangeMadeWithSetText) {
    HWND parent = MakeParent();
    HWND edit = MakeChild(parent, "EDIT", WS_VISIBLE | ES_AUTOHSCROLL, 1);
    SetWindowTextA(edit, " ");
    // The edit field sends EN_CHANGE while the text is being set, so the count can be read without
    // pumping.
    CHECK_EQ(CountOf(EN_CHANGE), 1);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    CHECK_EQ(CountOf(EN_CHANGE), 2);
    CHECK(TextOf(edit).empty());
    Close(parent);
}

CONFORMANCE_CASE(EditTakesTypedDigitsUpToItsLimit) {
    HWND parent = MakeParent();
    HWND edit = MakeChild(parent, "EDIT", WS_VISIBLE | ES_AUTOHSCROLL | ES_NUMBER, 1);
    SendMessageA(edit, EM_LIMITTEXT, 3, 0);
    SetFocus(edit);
    conformance::PumpFor(50);
    // Drops what gaining the focus reported, so that the counts below come from typing alone.
    notifications.clear();
    for (WORD key : {WORD{'4'}, WORD{'A'}, WORD{'8'}, WORD{'5'}, WORD{'9'}}) {
        conformance::PressKey(key);
        conformance::PumpFor(30);
    }
    conformance::PumpUntil([&] { return TextOf(edit).size() >= 3; }, 1000);
    conformance::PumpFor(50);
    // The letter is refused without a notification; the digit beyond the
    // limit is refused with EN_MAXTEXT and reported as an empty change.
    CHECK(TextOf(edit) == "485");
    CHECK_EQ(CountOf(EN_MAXTEXT), 1);
    // The digits 4, 8 and 5 give one change each and the refused 9 gives the fourth; the letter
    // adds none.
    CHECK_EQ(CountOf(EN_CHANGE), 4);
    conformance::PressKey(VK_BACK);
    conformance::PumpUntil([&] { return TextOf(edit).size() == 2; }, 1000);
    CHECK(TextOf(edit) == "48");
    CHECK_EQ(CountOf(EN_CHANGE), 5);
    // Room for two digits and the terminating null; the length returned by WM_GETTEXT leaves the
    // null out, hence 2.
    char buffer[3] = {};
    CHECK_EQ(SendMessageA(edit, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)),
             static_cast<LRESULT>(2));
    CHECK(std::string(buffer) == "48");
    Close(parent);
}
