#include "screens/control_builder.h"

#include <algorithm>
#include <cstring>

#include "screens/layout.h"
#include "screens/screen_texts.h"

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

namespace {

PlaceRect TemplateRect() {
    return PlaceRect{ControlTemplate.X, ControlTemplate.Y, ControlTemplate.nWidth,
                     ControlTemplate.nHeight};
}

void SetTemplateRect(const PlaceRect& r) {
    ControlTemplate.X = r.x;
    ControlTemplate.Y = r.y;
    ControlTemplate.nWidth = r.width;
    ControlTemplate.nHeight = r.height;
}

UINT_PTR TemplateId() {
    return reinterpret_cast<UINT_PTR>(ControlTemplate.hMenu);
}

}  // namespace

HWND CreateFromTemplate(const ControlTemplateFields& t) {
    return CreateWindowExA(t.dwExStyle, t.lpClassName, t.lpWindowName, t.dwStyle, t.X, t.Y,
                           t.nWidth, t.nHeight, t.hWndParent, t.hMenu, t.hInstance, t.lpParam);
}

// The last entry is kept for the end mark, so a longer list is cut after its
// first 99 strings (the content has at most eight).
uint32_t SplitMultiString(const char* texts, ControlSlot* slots) {
    // The records' MultiStrings are composed from the catalogue when it is read.
    LoadScreenTexts();
    uint32_t count = 0;
    if (texts != nullptr) {
        for (const char* text = texts; *text != '\0' && count < kControlSlotCount - 1;
             text += std::strlen(text) + 1) {
            slots[count++] = ControlSlot{text, nullptr};
        }
    }
    slots[count] = ControlSlot{nullptr, nullptr};
    return count;
}

// The slot keeps its text beside the control: should the creation fail, the
// entry is still a text and not the end mark, so EndScreen still reaches the
// controls behind it.
HWND CreateSlotControl(ControlSlot& slot) {
    ControlTemplate.lpWindowName = slot.text;
    HWND control = CreateFromTemplate(ControlTemplate);
    slot.control = control;
    if (control != nullptr) {
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont), 0);
    }
    return control;
}

PlaceRect ContinueButtonRect(const PlaceRect& area, int32_t labelWidth, int32_t averageCharWidth,
                             int32_t lineHeight) {
    const int32_t width = labelWidth + 4 * averageCharWidth;
    const int32_t height = 2 * lineHeight;
    return PlaceRect{area.x + ((area.width - width) >> 1), area.y + (area.height - height), width,
                     height};
}

PlaceRect NextOptionRect(const PlaceRect& previous, int32_t gap, int32_t indent, int32_t available,
                         int32_t labelWidth, int32_t labelHeight) {
    return PlaceRect{previous.x, previous.y + gap + previous.height,
                     indent + std::min(labelWidth, available), labelHeight + 5};
}

HWND PlaceContinueButton(ControlSlot& slot) {
    const TextExtent label = MeasureText(slot.text);
    const LineMetrics line = GetLineMetrics();
    SetTemplateRect(
        ContinueButtonRect(TemplateRect(), label.width, line.averageCharWidth, line.lineHeight));
    return CreateSlotControl(slot);
}

// As wide as the template, as tall as the wrapped text.
HWND PlaceBodyText(ControlSlot& slot) {
    ControlTemplate.nHeight = WrapText(slot.text, ControlTemplate.nWidth).height;
    return CreateSlotControl(slot);
}

void PlaceOptionColumn(ControlSlot* firstSlot) {
    const LineMetrics line = GetLineMetrics();
    // The radio glyph, its borders and one average character before the label.
    const int32_t indent = UiMetrics.checkWidth + UiMetrics.borderX2 + line.averageCharWidth;
    const int32_t available = ControlTemplate.nWidth - indent;
    const int32_t gap = line.lineHeight / 2;
    PlaceRect rect = TemplateRect();
    rect.height = 0;
    for (ControlSlot* slot = firstSlot; slot->text != nullptr; ++slot) {
        const TextExtent label = WrapText(slot->text, available);
        rect = NextOptionRect(rect, gap, indent, available, label.width, label.height);
        SetTemplateRect(rect);
        CreateSlotControl(*slot);
        ControlTemplate.hMenu = reinterpret_cast<HMENU>(TemplateId() + 1);
    }
}
