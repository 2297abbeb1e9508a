#include "operator/layout_overlay.h"

#include "operator/operator_menu.h"
#include "operator/operator_tools.h"
#include "results/results_record.h"
#include "shell/main_window.h"

LayoutOverlayFields LayoutOverlay;

namespace {

// The main window class's background brush, the system colour COLOR_BTNFACE.
HBRUSH BackgroundBrush() {
    return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
}

// The client rectangle read when the window was created: the bitmap's size.
RECT StartClientRect() {
    return RECT{Results.clientRect.left, Results.clientRect.top, Results.clientRect.right,
                Results.clientRect.bottom};
}

void ClearBitmap() {
    const RECT client = StartClientRect();
    FillRect(LayoutOverlay.OverlayDC, &client, BackgroundBrush());
}

void Line(int x1, int y1, int x2, int y2) {
    MoveToEx(LayoutOverlay.OverlayDC, x1, y1, nullptr);
    LineTo(LayoutOverlay.OverlayDC, x2, y2);
}

// Recomputes a control's frame after its style changed, in place and
// without drawing: SWP_NOSIZE, SWP_NOMOVE, SWP_NOZORDER, SWP_NOREDRAW and
// SWP_FRAMECHANGED.
constexpr UINT kFrameChanged =
    SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_FRAMECHANGED;
static_assert(kFrameChanged == 0x2F);

void SetBorderBit(HWND control, DWORD borderBit) {
    const DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    SetWindowLongA(control, GWL_STYLE,
                   static_cast<LONG>((style & ~static_cast<DWORD>(WS_BORDER)) | borderBit));
    SetWindowPos(control, nullptr, 0, 0, 0, 0, kFrameChanged);
    // The frame change draws nothing, and repainting the main window leaves
    // its children alone: mark the control, frame included, for its next
    // paint, so that the border shows (or goes) once the window draws again.
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

// WM_PAINT: the background is the bitmap; the controls paint themselves.
LRESULT OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const RECT& r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, LayoutOverlay.OverlayDC, r.left,
           r.top, SRCCOPY);
    EndPaint(window, &paint);
    return 0;
}

// "Layout": switch the guides, then flip the item's check mark.
LRESULT OnLayoutCommand() {
    ToggleLayoutOverlay();
    const UINT state = GetMenuState(OperatorMenu.MenuPopup, CMD_LAYOUT, MF_BYCOMMAND);
    // Only the check bit is passed on, so that no other state bit is taken
    // for MF_BYPOSITION.
    CheckMenuItem(OperatorMenu.MenuPopup, CMD_LAYOUT,
                  MF_BYCOMMAND | ((state & MF_CHECKED) ^ MF_CHECKED));
    return 0;
}

}  // namespace

void SetUpLayoutOverlay() {
    // The bitmap is made compatible with the window's device context: one
    // made from the new memory context would be monochrome, like the 1 x 1
    // bitmap that context starts with.
    const RECT client = StartClientRect();
    LayoutOverlay.OverlayDC = CreateCompatibleDC(WindowDC);
    HBITMAP bitmap =
        CreateCompatibleBitmap(WindowDC, client.right - client.left, client.bottom - client.top);
    LayoutOverlay.OverlayOldBitmap =
        reinterpret_cast<HBITMAP>(SelectObject(LayoutOverlay.OverlayDC, bitmap));
    ClearBitmap();
    // "Layout" first, the separator under it.
    InsertMenuA(OperatorMenu.MenuPopup, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuA(OperatorMenu.MenuPopup, 0, MF_BYPOSITION | MF_STRING, CMD_LAYOUT, "Layout");
    LayoutOverlay.OverlayPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OverlayProc)));
}

LRESULT CALLBACK OverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Counts as erased: WM_PAINT copies the whole background.
            return -1;
        case WM_PAINT:
            return OnPaint(window);
        case WM_COMMAND:
            if (lParam == 0 && LOWORD(wParam) == CMD_LAYOUT) {
                return OnLayoutCommand();
            }
            break;
        default:
            break;
    }
    return CallWindowProcA(LayoutOverlay.OverlayPrevProc, window, message, wParam, lParam);
}

