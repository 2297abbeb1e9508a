// maskface-probe: prints what the running maskface shows, for the Wine tests to
// poll instead of sleeping. Started with plain `wine` in the same prefix, it
// joins the same virtual desktop and sees the program's windows there.
//
// One line per window, fields separated by tabs:
//   kind handle class id visible focused left top right bottom text
// kind is "window" (the main window, class BGWIN), "control" (its children),
// "box" (a top-level dialog of the program's process: a message box) or
// "boxitem" (a child of such a dialog). Rectangles are in screen pixels. The
// text is converted from Windows-1252 to UTF-8, with backslash, tab, CR and LF
// written as \\, \t, \r and \n so that every window stays on one line.
//
// Exit status: 0 when the main window exists, 1 when it does not.
#include <cstdio>
#include <string>

#include "platform/windows_api.h"

namespace {

DWORD programProcess = 0;
HWND focusWindow = nullptr;

// Texts of another process's controls are fetched with WM_GETTEXT, which the
// system carries across; GetWindowTextA would give only a caption. The
// timeout keeps the probe from hanging on a program that stopped answering.
std::string WindowText(HWND window) {
    char buffer[4096] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 1000, &copied)) {
        return "?timeout";
    }
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::string ToUtf8(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    wchar_t wide[4096];
    int wideLength =
        MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide, 4096);
    char utf8[16384];
    int length =
        WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, length > 0 ? length : 0);
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void PrintWindow(const char* kind, HWND window) {
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    RECT rect = {};
    GetWindowRect(window, &rect);
    std::printf("%s\t%p\t%s\t%ld\t%d\t%d\t%ld\t%ld\t%ld\t%ld\t%s\n", kind,
                static_cast<void*>(window), className,
                static_cast<long>(GetWindowLongA(window, GWL_ID)), IsWindowVisible(window) ? 1 : 0,
                window == focusWindow ? 1 : 0, rect.left, rect.top, rect.right, rect.bottom,
                Escaped(ToUtf8(WindowText(window))).c_str());
}

// The direct children, in the order the system keeps them (creation order for
// controls created without a z-order change).
void PrintChildren(const char* kind, HWND parent) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        PrintWindow(kind, child);
    }
}

BOOL CALLBACK PrintBox(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (process == programProcess && std::string(className) == "#32770") {
        PrintWindow("box", window);
        PrintChildren("boxitem", window);
    }
    return TRUE;
}

}  // namespace

int main() {
    HWND mainWindow = FindWindowA("BGWIN", nullptr);
    if (mainWindow == nullptr) {
        std::fflush(stdout);
        return 1;
    }
    DWORD thread = GetWindowThreadProcessId(mainWindow, &programProcess);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(thread, &info)) {
        focusWindow = info.hwndFocus;
    }
    PrintWindow("window", mainWindow);
    PrintChildren("control", mainWindow);
    EnumWindows(PrintBox, 0);
    std::fflush(stdout);
    return 0;
}
