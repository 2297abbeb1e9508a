// Off-screen drawing: memory device contexts, compatible bitmaps, pens and
// lines, and BitBlt. A memory device context draws into the pixels of the
// bitmap selected into it, so a test can look at what a bitmap holds; what
// is drawn also goes into the drawing log.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "sim_internal.h"

namespace sim {
namespace {

std::map<HGDIOBJ, PenRecord>& PenTable() {
    static std::map<HGDIOBJ, PenRecord> table;
    return table;
}

std::set<HGDIOBJ>& MonochromeBitmaps() {
    static std::set<HGDIOBJ> bitmaps;
    return bitmaps;
}

// A new memory device context holds a stock 1 x 1 monochrome bitmap.
HGDIOBJ DefaultMemoryBitmap() {
    static HGDIOBJ bitmap = [] {
        GdiObject object;
        object.kind = GdiKind::bitmap;
        object.stock = true;
        object.width = 1;
        object.height = 1;
        object.bits.assign(3, 0);
        HGDIOBJ handle = NewGdiObject(object);
        MonochromeBitmaps().insert(handle);
        return handle;
    }();
    return bitmap;
}

// The bitmap a memory device context draws into, or null for window ones.
GdiObject* SurfaceOf(HDC dc, HGDIOBJ* handle = nullptr) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr || !context->memory) {
        return nullptr;
    }
    if (handle != nullptr) {
        *handle = context->bitmap;
    }
    return FindGdiObject(context->bitmap);
}

// A monochrome bitmap keeps black or white only; light colours become white.
COLORREF StoredColor(HGDIOBJ bitmap, COLORREF color) {
    if (!IsMonochromeBitmap(bitmap)) {
        return color;
    }
    const int light = GetRValue(color) * 30 + GetGValue(color) * 59 + GetBValue(color) * 11;
    return light >= 128 * 100 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

void SetPixelOf(GdiObject& bitmap, int x, int y, COLORREF color) {
    if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) {
        return;
    }
    const size_t at = (static_cast<size_t>(y) * bitmap.width + x) * 3;
    bitmap.bits[at] = GetBValue(color);
    bitmap.bits[at + 1] = GetGValue(color);
    bitmap.bits[at + 2] = GetRValue(color);
}

// The pixels of a line from one point towards another, the last point left
// out, as a one-pixel pen draws it.
template <typename Plot>
void WalkLine(POINT from, POINT to, Plot plot) {
    int x = from.x;
    int y = from.y;
    const int dx = std::abs(to.x - from.x);
    const int dy = -std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1;
    const int sy = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    while (x != to.x || y != to.y) {
        plot(x, y);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

}  // namespace

const PenRecord* FindPen(HGDIOBJ pen) {
    auto it = PenTable().find(pen);
    return it != PenTable().end() ? &it->second : nullptr;
}

bool IsMonochromeBitmap(HGDIOBJ bitmap) {
    return MonochromeBitmaps().count(bitmap) != 0;
}

COLORREF PixelOf(HGDIOBJ bitmap, int x, int y) {
    const GdiObject* o = FindGdiObject(bitmap);
    if (o == nullptr || o->kind != GdiKind::bitmap || x < 0 || y < 0 || x >= o->width ||
        y >= o->height || o->bits.empty()) {
        return 0xFFFFFFFF;
    }
    const size_t at = (static_cast<size_t>(y) * o->width + x) * 3;
    return RGB(o->bits[at + 2], o->bits[at + 1], o->bits[at]);
}

void PaintRectOnSurface(HDC dc, const RECT& rect, COLORREF color) {
    HGDIOBJ handle = nullptr;
    GdiObject* bitmap = SurfaceOf(dc, &handle);
    if (bitmap == nullptr || bitmap->bits.empty()) {
        return;
    }
    const COLORREF stored = StoredColor(handle, color);
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    const LONG right = std::min<LONG>(rect.right, bitmap->width);
    const LONG bottom = std::min<LONG>(rect.bottom, bitmap->height);
    for (LONG y = top; y < bottom; ++y) {
        for (LONG x = left; x < right; ++x) {
            SetPixelOf(*bitmap, x, y, stored);
        }
    }
}

}  // namespace sim

