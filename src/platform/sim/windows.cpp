// Window classes, windows, window procedures and the default handling.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "sim_internal.h"

namespace sim {
namespace {

// Keeps the simulated desktop's windows and classes and answers the window calls of the Windows
// API from them. CreateWindowExA copies a class's procedure into a new record in this table, and
// nearly every later call starts by turning a handle back into that record through
// FindWindowRecord. DestroyWindow marks a record dead but leaves it in the table, so a Window
// pointer stays usable after messages have run. Painting is deferred: calls set the invalid, erase
// and frameInvalid flags, UpdateWindow sends WM_PAINT, and BeginPaint clears them. Messages can
// re-enter any of this, so state is set or looked up again around each SendMessageA.
std::map<uintptr_t, std::unique_ptr<Window>>& WindowTable() {
    static std::map<uintptr_t, std::unique_ptr<Window>> table;
    return table;
}

std::vector<WindowClass>& ClassTable() {
    static std::vector<WindowClass> table;
    return table;
}

// Handles grow by 4 from here and are not reused, so the handle of a destroyed window cannot come
// to mean a newer one. Zero is never given out, which is why looking up a null handle finds
// nothing.
uintptr_t nextWindowHandle = 0x10010;
uint64_t nextSerial = 1;
HWND focusWindow = nullptr;
HWND lockedWindow = nullptr;

// Class names compare without regard to case, so "Static" and "STATIC" are one class. The casts to
// unsigned char are needed because tolower is undefined for negative char values, which letters
// above 127 can be.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The two edges add up: WS_BORDER alone gives 1, WS_EX_CLIENTEDGE alone 2, both together 3 pixels
// on each side.
LONG BorderWidth(const Window& w) {
    LONG width = 0;
    if (w.style & WS_BORDER) {
        width += 1;
    }
    if (w.exStyle & WS_EX_CLIENTEDGE) {
        width += 2;
    }
    return width;
}

void EnsureSystemClasses() {
    static bool registered = false;
    if (!registered) {
        // Set before the call, so that a FindClass made while the system classes are being
        // registered returns here at once instead of starting the registration again.
        registered = true;
        RegisterSystemClasses();
    }
}

}  // namespace

// A destroyed window counts as not found, though its record still exists. The records are held by
// unique_ptr, so the returned pointer stays valid when later windows are added to the table.
Window* FindWindowRecord(HWND hwnd) {
    auto it = WindowTable().find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == WindowTable().end() || !it->second->alive) {
        return nullptr;
    }
    return it->second.get();
}

// Unlike AllWindows this includes destroyed windows, in the order they were created.
std::vector<Window*> EveryWindowMade() {
    std::vector<Window*> windows;
    for (auto& [handle, window] : WindowTable()) {
        windows.push_back(window.get());
    }
    std::sort(windows.begin(), windows.end(),
              [](const Window* a, const Window* b) { return a->serial < b->serial; });
    return windows;
}

// The order of creation matters to callers: WindowAtPoint takes the first match as the topmost
// window.
std::vector<Window*> AllWindows() {
    std::vector<Window*> windows;
    for (auto& [handle, window] : WindowTable()) {
        if (window->alive) {
            windows.push_back(window.get());
        }
    }
    std::sort(windows.begin(), windows.end(),
              [](const Window* a, const Window* b) { return a->serial < b->serial; });
    return windows;
}

// Direct children only. The result is a list of its own, so a caller may destroy or change windows
// while going through it.
std::vector<Window*> ChildrenOf(HWND parent) {
    std::vector<Window*> children;
    for (Window* w : AllWindows()) {
        if (w->parent == parent) {
            children.push_back(w);
        }
    }
    return children;
}

// Visible means that the window and every ancestor have WS_VISIBLE. The walk succeeds only on
// reaching a window without a parent; if a handle on the way is dead, the loop runs out and the
// answer is false.
bool IsShown(HWND hwnd) {
    for (Window* w = FindWindowRecord(hwnd); w != nullptr; w = FindWindowRecord(w->parent)) {
        if (!(w->style & WS_VISIBLE)) {
            return false;
        }
        if (w->parent == nullptr) {
            return true;
        }
    }
    return false;
}

