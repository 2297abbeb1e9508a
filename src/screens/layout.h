// The layout box, the control metrics and the fonts, computed once when the
// main window is created.
#pragma once

#include "platform/windows_api.h"

// Called from the main window's WM_CREATE: records the window, takes its device
// context, maximises it, computes the layout box and creates the fonts.
void ComputeLayoutBox(HWND window);

// Called from WM_DESTROY: deselects and deletes the fonts.
void DeleteFonts();
