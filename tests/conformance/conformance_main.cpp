/*
 * Runs the registered cases in turn and turns failed checks into printed lines and an exit code.
 * The Registration objects fill the shared list before main begins; main then sets currentCase,
 * which ReportFailure prints, and compares the failure counter from before and after each run.
 * ReportFailure returns to its caller, so a case goes on after a failed check. The window and
 * input helpers pump the calling thread's messages while they wait, so window procedures can run
 * inside them.
 */
#include <cstdio>

#include "conformance.h"

namespace conformance {
namespace {
int failures = 0;
const char* currentCase = "";
}  // namespace

// The list is built on the first call, so a Registration in another source file can add to it
// whatever the order of static initialization.
std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

void ReportFailure(const char* file, int line, const std::string& what) {
    ++failures;
    std::printf("FAILED %s (%s:%d): %s\n", currentCase, file, line, what.c_str());
}

void PumpFor(DWORD milliseconds) {
    // The condition never holds, so the wait ends by time-out and the false result carries no
    // news.
    PumpUntil([] { return false; }, milliseconds);
}

namespace {
void SendOne(INPUT input) {
    SendInput(1, &input, sizeof input);
}
}  // namespace

HWND MakeTopLevel(const char* className, WNDPROC proc, DWORD exStyle, DWORD style, RECT at) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = className;
    RegisterClassExA(&wc);  // fails harmlessly when the class exists
    HWND hwnd = CreateWindowExA(exStyle, className, "", WS_POPUP | style, at.left, at.top,
                                at.right - at.left, at.bottom - at.top, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (style & WS_VISIBLE) {
        // Input reaches the window only once the system has made it the
        // foreground window; under Wine that takes a moment.
        SetForegroundWindow(hwnd);
        UpdateWindow(hwnd);
        PumpUntil([hwnd] { return GetForegroundWindow() == hwnd; }, 2000);
        PumpFor(100);
    }
    return hwnd;
}

void ClickAt(int x, int y) {
    // The pointer moves there first, as a hand moves it, and the system gets
    // a moment to see what lies under it.
    SetCursorPos(x, y);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendOne(input);
    PumpFor(50);
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendOne(input);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendOne(input);
}

void PressKey(WORD virtualKey) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    SendOne(input);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    SendOne(input);
}

std::string Describe(const std::vector<Seen>& seen) {
    std::string text = "{";
    for (const Seen& s : seen) {
        // For window 1, message WM_APP + 7 and wParam 1 the item is " w1:0x8007/1". The longest
        // item still fits in 64 characters.
        char item[64];
        std::snprintf(item, sizeof item, " w%d:0x%04X/%lu", s.window, s.message,
                      static_cast<unsigned long>(s.wParam));
        text += item;
    }
    return text + " }";
}

}  // namespace conformance

int main() {
    using namespace conformance;
    for (const Case& c : Cases()) {
        currentCase = c.name;
        // Several failed checks mark a case FAILED once, while the final total counts each of
        // them.
        const int before = failures;
        c.run();
        std::printf("%s %s\n", failures == before ? "ok    " : "FAILED", c.name);
    }
    std::printf("%d case(s), %d failure(s)\n", static_cast<int>(Cases().size()), failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