// A child's rect is relative to its parent's client area, so this and ClientScreenRectOf call each
// other up to the top-level window. A child at (10, 20) in a bordered parent at (100, 50) lands at
// (111, 71), since the parent's client area starts at (101, 51).
RECT ScreenRectOf(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    RECT r = w->rect;
    if (w->parent != nullptr) {
        RECT origin = ClientScreenRectOf(w->parent);
        r.left += origin.left;
        r.right += origin.left;
        r.top += origin.top;
        r.bottom += origin.top;
    }
    return r;
}

RECT ClientScreenRectOf(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    RECT r = ScreenRectOf(hwnd);
    // The border is taken off every side, so a window smaller than its borders gives a right edge
    // left of its left one; GetClientRect turns that into a size of 0.
    LONG border = BorderWidth(*w);
    return RECT{r.left + border, r.top + border, r.right - border, r.bottom - border};
}

namespace {

// A static control without SS_NOTIFY answers the hit test with
// HTTRANSPARENT: clicks on it reach the window beneath.
bool TransparentToClicks(const Window& w) {
    return SameName(w.className, "STATIC") && !(w.style & SS_NOTIFY);
}

}  // namespace

// Siblings created earlier lie above those created later, as controls do.
HWND WindowAtPoint(POINT p) {
    auto contains = [](const RECT& r, POINT q) {
        // Right and bottom edges are outside: a rect from 0 to 10 contains 9 but not 10, so
        // adjoining windows never both claim a point.
        return q.x >= r.left && q.x < r.right && q.y >= r.top && q.y < r.bottom;
    };
    HWND found = nullptr;
    for (Window* w : AllWindows()) {
        if (w->parent == nullptr && IsShown(w->handle) && contains(ScreenRectOf(w->handle), p)) {
            found = w->handle;
            break;
        }
    }
    // Goes down one level at a time to the deepest matching child. Hidden, disabled and
    // click-transparent children are passed over together with everything inside them, and the
    // point then belongs to a later sibling or to the parent.
    while (found != nullptr) {
        HWND deeper = nullptr;
        for (Window* child : ChildrenOf(found)) {
            if (IsShown(child->handle) && !(child->style & WS_DISABLED) &&
                !TransparentToClicks(*child) && contains(ScreenRectOf(child->handle), p)) {
                deeper = child->handle;
                break;
            }
        }
        if (deeper == nullptr) {
            break;
        }
        found = deeper;
    }
    return found;
}

HWND LockedWindow() {
    return lockedWindow;
}

void RegisterClassRecord(const WindowClass& windowClass) {
    ClassTable().push_back(windowClass);
}

// The pointer goes into the class vector, so it holds only until the next class is registered.
// Callers should copy what they need from it before sending messages.
const WindowClass* FindClass(const std::string& name) {
    EnsureSystemClasses();
    for (const WindowClass& c : ClassTable()) {
        if (SameName(c.name, name)) {
            return &c;
        }
    }
    return nullptr;
}

HWND CurrentFocus() {
    // The stored handle is checked again, so a window that has died is not reported as having the
    // focus.
    return FindWindowRecord(focusWindow) != nullptr ? focusWindow : nullptr;
}

}  // namespace sim

