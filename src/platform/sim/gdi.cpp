// Device contexts and GDI objects. Text metrics live in fonts.cpp; the
// drawing operations record what they draw in the drawing log.
#include <map>
#include <memory>

#include "sim_internal.h"

namespace sim {
namespace {

// Keeps the simulated desktop's GDI objects and device contexts in two tables keyed by handle
// value, and records drawing. A context holds only the handles of its selected objects, so
// SelectObject, DeleteObject and the font lookups go back through FindGdiObject each time.
// Deleting marks an object's entry and leaves it in the table, while ForgetDc erases a context
// outright. FillRect turns its brush into a colour, logs the event through LogDrawing and then
// paints the surface.
std::map<uintptr_t, GdiObject>& ObjectTable() {
    static std::map<uintptr_t, GdiObject> table;
    return table;
}
uintptr_t nextObjectHandle = 0x20010;

std::map<uintptr_t, DeviceContext>& DcTable() {
    static std::map<uintptr_t, DeviceContext> table;
    return table;
}
uintptr_t nextDcHandle = 0x30010;

HGDIOBJ StockObject(int index) {
    // Made on first request and kept by index, so asking again gives the same handle. SYSTEM_FONT
    // and DEFAULT_GUI_FONT look alike but get separate handles.
    static std::map<int, HGDIOBJ> stock;
    auto it = stock.find(index);
    if (it != stock.end()) {
        return it->second;
    }
    GdiObject object;
    object.stock = true;
    switch (index) {
        case WHITE_BRUSH:
            object.kind = GdiKind::brush;
            object.color = RGB(255, 255, 255);
            break;
        case LTGRAY_BRUSH:
            object.kind = GdiKind::brush;
            object.color = RGB(192, 192, 192);
            break;
        case BLACK_BRUSH:
            object.kind = GdiKind::brush;
            object.color = RGB(0, 0, 0);
            break;
        case NULL_BRUSH:
            object.kind = GdiKind::brush;
            break;
        case BLACK_PEN:
            object.kind = GdiKind::pen;
            break;
        case SYSTEM_FONT:
        case DEFAULT_GUI_FONT:
            object.kind = GdiKind::font;
            // A positive height is a cell height: CharHeight in fonts.cpp takes 16 to (16000 +
            // 558) / 1117 = 14, whose ascent 13 and descent 3 add up to 16 again.
            object.font.lfHeight = 16;
            object.font.lfWeight = 700;
            break;
        default:
            // Leaves before NewGdiObject, so an unknown index uses up no handle and is not
            // remembered.
            return nullptr;
    }
    HGDIOBJ handle = NewGdiObject(object);
    stock[index] = handle;
    return handle;
}

// The default font, brush and pen replace whatever the passed context held in those slots; its
// window, memory flag and bitmap are kept.
HDC NewDc(const DeviceContext& context) {
    HDC handle = reinterpret_cast<HDC>(nextDcHandle);
    nextDcHandle += 4;
    DcTable()[reinterpret_cast<uintptr_t>(handle)] = context;
    DeviceContext& dc = DcTable()[reinterpret_cast<uintptr_t>(handle)];
    dc.font = StockObject(SYSTEM_FONT);
    dc.brush = StockObject(WHITE_BRUSH);
    dc.pen = StockObject(BLACK_PEN);
    return handle;
}

}  // namespace

HGDIOBJ NewGdiObject(const GdiObject& object) {
    HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(nextObjectHandle);
    // Handles only count upwards, so a deleted object's handle is not given to a later one.
    nextObjectHandle += 4;
    ObjectTable()[reinterpret_cast<uintptr_t>(handle)] = object;
    return handle;
}

// A deleted object is treated like an unknown handle. The pointer leads into the map, where later
// insertions do not move it.
GdiObject* FindGdiObject(HGDIOBJ handle) {
    auto it = ObjectTable().find(reinterpret_cast<uintptr_t>(handle));
    if (it == ObjectTable().end() || it->second.deleted) {
        return nullptr;
    }
    return &it->second;
}

COLORREF SystemColor(int index) {
    switch (index) {
        case COLOR_BTNFACE:
            return RGB(240, 240, 240);
        default:
            return RGB(255, 255, 255);
    }
}

// Each window keeps one context, so what is selected into it lasts from one GetDC to the next. A
// new one is made only on first use or after ForgetDc removed the old one.
HDC DcOfWindow(HWND hwnd) {
    static std::map<HWND, HDC> ownDcs;
    auto it = ownDcs.find(hwnd);
    if (it != ownDcs.end() && FindDc(it->second) != nullptr) {
        return it->second;
    }
    DeviceContext context;
    context.window = hwnd;
    HDC dc = NewDc(context);
    ownDcs[hwnd] = dc;
    return dc;
}

HWND WindowOfDc(HDC dc) {
    DeviceContext* context = FindDc(dc);
    return context != nullptr ? context->window : nullptr;
}

DeviceContext* FindDc(HDC dc) {
    auto it = DcTable().find(reinterpret_cast<uintptr_t>(dc));
    return it != DcTable().end() ? &it->second : nullptr;
}

HDC NewMemoryDc() {
    DeviceContext context;
    context.memory = true;
    return NewDc(context);
}

void ForgetDc(HDC dc) {
    // With the entry gone, its selections no longer keep DeleteObject from deleting those objects.
    DcTable().erase(reinterpret_cast<uintptr_t>(dc));
}

bool IsSelectedSomewhere(HGDIOBJ object) {
    for (const auto& [handle, dc] : DcTable()) {
        if (dc.font == object || dc.pen == object || dc.brush == object || dc.bitmap == object) {
            return true;
        }
    }
    return false;
}

std::vector<DrawingEvent>& DrawingLog() {
    static std::vector<DrawingEvent> log;
    return log;
}

// A drawing takes the time the test gives it and is complete when it ends:
// the compositor sees it from then on.
void LogDrawing(DrawingEvent event) {
    if (Timing().drawingCostMicros) {
        SpendMicros(Timing().drawingCostMicros(event));
    }
    // Stamped after the cost is spent, so the event carries the time the drawing ended; the cost
    // callback sees it still unstamped.
    event.time = Now();
    event.micros = NowMicros();
    // Must come before the move into the log, which may empty the event.
    NoteDrawing(event);
    DrawingLog().push_back(std::move(event));
}

}  // namespace sim

