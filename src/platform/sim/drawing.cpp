// Text on device contexts: colour, background mode, DrawTextA and GdiFlush.
// What is drawn goes into the drawing log with the context's colour and font.
#include <cstdlib>
#include <cstring>

#include "sim_internal.h"

namespace sim {

std::vector<TextOutput>& TextOutputs() {
    static std::vector<TextOutput> outputs;
    return outputs;
}

}  // namespace sim

using namespace sim;

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr) {
        return 0xFFFFFFFF;  // CLR_INVALID
    }
    const COLORREF previous = context->textColor;
    context->textColor = color;
    return previous;
}

int WINAPI SetBkMode(HDC dc, int mode) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    const int previous = context->backgroundMode;
    context->backgroundMode = mode;
    return previous;
}

// Draws the text into the rectangle (logical coordinates of the context).
// Returns the height of the text, one line of the selected font. Measuring
// with DT_CALCRECT is not part of what the program asks for.
int WINAPI DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr || text == nullptr || rect == nullptr) {
        return 0;
    }
    if (format & DT_CALCRECT) {
        throw Failure("DrawTextA with DT_CALCRECT is not simulated");
    }
    DrawingEvent event;
    event.operation = "DrawText";
    event.window = context->window;
    event.rect = *rect;
    event.text = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
    event.color = context->textColor;
    event.object = context->font;
    LogDrawing(event);
    TextOutputs().push_back(
        TextOutput{DrawingLog().size() - 1, context->backgroundMode, format, count});
    const GdiObject* font = FindGdiObject(context->font);
    return font != nullptr ? std::abs(static_cast<int>(font->font.lfHeight)) : 16;
}

// Drawing is not batched here; the flush is logged so that tests can see
// where a frame ends.
BOOL WINAPI GdiFlush(void) {
    DrawingEvent event;
    event.operation = "GdiFlush";
    LogDrawing(event);
    return TRUE;
}
