#include "screens/layout.h"

#include "results/results_record.h"
#include "screens/control_builder.h"
#include "shell/main_window.h"

void ComputeLayoutBox(HWND window) {
    ControlTemplate.hWndParent = window;
    WindowDC = GetDC(window);
    ShowWindow(window, SW_MAXIMIZE);
    RECT client;
    GetClientRect(window, &client);
    Results.clientRect = {client.left, client.top, client.right, client.bottom};
}

void DeleteFonts() {}
