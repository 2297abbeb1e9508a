// The eight Arial fonts of the run, the current font and the measurements
// made with it in the main window's device context.
#include <cstring>

#include "screens/layout.h"
#include "screens/wrapping.h"
#include "shell/main_window.h"

UINT_PTR FontTable[kFontCount + 1] = {8, 10, 12, 14, 16, 18, 24, 48, 0};
HFONT CurrentFont;

namespace {

// One description for all sizes; only the height changes.
LOGFONTA FontDescription() {
    LOGFONTA font = {};
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(font.lfFaceName, "Arial");
    return font;
}

uint32_t MeasureInWindow(const char* text, uint32_t byteCount) {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(WindowDC, text, static_cast<int>(byteCount), &size);
    return static_cast<uint32_t>(size.cx);
}

WrapResult WrapInWindow(const char* text, int32_t maxWidth, FitRule rule) {
    return WrapLines(text, static_cast<uint32_t>(maxWidth), rule, MeasureInWindow);
}

}  // namespace

HFONT FontAt(int index) {
    return reinterpret_cast<HFONT>(FontTable[index]);
}

// Each point size in the table is replaced by the font made for it.
void CreateFonts() {
    LOGFONTA font = FontDescription();
    for (int i = 0; FontTable[i] != 0; ++i) {
        font.lfHeight = FontHeightFor(static_cast<uint32_t>(FontTable[i]), UiMetrics.logPixelsY);
        FontTable[i] = reinterpret_cast<UINT_PTR>(CreateFontIndirectA(&font));
    }
}

void SelectFont(int index) {
    CurrentFont = FontAt(index);
    SelectObject(WindowDC, CurrentFont);
}

// The stock font goes in first so that no font of the table is selected
// while it is deleted. All eight entries are visited: a font whose creation
// failed left a 0 that must not keep the ones after it alive.
void DeleteFonts() {
    SelectObject(WindowDC, GetStockObject(SYSTEM_FONT));
    for (int i = 0; i < kFontCount; ++i) {
        if (FontTable[i] != 0) {
            DeleteObject(FontAt(i));
        }
    }
}

LineMetrics GetLineMetrics() {
    TEXTMETRICA metrics = {};
    GetTextMetricsA(WindowDC, &metrics);
    return LineMetrics{metrics.tmAveCharWidth, metrics.tmHeight};
}

TextExtent MeasureText(const char* text) {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(WindowDC, text, static_cast<int>(std::strlen(text)), &size);
    return TextExtent{size.cx, size.cy};
}

int32_t WrappedHeight(const char* text, int32_t maxWidth) {
    const WrapResult wrapped = WrapInWindow(text, maxWidth, FitRule::inclusive);
    return static_cast<int32_t>(wrapped.lines) * GetLineMetrics().lineHeight;
}

TextExtent WrapText(const char* text, int32_t maxWidth) {
    const WrapResult wrapped = WrapInWindow(text, maxWidth, FitRule::strict);
    return TextExtent{static_cast<int32_t>(wrapped.widest),
                      static_cast<int32_t>(wrapped.lines) * GetLineMetrics().lineHeight};
}