void ToggleLayoutOverlay() {
    LockWindowUpdate(MainWindow);
    LayoutOverlay.OverlayOn ^= 1;
    if (LayoutOverlay.OverlayOn) {
        DrawLayoutGuides();
        AddControlBorders();
    } else {
        ClearBitmap();
        RestoreControlBorders();
    }
    InvalidateRect(MainWindow, nullptr, TRUE);
    LockWindowUpdate(nullptr);
    UpdateWindow(MainWindow);
}

// The box's edges across the whole window, then a grid of 8-pixel steps
// inside the box anchored at its bottom-right corner. A box larger than the
// client area (a small screen at a high dpi) starts left of or above it;
// the grid then keeps its anchor and only the lines that fall inside the
// client area are drawn.
void DrawLayoutGuides() {
    const int x = Results.layoutBox.left;
    const int y = Results.layoutBox.top;
    const int w = Results.layoutBox.width;
    const int h = Results.layoutBox.height;
    const int right = Results.clientRect.right;
    const int bottom = Results.clientRect.bottom;

    HPEN pen = CreatePen(PS_SOLID, 0, kGuideColor);
    HGDIOBJ previousPen = SelectObject(LayoutOverlay.OverlayDC, pen);

    Line(x, 0, x, bottom);
    Line(x + w, 0, x + w, bottom);
    Line(0, y, right, y);
    Line(0, y + h, right, y + h);
    for (int yy = y + h - kGridStep; yy > y && yy >= 0; yy -= kGridStep) {
        if (yy < bottom) {
            Line(x, yy, x + w, yy);
        }
    }
    for (int xx = x + w - kGridStep; xx > x && xx >= 0; xx -= kGridStep) {
        if (xx < right) {
            Line(xx, y, xx, y + h);
        }
    }

    SelectObject(LayoutOverlay.OverlayDC, previousPen);
    DeleteObject(pen);
}

bool LayoutOverlayOn() {
    return LayoutOverlay.OverlayOn != 0;
}

// Every control of the running screen gets a border; its own border bit is
// kept at its slot's position.
void AddControlBorders() {
    for (uint32_t i = 0; i < kControlSlotCount; ++i) {
        const ControlSlot& slot = ControlSlots[i];
        if (slot.text == nullptr && slot.control == nullptr) {
            break;
        }
        if (slot.control == nullptr) {
            continue;  // a text that made no control
        }
        const DWORD style = static_cast<DWORD>(GetWindowLongA(slot.control, GWL_STYLE));
        LayoutOverlay.BorderSave[i] = style & WS_BORDER;
        SetBorderBit(slot.control, WS_BORDER);
    }
}

void RestoreControlBorders() {
    for (uint32_t i = 0; i < kControlSlotCount; ++i) {
        const ControlSlot& slot = ControlSlots[i];
        if (slot.text == nullptr && slot.control == nullptr) {
            break;
        }
        if (slot.control != nullptr) {
            SetBorderBit(slot.control, LayoutOverlay.BorderSave[i]);
        }
    }
}

void TearDownLayoutOverlay() {
    SetWindowLongPtrA(MainWindow, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(LayoutOverlay.OverlayPrevProc));
    // "Layout", then the first item with id 0: the separator under it.
    DeleteMenu(OperatorMenu.MenuPopup, CMD_LAYOUT, MF_BYCOMMAND);
    DeleteMenu(OperatorMenu.MenuPopup, 0, MF_BYCOMMAND);
    // The bitmap is freed once the context no longer holds it.
    HGDIOBJ bitmap = SelectObject(LayoutOverlay.OverlayDC, LayoutOverlay.OverlayOldBitmap);
    DeleteObject(bitmap);
    DeleteDC(LayoutOverlay.OverlayDC);
}
