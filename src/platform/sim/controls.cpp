// The system's control classes: "BUTTON", "STATIC" and "EDIT", with the
// behaviour the program relies on.
//
// Buttons report a click (BN_CLICKED) to their parent on the release of the
// mouse button inside them, so the click's moment is the release's time
// stamp; plain radio buttons only report, the automatic kinds also mark
// themselves. Statics show their text, or with SS_BITMAP the image that
// STM_SETIMAGE gives them, logged when it is set and when it is painted.
// Single-line edit fields take typed characters at the end of their text
// (the caret stays there), refuse what ES_NUMBER or the text limit forbids,
// and report every change of their text (EN_UPDATE, then EN_CHANGE), also
// one made with WM_SETTEXT.
#include <string>

#include "sim_internal.h"

namespace sim {
namespace {

// Without EM_LIMITTEXT a user may type this many characters.
constexpr uint32_t kDefaultEditLimit = 32767;
// EM_LIMITTEXT with 0: the largest limit of a single-line field.
constexpr uint32_t kLargestEditLimit = 0x7FFFFFFE;

void NotifyParent(HWND control, WORD code) {
    Window* w = FindWindowRecord(control);
    if (w == nullptr || w->parent == nullptr) {
        return;
    }
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
                 reinterpret_cast<LPARAM>(control));
}

bool InsideClient(HWND hwnd, LPARAM point) {
    RECT client;
    GetClientRect(hwnd, &client);
    const LONG x = static_cast<short>(LOWORD(point));
    const LONG y = static_cast<short>(HIWORD(point));
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

// ---------------------------------------------------------------------------
// BUTTON

bool MarksItself(DWORD style) {
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
        case WM_LBUTTONDOWN:
            // A pressed button takes the focus and holds the mouse until the release.
            w->control.pressed = true;
            SetFocus(hwnd);
            return 0;
        case WM_LBUTTONUP: {
            const bool wasPressed = w->control.pressed;
            w->control.pressed = false;
            if (!wasPressed || !InsideClient(hwnd, lParam)) {
                return 0;
            }
            if (MarksItself(w->style)) {
                w->control.checkState =
                    w->control.checkState == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
                if ((w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                    w->control.checkState = BST_CHECKED;
                }
            }
            NotifyParent(hwnd, BN_CLICKED);
            return 0;
        }
        case BM_GETCHECK:
            return w->control.checkState;
        case BM_SETCHECK:
            w->control.checkState = static_cast<UINT>(wParam);
            w->invalid = true;
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// STATIC

bool ShowsBitmap(const Window& w) {
    return (w.style & SS_TYPEMASK) == SS_BITMAP;
}

int ResourceIdOf(HGDIOBJ bitmap) {
    const GdiObject* o = FindGdiObject(bitmap);
    return o != nullptr ? o->resourceId : 0;
}

void LogImage(const char* operation, HWND hwnd, HGDIOBJ bitmap) {
    DrawingEvent event;
    event.operation = operation;
    event.window = hwnd;
    event.rect = ScreenRectOf(hwnd);
    event.object = bitmap;
    event.resourceId = ResourceIdOf(bitmap);
    LogDrawing(event);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
        case STM_SETIMAGE: {
            if (!ShowsBitmap(*w) || wParam != IMAGE_BITMAP) {
                return 0;
            }
            HBITMAP previous = w->control.image;
            w->control.image = reinterpret_cast<HBITMAP>(lParam);
            w->invalid = true;
            LogImage("SetImage", hwnd, w->control.image);
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETIMAGE:
            if (!ShowsBitmap(*w) || wParam != IMAGE_BITMAP) {
                return 0;
            }
            return reinterpret_cast<LRESULT>(w->control.image);
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(hwnd, &paint);
            if (ShowsBitmap(*w) && w->control.image != nullptr) {
                LogImage("PaintImage", hwnd, w->control.image);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// EDIT

void ReportChange(HWND hwnd) {
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
}

// One typed character: backspace removes the last one; other control
// characters do nothing in a single-line field.
void TypeCharacter(HWND hwnd, unsigned char c) {
    Window* w = FindWindowRecord(hwnd);
    if (c == '\b') {
        if (!w->text.empty()) {
            w->text.pop_back();
            w->invalid = true;
            ReportChange(hwnd);
        }
        return;
    }
    if (c < 0x20) {
        return;
    }
    if ((w->style & ES_NUMBER) && !(c >= '0' && c <= '9')) {
        return;
    }
    if (w->text.size() >= w->control.editLimit) {
        // The insertion is cut to nothing; the field still reports the
        // (empty) replacement as a change, as the conformance suite shows.
        NotifyParent(hwnd, EN_MAXTEXT);
        ReportChange(hwnd);
        return;
    }
    w->text.push_back(static_cast<char>(c));
    w->invalid = true;
    ReportChange(hwnd);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
        case WM_NCCREATE:
            w->control.editLimit = kDefaultEditLimit;
            return TRUE;
        case WM_CHAR:
            TypeCharacter(hwnd, static_cast<unsigned char>(wParam));
            return 0;
        case WM_SETTEXT: {
            // Text set by the program is not held to the typing limit.
            DefWindowProcA(hwnd, message, wParam, lParam);
            if (!(w->style & ES_MULTILINE)) {
                ReportChange(hwnd);
            }
            return TRUE;
        }
        case EM_LIMITTEXT:
            w->control.editLimit = wParam == 0 ? kLargestEditLimit : static_cast<uint32_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(w->control.editLimit);
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            return 0;
        case WM_SETFOCUS:
            NotifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            NotifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void RegisterControlClass(const char* name, WNDPROC proc) {
    WindowClass c;
    c.name = name;
    c.style = CS_PARENTDC;
    c.proc = proc;
    RegisterClassRecord(c);
}

}  // namespace

void RegisterSystemClasses() {
    RegisterControlClass("Button", ButtonProc);
    RegisterControlClass("Static", StaticProc);
    RegisterControlClass("Edit", EditProc);
}

}  // namespace sim
