// The layout box, the control metrics and the fonts, computed once when the
// main window is created, and the text measurements made with them.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"
#include "results/results_record.h"

// The layout box (the 1024 x 768 design area at 96 dpi, scaled to the
// display's dpi and centred in the client area) lives in the results record's
// layoutBox field, beside the client rectangle it was computed from.

// System-derived sizes, read once.
struct UiMetricsFields {
    int32_t borderX2;    // 2 x SM_CXBORDER
    int32_t borderY2;    // 2 x SM_CYBORDER
    int32_t edgeY2;      // 2 x SM_CYEDGE
    int32_t checkWidth;  // width of one check-box or radio glyph
    int32_t logPixelsY;
};
extern UiMetricsFields UiMetrics;

// Font indexes into FontTable: 8, 10, 12, 14, 16, 18, 24 and 48 points.
inline constexpr int kFont14 = 3;
inline constexpr int kFont16 = 4;
inline constexpr int kFont24 = 6;
inline constexpr int kFont48 = 7;
inline constexpr int kFontCount = 8;
// Before CreateFonts: the point sizes and a terminating 0; after: the fonts.
extern UINT_PTR FontTable[kFontCount + 1];
HFONT FontAt(int index);
extern HFONT CurrentFont;

// Called from the main window's WM_CREATE: records the window, takes its device
// context, maximises it, computes the layout box and creates the fonts.
void ComputeLayoutBox(HWND window);
void ReadUiMetrics();
void CreateFonts();
// Makes font i the current font and selects it into the window's device context.
void SelectFont(int index);
// Called from WM_DESTROY: deselects and deletes the fonts.
void DeleteFonts();

struct LineMetrics {
    int32_t averageCharWidth;
    int32_t lineHeight;
};
LineMetrics GetLineMetrics();

struct TextExtent {
    int32_t width;
    int32_t height;
};
// The whole text as one line in the current font.
TextExtent MeasureText(const char* text);
// Lines x line height of the text wrapped at the width, a piece as wide as
// the width still fitting: the height a text control needs.
int32_t WrappedHeight(const char* text, int32_t maxWidth);
// The widest line that fitted strictly inside the width, and lines x line
// height.
TextExtent WrapText(const char* text, int32_t maxWidth);

// The arithmetic behind the above, on plain values.

// The 1024 x 768 design area at 96 dpi scaled to the display's dpi (nearest
// pixel, halves up) and centred in the client area; a client area smaller
// than the box gives a negative left or top.
LayoutBoxField LayoutBoxFor(int32_t dpiX, int32_t dpiY, int32_t clientRight, int32_t clientBottom);
// The lfHeight of a font of the given points: minus the character height in
// pixels, to the nearest pixel, halves up.
LONG FontHeightFor(uint32_t points, int32_t logPixelsY);