using namespace sim;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXA) || wc->lpszClassName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    EnsureSystemClasses();
    // The lookup covers the system classes too, so a program cannot register a class under one of
    // their names, in whatever case.
    if (FindClass(wc->lpszClassName) != nullptr) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    c.name = wc->lpszClassName;
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.instance = wc->hInstance;
    c.background = wc->hbrBackground;
    RegisterClassRecord(c);
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    const WindowClass* c = className != nullptr ? FindClass(className) : nullptr;
    if (c == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // Lets the simulated machine refuse top-level windows with an error of its choice; child
    // windows are not affected.
    if (!(style & WS_CHILD) && Facts().topLevelWindowError != 0) {
        SetLastError(Facts().topLevelWindowError);
        return nullptr;
    }
    if ((style & WS_CHILD) && FindWindowRecord(parent) == nullptr) {
        SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    // Pop-up windows with default placement start empty at the origin.
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
    }
    if (width == CW_USEDEFAULT) {
        width = 0;
        height = 0;
    }

    auto window = std::make_unique<Window>();
    HWND handle = reinterpret_cast<HWND>(nextWindowHandle);
    nextWindowHandle += 4;
    window->handle = handle;
    window->className = c->name;
    window->proc = c->proc;
    window->text = windowName != nullptr ? windowName : "";
    window->style = style;
    window->exStyle = exStyle;
    window->parent = parent;
    // For a child window the menu argument carries the control's id; for other windows it is a
    // menu handle, and the id stays 0.
    window->id = (style & WS_CHILD) ? reinterpret_cast<UINT_PTR>(menu) : 0;
    window->rect = RECT{x, y, x + width, y + height};
    window->serial = nextSerial++;
    // A window created visible starts with its client area, background and frame all waiting to be
    // drawn. One created hidden gets these flags from ShowWindow.
    window->invalid = (style & WS_VISIBLE) != 0;
    window->erase = window->invalid;
    window->frameInvalid = window->invalid;
    // The record must be in the table before the first message, because DefWindowProcA looks the
    // handle up and would answer WM_NCCREATE with 0, which cancels the creation.
    WindowTable()[reinterpret_cast<uintptr_t>(handle)] = std::move(window);

    CREATESTRUCTA cs = {
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // Zero from WM_NCCREATE or -1 from WM_CREATE means that the window procedure refuses the
    // window, and it is then taken down through the usual DestroyWindow path.
    if (!SendMessageA(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // The procedure may have destroyed its own window while handling WM_CREATE, so the handle is
    // returned only if it still lives.
    return FindWindowRecord(handle) != nullptr ? handle : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Children go first, while their parent can still be found. A child that a handler has already
    // destroyed only makes the inner call return FALSE.
    for (Window* child : ChildrenOf(hwnd)) {
        DestroyWindow(child->handle);
    }
    if (focusWindow == hwnd) {
        focusWindow = nullptr;
    }
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    // The window's timers end with it.
    KillAllTimersOf(hwnd);
    // Cleared only after both messages: with it false, FindWindowRecord would no longer find the
    // window and its handlers could not use their own handle.
    w->alive = false;
    if (w->parent != nullptr) {
        if (Window* parent = FindWindowRecord(w->parent)) {
            // The place the child covered must be drawn again by the parent, background included.
            parent->invalid = true;
            parent->erase = true;
        }
    }
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
    return FindWindowRecord(hwnd) != nullptr;
}

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    // The result is the window's own style bit before the call, not whether it could be seen: a
    // child of a hidden parent still counts as visible here.
    const BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        w->style &= ~WS_VISIBLE;
        if (Window* parent = FindWindowRecord(w->parent)) {
            parent->invalid = true;
            parent->erase = true;
        }
        return wasVisible;
    }
    if (command == SW_MAXIMIZE && w->parent == nullptr) {
        // A window without caption or frame covers the whole screen.
        w->rect = RECT{0, 0, Facts().screenWidth, Facts().screenHeight};
        w->maximized = true;
        SendMessageA(hwnd, WM_SIZE, 2 /* SIZE_MAXIMIZED */,
                     MAKELPARAM(Facts().screenWidth, Facts().screenHeight));
    }
    if (!wasVisible) {
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
    }
    // The messages above may have destroyed the window, so it is looked up again before its flags
    // are touched.
    w = FindWindowRecord(hwnd);
    if (w != nullptr) {
        w->style |= WS_VISIBLE;
        w->invalid = true;
        w->erase = true;
        // The frame is added only when the window was hidden before; showing a visible window
        // again repaints its client area alone.
        w->frameInvalid = w->frameInvalid || !wasVisible;
    }
    return wasVisible;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    return IsShown(hwnd) ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr || rect == nullptr) {
        return FALSE;
    }
    RECT client = ClientScreenRectOf(hwnd);
    *rect = RECT{0, 0, std::max<LONG>(0, client.right - client.left),
                 std::max<LONG>(0, client.bottom - client.top)};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    if (FindWindowRecord(hwnd) == nullptr || rect == nullptr) {
        return FALSE;
    }
    *rect = ScreenRectOf(hwnd);
    return TRUE;
}

