#include "screens/layout.h"

#include "results/results_record.h"
#include "results/run_provenance.h"
#include "screens/control_builder.h"
#include "shell/main_window.h"

UiMetricsFields UiMetrics;

namespace {

// The design area at 96 dpi.
constexpr uint64_t kDesignWidth = 1024;
constexpr uint64_t kDesignHeight = 768;
constexpr uint64_t kDesignDpi = 96;

// Nearest integer of dots x design / 96, halves going up; the product is
// taken in 64 bits so that no dpi value can overflow it.
int32_t ScaleToDpi(int32_t dots, uint64_t designSize) {
    const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(dots)) * designSize;
    return static_cast<int32_t>((product + kDesignDpi / 2) / kDesignDpi);
}

}  // namespace

LayoutBoxField LayoutBoxFor(int32_t dpiX, int32_t dpiY, int32_t clientRight, int32_t clientBottom) {
    LayoutBoxField box;
    box.width = ScaleToDpi(dpiX, kDesignWidth);
    box.height = ScaleToDpi(dpiY, kDesignHeight);
    // An arithmetic shift: a box wider than the client area overhangs both
    // sides equally, the odd pixel on the left.
    box.left = (clientRight - box.width) >> 1;
    box.top = (clientBottom - box.height) >> 1;
    return box;
}

LONG FontHeightFor(uint32_t points, int32_t logPixelsY) {
    const uint64_t product = static_cast<uint64_t>(points) * static_cast<uint32_t>(logPixelsY);
    return -static_cast<LONG>((product + 36) / 72);
}

void ReadUiMetrics() {
    UiMetrics.borderX2 = 2 * GetSystemMetrics(SM_CXBORDER);
    UiMetrics.borderY2 = 2 * GetSystemMetrics(SM_CYBORDER);
    UiMetrics.edgeY2 = 2 * GetSystemMetrics(SM_CYEDGE);
    // The sheet holds four glyphs side by side.
    HBITMAP glyphs = LoadBitmapA(nullptr, MAKEINTRESOURCEA(OBM_CHECKBOXES));
    BITMAP sheet = {};
    GetObjectA(glyphs, sizeof sheet, &sheet);
    UiMetrics.checkWidth = sheet.bmWidth / 4;
    DeleteObject(glyphs);
}

void ComputeLayoutBox(HWND window) {
    ControlTemplate.hWndParent = window;
    WindowDC = GetDC(window);
    ReadUiMetrics();
    ShowWindow(window, SW_MAXIMIZE);
    RECT client;
    GetClientRect(window, &client);
    Results.clientRect = {client.left, client.top, client.right, client.bottom};
    UiMetrics.logPixelsY = GetDeviceCaps(WindowDC, LOGPIXELSY);
    NoteDisplay(WindowDC);
    Results.layoutBox = LayoutBoxFor(GetDeviceCaps(WindowDC, LOGPIXELSX), UiMetrics.logPixelsY,
                                     client.right, client.bottom);
    CreateFonts();
}
