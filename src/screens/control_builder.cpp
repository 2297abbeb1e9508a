#include "screens/control_builder.h"

ControlTemplateFields ControlTemplate = {
    WS_EX_TOPMOST | WS_EX_TOOLWINDOW,  // above all other windows, no task-bar button
    "BGWIN",
    "",
    WS_POPUP | WS_CLIPCHILDREN,  // no frame, no caption, not visible at creation
    CW_USEDEFAULT,
    CW_USEDEFAULT,
    CW_USEDEFAULT,
    CW_USEDEFAULT,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

ControlSlot ControlSlots[kControlSlotCount];

HWND CreateFromTemplate(const ControlTemplateFields& t) {
    return CreateWindowExA(t.dwExStyle, t.lpClassName, t.lpWindowName, t.dwStyle, t.X, t.Y,
                           t.nWidth, t.nHeight, t.hWndParent, t.hMenu, t.hInstance, t.lpParam);
}
