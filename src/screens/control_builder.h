// The control builder: the one parameter block from which the main window and
// every child control are created, and the shared slots that hold the running
// screen's texts and controls.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"

// The twelve arguments of CreateWindowExA, in their order. Long-lived shared
// state: a screen build sets every field a creation relies on before it.
struct ControlTemplateFields {
    DWORD dwExStyle;
    LPCSTR lpClassName;
    LPCSTR lpWindowName;
    DWORD dwStyle;
    int X;
    int Y;
    int nWidth;
    int nHeight;
    HWND hWndParent;
    HMENU hMenu;
    HINSTANCE hInstance;
    LPVOID lpParam;
};

// Starts with the main window's values; after the main window exists its
// parent field is the main window and it serves child controls only.
extern ControlTemplateFields ControlTemplate;

HWND CreateFromTemplate(const ControlTemplateFields& fields);

// One entry of ControlSlots: a text of the screen's MultiString, the control
// made from it, or (both null) the end of the used part.
struct ControlSlot {
    const char* text;
    HWND control;
};

inline constexpr uint32_t kControlSlotCount = 100;
extern ControlSlot ControlSlots[kControlSlotCount];

// Splits a MultiString into ControlSlots: entries 0..n-1 receive the strings,
// entry n the end mark. Returns n.
uint32_t SplitMultiString(const char* texts, ControlSlot* slots);

// Creates a control from the template with the slot's text as its window
// text; the slot then holds the control, which gets the current font.
HWND CreateSlotControl(ControlSlot& slot);

// Placing operations: they read the rectangle the caller left in the template
// and overwrite it with the new control's rectangle.
HWND PlaceContinueButton(ControlSlot& slot);     // bottom centre of the rectangle
HWND PlaceBodyText(ControlSlot& slot);           // height of the wrapped text at the width
void PlaceOptionColumn(ControlSlot* firstSlot);  // one control per remaining text, stacked

// The placing arithmetic on plain values: a rectangle as the template's
// X, Y, W and H.
struct PlaceRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A button around its label (two average characters on each side, two lines
// high), centred at the bottom of the area; the odd pixel goes to the right.
PlaceRect ContinueButtonRect(const PlaceRect& area, int32_t labelWidth, int32_t averageCharWidth,
                             int32_t lineHeight);
// The option below the previous one (whose height is 0 before the first):
// glyph indent plus its wrapped label, at most the available width, and the
// label's height plus 5.
PlaceRect NextOptionRect(const PlaceRect& previous, int32_t gap, int32_t indent, int32_t available,
                         int32_t labelWidth, int32_t labelHeight);
