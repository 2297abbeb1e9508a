// The layout overlay: guides of the layout box and borders around the
// running screen's controls, drawn under the screens from an off-screen
// bitmap that paints the main window's background at all times. Operator
// build only.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"
#include "screens/control_builder.h"

// The guides' colour, RGB(128, 128, 192).
inline constexpr COLORREF kGuideColor = 0xC08080;
// The grid's step in pixels.
inline constexpr int kGridStep = 8;

struct LayoutOverlayFields {
    WNDPROC OverlayPrevProc;                 // the handler that OverlayProc displaced (MenuProc)
    HDC OverlayDC;                           // memory device context holding the bitmap
    HBITMAP OverlayOldBitmap;                // what OverlayDC held before the overlay's bitmap
    uint32_t OverlayOn;                      // 1 while the guides are shown
    uint32_t BorderSave[kControlSlotCount];  // each control's own WS_BORDER bit
};
extern LayoutOverlayFields LayoutOverlay;

LRESULT CALLBACK OverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ToggleLayoutOverlay();
void DrawLayoutGuides();
