// Fonts and text metrics, and the device capabilities.
//
// The metrics model. Every font is a proportional sans-serif face whose
// character widths follow Arial's advance widths, in thousandths of the em:
// from 191 (the apostrophe) and 222 ("i", "l") over 556 (digits, most lower
// case letters) to 944 ("W") and 1015 ("@"). A font's em is its character
// height h in pixels: |lfHeight| when lfHeight is negative, a cell height
// of lfHeight taken back to h when it is positive (h = lfHeight / 1.117),
// and 16 when it is 0. Then, all rounded to the nearest pixel:
//   tmAscent = 0.905 h, tmDescent = 0.212 h, tmHeight = tmAscent + tmDescent,
//   tmInternalLeading = tmHeight - h, tmAveCharWidth = 0.441 h,
//   width of a byte = its advance x h, at least 1 pixel for printable bytes;
//   control bytes (below 0x20) are 0 wide.
// GetTextExtentPoint32A sums the widths of the bytes, as whole-pixel glyph
// advances add up on screen, and gives tmHeight as the height. So the 14
// point font at 96 dpi (lfHeight -19) has lines of 21 pixels, an average
// width of 8, "i" 4 pixels, "a" 11 and "W" 18.
#include <cstdlib>
#include <cstring>

#include "sim_internal.h"

namespace sim {
namespace {

// Advance widths in thousandths of an em for the bytes 0x20 to 0x7E.
constexpr int kAsciiAdvance[95] = {
    278, 278, 355, 556, 556, 889, 667,  191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' ' to /
    556, 556, 556, 556, 556, 556, 556,  556, 556, 556,                                // 0 to 9
    278, 278, 584, 584, 584, 556, 1015,                                               // : to @
    667, 667, 722, 722, 667, 611, 778,  722, 278, 500, 667, 556, 833,                 // A to M
    722, 778, 667, 778, 722, 667, 611,  722, 667, 944, 667, 667, 611,                 // N to Z
    278, 278, 278, 469, 556, 333,                                                     // [ to `
    556, 556, 500, 556, 556, 278, 556,  556, 222, 222, 500, 222, 833,                 // a to m
    556, 556, 556, 556, 333, 500, 278,  556, 500, 722, 500, 500, 500,                 // n to z
    334, 260, 334, 584,                                                               // { to ~
};

// Windows-1252 letters of the Norwegian texts; other high bytes take the
// width of a typical letter.
int HighAdvance(unsigned char c) {
    switch (c) {
        case 0xE5:  // a-ring
            return 556;
        case 0xE6:  // ae
            return 889;
        case 0xF8:  // o-slash
            return 611;
        case 0xC5:  // A-ring
            return 667;
        case 0xC6:  // AE
            return 1000;
        case 0xD8:  // O-slash
            return 778;
        default:
            return 556;
    }
}

int Advance(unsigned char c) {
    if (c < 0x20) {
        return 0;
    }
    if (c < 0x7F) {
        return kAsciiAdvance[c - 0x20];
    }
    return HighAdvance(c);
}

LONG Round(LONG value, int thousandths) {
    return (value * thousandths + 500) / 1000;
}

// The character height in pixels of a font description.
LONG CharHeight(const LOGFONTA& font) {
    if (font.lfHeight < 0) {
        return -font.lfHeight;
    }
    if (font.lfHeight > 0) {
        return (font.lfHeight * 1000 + 558) / 1117;
    }
    return 16;
}

const LOGFONTA* SelectedFont(HDC dc) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr) {
        return nullptr;
    }
    const GdiObject* font = FindGdiObject(context->font);
    return font != nullptr && font->kind == GdiKind::font ? &font->font : nullptr;
}

TEXTMETRICA MetricsOf(const LOGFONTA& font) {
    const LONG h = CharHeight(font);
    TEXTMETRICA m = {};
    m.tmAscent = Round(h, 905);
    m.tmDescent = Round(h, 212);
    m.tmHeight = m.tmAscent + m.tmDescent;
    m.tmInternalLeading = m.tmHeight - h;
    m.tmExternalLeading = 0;
    m.tmAveCharWidth = Round(h, 441);
    m.tmMaxCharWidth = Round(h, 1015);
    m.tmWeight = font.lfWeight;
    m.tmDigitizedAspectX = 96;
    m.tmDigitizedAspectY = 96;
    m.tmFirstChar = 0x20;
    m.tmLastChar = 0xFF;
    m.tmDefaultChar = 0x1F;
    m.tmBreakChar = 0x20;
    m.tmItalic = font.lfItalic;
    m.tmUnderlined = font.lfUnderline;
    m.tmStruckOut = font.lfStrikeOut;
    m.tmPitchAndFamily = 0x26;  // variable pitch, TrueType, vector, Swiss
    m.tmCharSet = font.lfCharSet;
    return m;
}

LONG ByteWidth(unsigned char c, LONG h) {
    const int advance = Advance(c);
    if (advance == 0) {
        return 0;
    }
    const LONG width = Round(h, advance);
    return width > 0 ? width : 1;
}

}  // namespace
}  // namespace sim

using namespace sim;

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObject object;
    object.kind = GdiKind::font;
    object.font = *font;
    return static_cast<HFONT>(NewGdiObject(object));
}

BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
    const LOGFONTA* font = SelectedFont(dc);
    if (font == nullptr || metrics == nullptr) {
        return FALSE;
    }
    *metrics = MetricsOf(*font);
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
    const LOGFONTA* font = SelectedFont(dc);
    if (font == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LONG h = CharHeight(*font);
    LONG width = 0;
    for (int i = 0; i < count; ++i) {
        width += ByteWidth(static_cast<unsigned char>(text[i]), h);
    }
    size->cx = width;
    size->cy = MetricsOf(*font).tmHeight;
    return TRUE;
}

// The display of the test's facts, 32 bits a pixel at the display's rate.
int WINAPI GetDeviceCaps(HDC dc, int index) {
    if (FindDc(dc) == nullptr) {
        return 0;
    }
    switch (index) {
        case HORZRES:
            return Facts().screenWidth;
        case VERTRES:
            return Facts().screenHeight;
        case BITSPIXEL:
            return 32;
        case LOGPIXELSX:
            return Facts().dpiX;
        case LOGPIXELSY:
            return Facts().dpiY;
        case VREFRESH:
            return ReportedRefreshHz();
        default:
            return 0;
    }
}