// The stacking argument is ignored, and no message is sent for a new size or place.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    if (!(flags & SWP_NOMOVE)) {
        LONG width = w->rect.right - w->rect.left;
        LONG height = w->rect.bottom - w->rect.top;
        // Moving keeps the size, and the size step below then builds on the new corner. From (10,
        // 10, 110, 60), a move to (0, 0) gives (0, 0, 100, 50), and a cx of 40 then sets right to
        // 40.
        w->rect = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
    }
    if (flags & SWP_SHOWWINDOW) {
        w->style |= WS_VISIBLE;
    }
    if (flags & SWP_HIDEWINDOW) {
        w->style &= ~WS_VISIBLE;
    }
    // A frame change or a new place is drawn at once, frame included, unless
    // the caller asks for no drawing: then it waits for a repaint that
    // includes the frame.
    if (!(flags & SWP_NOREDRAW)) {
        w->invalid = true;
        w->erase = true;
        w->frameInvalid = true;
    }
    return TRUE;
}

HWND WINAPI GetParent(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    return w != nullptr ? w->parent : nullptr;
}

// A null handle takes the focus away from all windows; a dead one leaves it where it is. Setting
// it to its present owner sends no messages.
HWND WINAPI SetFocus(HWND hwnd) {
    HWND previous = CurrentFocus();
    if (hwnd != nullptr && FindWindowRecord(hwnd) == nullptr) {
        return nullptr;
    }
    if (previous == hwnd) {
        return previous;
    }
    focusWindow = hwnd;
    if (previous != nullptr) {
        SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // The WM_KILLFOCUS handler may have moved the focus elsewhere, and then this window must not
    // be told that it has it.
    if (hwnd != nullptr && focusWindow == hwnd) {
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

HWND WINAPI GetFocus(void) {
    return CurrentFocus();
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
    // Keeps the low 32 bits only, so pointers and procedures on a 64-bit build need
    // GetWindowLongPtrA.
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWL_STYLE:
            // Passing through LONG extends the sign: WS_POPUP, 0x80000000, comes back as a
            // negative value where LONG_PTR has 64 bits.
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        case GWLP_ID:
            return static_cast<LONG_PTR>(w->id);
        case GWLP_USERDATA:
            return w->userData;
        default:
            return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        SetLastError(1400);
        return 0;
    }
    // Read before the change, so that a caller replacing the procedure gets the old one to pass on
    // to through CallWindowProcA. An unknown index changes nothing and gives 0.
    LONG_PTR previous = GetWindowLongPtrA(hwnd, index);
    switch (index) {
        case GWLP_WNDPROC:
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWL_STYLE:
            w->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_ID:
            w->id = static_cast<UINT_PTR>(value);
            break;
        case GWLP_USERDATA:
            w->userData = value;
            break;
        default:
            break;
    }
    return previous;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    // Text goes through messages, so a window procedure can answer with text of its own;
    // DefWindowProcA uses the record's.
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
    return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    if (proc == nullptr) {
        return 0;
    }
    return proc(hwnd, message, wParam, lParam);
}

BOOL WINAPI LockWindowUpdate(HWND hwnd) {
    // One window at a time can hold the lock. Locking the same one again succeeds, and null
    // releases whichever is held.
    if (hwnd != nullptr && lockedWindow != nullptr && lockedWindow != hwnd) {
        return FALSE;
    }
    HWND released = lockedWindow;
    lockedWindow = hwnd;
    if (hwnd == nullptr && released != nullptr) {
        // What was drawn while locked is shown when the lock goes.
        if (Window* w = FindWindowRecord(released)) {
            w->invalid = true;
            w->erase = true;
        }
    }
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    w->invalid = true;
    // An erase already asked for is kept: a later call with FALSE must not cancel it. The
    // rectangle is ignored and the whole client area becomes invalid.
    w->erase = w->erase || erase;
    return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    // A hidden window is not painted and stays invalid, so it is still due for drawing once shown.
    if (w->invalid && IsShown(hwnd)) {
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// The whole client area is invalidated; RDW_FRAME adds the frame.
BOOL WINAPI RedrawWindow(HWND hwnd, const RECT*, HRGN, UINT flags) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return FALSE;
    }
    if (flags & RDW_INVALIDATE) {
        w->invalid = true;
        w->erase = w->erase || (flags & RDW_ERASE) != 0;
        w->frameInvalid = w->frameInvalid || (flags & RDW_FRAME) != 0;
        if (flags & RDW_ALLCHILDREN) {
            for (Window* child : ChildrenOf(hwnd)) {
                // The flags still hold RDW_ALLCHILDREN, so this reaches grandchildren too.
                // RDW_UPDATENOW is taken out, so only the window named in the first call is
                // painted at once.
                RedrawWindow(child->handle, nullptr, nullptr, flags & ~RDW_UPDATENOW);
            }
        }
    }
    if (flags & RDW_UPDATENOW) {
        UpdateWindow(hwnd);
    }
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr || paint == nullptr) {
        return nullptr;
    }
    std::memset(paint, 0, sizeof *paint);
    NoteRepaint(hwnd);
    HDC dc = DcOfWindow(hwnd);
    paint->hdc = dc;
    RECT client;
    GetClientRect(hwnd, &client);
    paint->rcPaint = client;
    // Remembered here because the flags are cleared before WM_ERASEBKGND is sent; in that order,
    // an invalidation made by its handler is not lost.
    const bool erase = w->erase;
    if (w->frameInvalid) {
        // The frame is drawn first, as WM_NCPAINT does before the client.
        DrawingEvent frame;
        frame.operation = "PaintFrame";
        frame.window = hwnd;
        frame.rect = ScreenRectOf(hwnd);
        frame.text = (w->style & WS_BORDER) ? "border" : "";
        LogDrawing(frame);
    }
    w->invalid = false;
    w->erase = false;
    w->frameInvalid = false;
    paint->fErase = TRUE;
    if (erase) {
        // A handler that returns 0 has not erased the background, and fErase tells the painting
        // code to do it.
        paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    }
    return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*) {
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_SETTEXT:
            w->text = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
            w->invalid = true;
            return TRUE;
        case WM_GETTEXT: {
            // A size of 0 must stop here, as wParam - 1 would wrap to a huge count. With size 4,
            // "hello" is cut to "hel" plus the terminator, and 3 is returned.
            if (wParam == 0 || lParam == 0) {
                return 0;
            }
            size_t count = std::min<size_t>(w->text.size(), wParam - 1);
            std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), count);
            reinterpret_cast<char*>(lParam)[count] = '\0';
            return static_cast<LRESULT>(count);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_SETFONT:
            w->font = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(w->font);
        case WM_ERASEBKGND: {
            const WindowClass* c = FindClass(w->className);
            // Without a brush nothing is filled, and the 0 reaches the painter as fErase through
            // BeginPaint.
            if (c == nullptr || c->background == nullptr) {
                return 0;
            }
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, c->background);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // Even with nothing to draw, BeginPaint is needed: it erases the background if that is
            // due and clears invalid, without which each UpdateWindow would send WM_PAINT again.
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_RBUTTONUP: {
            // The context menu request, with the point in screen coordinates.
            RECT origin = ClientScreenRectOf(hwnd);
            // The halves are signed: 0xFFFB is -5, a point left of the client area, and with the
            // origin at 100 becomes 95.
            LONG x = static_cast<short>(LOWORD(lParam)) + origin.left;
            LONG y = static_cast<short>(HIWORD(lParam)) + origin.top;
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(x, y));
            return 0;
        }
        case WM_CONTEXTMENU:
            if (w->parent != nullptr && (w->style & WS_CHILD)) {
                // The request climbs from child to parent until a procedure handles it; wParam
                // still names the window that was clicked.
                return SendMessageA(w->parent, WM_CONTEXTMENU, wParam, lParam);
            }
            return 0;
        default:
            return 0;
    }
}