using namespace sim;

HDC WINAPI CreateCompatibleDC(HDC dc) {
    if (dc != nullptr && FindDc(dc) == nullptr) {
        return nullptr;
    }
    HDC memory = NewMemoryDc();
    FindDc(memory)->bitmap = DefaultMemoryBitmap();
    return memory;
}

BOOL WINAPI DeleteDC(HDC dc) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr || !context->memory) {
        // Window device contexts are released, not deleted.
        return FALSE;
    }
    ForgetDc(dc);
    return TRUE;
}

// Compatible with a window's device context: a colour bitmap. With a memory
// device context that still holds its first bitmap, the system makes a
// monochrome one, as it does for that 1 x 1 bitmap's format.
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    if (width == 0 || height == 0) {
        return reinterpret_cast<HBITMAP>(DefaultMemoryBitmap());
    }
    GdiObject object;
    object.kind = GdiKind::bitmap;
    object.width = width;
    object.height = height;
    object.bits.assign(static_cast<size_t>(width) * height * 3, 0);
    HGDIOBJ handle = NewGdiObject(object);
    if (context->memory && IsMonochromeBitmap(context->bitmap)) {
        MonochromeBitmaps().insert(handle);
    }
    return reinterpret_cast<HBITMAP>(handle);
}

// Copies into a memory device context's bitmap pixel by pixel; onto a window
// the copy is recorded in the drawing log with the source bitmap and point.
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop) {
    if (FindDc(dest) == nullptr || FindDc(source) == nullptr || rop != SRCCOPY) {
        return FALSE;
    }
    HGDIOBJ sourceBitmap = nullptr;
    SurfaceOf(source, &sourceBitmap);
    DrawingEvent event;
    event.operation = "BitBlt";
    event.window = WindowOfDc(dest);
    event.rect = RECT{x, y, x + width, y + height};
    event.object = sourceBitmap;
    event.from = POINT{sourceX, sourceY};
    LogDrawing(event);

    HGDIOBJ destHandle = nullptr;
    GdiObject* target = SurfaceOf(dest, &destHandle);
    if (target == nullptr || sourceBitmap == nullptr) {
        return TRUE;
    }
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const COLORREF c = PixelOf(sourceBitmap, sourceX + column, sourceY + row);
            if (c != 0xFFFFFFFF) {
                SetPixelOf(*target, x + column, y + row, StoredColor(destHandle, c));
            }
        }
    }
    return TRUE;
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
    GdiObject object;
    object.kind = GdiKind::pen;
    object.color = color;
    HGDIOBJ handle = NewGdiObject(object);
    PenTable()[handle] = PenRecord{style, width};
    return reinterpret_cast<HPEN>(handle);
}

BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = context->position;
    }
    context->position = POINT{x, y};
    return TRUE;
}

// Draws with the selected pen from the current position up to, not
// including, the given point, which becomes the current position.
BOOL WINAPI LineTo(HDC dc, int x, int y) {
    DeviceContext* context = FindDc(dc);
    if (context == nullptr) {
        return FALSE;
    }
    const POINT from = context->position;
    const POINT to = POINT{x, y};
    context->position = to;
    const GdiObject* pen = FindGdiObject(context->pen);
    DrawingEvent event;
    event.operation = "LineTo";
    event.window = WindowOfDc(dc);
    event.object = context->pen;
    event.color = pen != nullptr ? pen->color : 0;
    event.from = from;
    event.to = to;
    LogDrawing(event);

    HGDIOBJ handle = nullptr;
    GdiObject* bitmap = SurfaceOf(dc, &handle);
    if (bitmap != nullptr && !bitmap->bits.empty()) {
        const COLORREF stored = StoredColor(handle, event.color);
        WalkLine(from, to, [&](int px, int py) { SetPixelOf(*bitmap, px, py, stored); });
    }
    return TRUE;
}
