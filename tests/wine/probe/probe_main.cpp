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
// The controls are listed once the program answers messages again, so that a
// screen being built is never shown half made.
//
// Exit status: 0 when the main window exists, 1 when it does not.
//
// "maskface-probe box CAPTION" prints the message box of that caption, which
// a program may show before it has a main window, and its items; exit status 1
// when there is no such box.
//
// "maskface-probe tree" prints instead the text of the selected item of the
// tree in the program's open dialog (the folder chooser), or nothing; exit
// status 1 when there is no such tree.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows_api.h"

#include <commctrl.h>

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
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

void PrintChildren(const char* kind, HWND parent) {
    for (HWND child : Children(parent)) {
        PrintWindow(kind, child);
    }
}

// The program builds a screen's controls one after another without looking at
// its messages, so a message sent to its window is answered only once it waits
// for input again, with the screen complete.
void WaitUntilAnswering(HWND window) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
}

// The main window's controls as listed between two such answers, until two
// lists agree: a snapshot never shows half of a screen that is being built.
std::vector<HWND> SettledChildren(HWND mainWindow) {
    std::vector<HWND> previous;
    for (int attempt = 0; attempt < 50; ++attempt) {
        WaitUntilAnswering(mainWindow);
        std::vector<HWND> children = Children(mainWindow);
        if (attempt > 0 && children == previous) {
            break;
        }
        previous = children;
    }
    return previous;
}

// A top-level dialog (a message box, the folder chooser) of the program's process.
bool IsProgramDialog(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    return process == programProcess && std::string(className) == "#32770";
}

BOOL CALLBACK PrintBox(HWND window, LPARAM) {
    if (IsProgramDialog(window)) {
        PrintWindow("box", window);
        PrintChildren("boxitem", window);
    }
    return TRUE;
}

// The first tree view in a dialog of the program's process.
HWND dialogTree = nullptr;

BOOL CALLBACK FindDialogTree(HWND window, LPARAM) {
    if (IsProgramDialog(window)) {
        dialogTree = FindWindowExA(window, nullptr, "SysTreeView32", nullptr);
    }
    return dialogTree == nullptr;
}

// A tree view answers TVM_GETITEMA only with a structure in its own process,
// so the structure and its text buffer are placed there and read back.
int PrintSelectedTreeItem() {
    EnumWindows(FindDialogTree, 0);
    if (dialogTree == nullptr) {
        return 1;
    }
    auto selected =
        reinterpret_cast<HTREEITEM>(SendMessageA(dialogTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (selected == nullptr) {
        std::printf("\n");
        return 0;
    }
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                                 programProcess);
    if (process == nullptr) {
        return 1;
    }
    constexpr int kTextSize = 1024;
    auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(TVITEMA) + kTextSize,
                                                     MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    int status = 1;
    if (remote != nullptr) {
        TVITEMA item = {};
        item.mask = TVIF_TEXT;
        item.hItem = selected;
        item.pszText = remote + sizeof(TVITEMA);
        item.cchTextMax = kTextSize;
        char text[kTextSize] = {};
        SIZE_T moved = 0;
        if (WriteProcessMemory(process, remote, &item, sizeof item, &moved) &&
            SendMessageA(dialogTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(process, remote + sizeof(TVITEMA), text, kTextSize - 1, &moved)) {
            std::printf("%s\n", Escaped(ToUtf8(text)).c_str());
            status = 0;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "box") {
        HWND box = FindWindowA("#32770", argv[2]);
        if (box == nullptr) {
            return 1;
        }
        GetWindowThreadProcessId(box, &programProcess);
        PrintBox(box, 0);
        std::fflush(stdout);
        return 0;
    }
    HWND mainWindow = FindWindowA("BGWIN", nullptr);
    if (mainWindow == nullptr) {
        std::fflush(stdout);
        return 1;
    }
    DWORD thread = GetWindowThreadProcessId(mainWindow, &programProcess);
    if (argc > 1 && std::string(argv[1]) == "tree") {
        const int status = PrintSelectedTreeItem();
        std::fflush(stdout);
        return status;
    }
    const std::vector<HWND> controls = SettledChildren(mainWindow);
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(thread, &info)) {
        focusWindow = info.hwndFocus;
    }
    PrintWindow("window", mainWindow);
    for (HWND control : controls) {
        PrintWindow("control", control);
    }
    EnumWindows(PrintBox, 0);
    std::fflush(stdout);
    return 0;
}