using namespace sim;

HDC WINAPI GetDC(HWND hwnd) {
    // A null window passes and shares one context of its own, kept under the null key.
    if (hwnd != nullptr && FindWindowRecord(hwnd) == nullptr) {
        return nullptr;
    }
    return DcOfWindow(hwnd);
}

int WINAPI ReleaseDC(HWND, HDC) {
    return 1;
}

HGDIOBJ WINAPI GetStockObject(int index) {
    return StockObject(index);
}

// Returns the handle that was in the slot for the object's kind, so callers can select it back.
// With an unknown context or a deleted object nothing changes.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* context = FindDc(dc);
    GdiObject* o = FindGdiObject(object);
    if (context == nullptr || o == nullptr) {
        return nullptr;
    }
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
        case GdiKind::font:
            slot = &context->font;
            break;
        case GdiKind::bitmap:
            slot = &context->bitmap;
            break;
        case GdiKind::brush:
            slot = &context->brush;
            break;
        case GdiKind::pen:
            slot = &context->pen;
            break;
    }
    HGDIOBJ previous = *slot;
    *slot = object;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    GdiObject* o = FindGdiObject(object);
    if (o == nullptr) {
        return FALSE;
    }
    // The system refuses to delete an object that a device context holds.
    if (!o->stock && IsSelectedSomewhere(object)) {
        return FALSE;
    }
    // Stock objects report success but stay usable. Deleting another object twice fails the second
    // time, as FindGdiObject no longer finds it.
    if (!o->stock) {
        o->deleted = true;
    }
    return TRUE;
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (FindDc(dc) == nullptr || rect == nullptr) {
        return 0;
    }
    DrawingEvent event;
    event.operation = "FillRect";
    event.window = WindowOfDc(dc);
    event.rect = *rect;
    event.object = brush;
    const auto value = reinterpret_cast<uintptr_t>(brush);
    // Small values are a system colour index plus one, not handles: 16 means index 15,
    // COLOR_BTNFACE, hence RGB(240, 240, 240). Real handles start at 0x20010, so the ranges cannot
    // meet.
    if (value > 0 && value <= 31) {
        event.color = SystemColor(static_cast<int>(value) - 1);
    } else if (GdiObject* o = FindGdiObject(brush)) {
        event.color = o->color;
    }
    LogDrawing(event);
    PaintRectOnSurface(dc, *rect, event.color);
    return 1;
}
