// Bitmaps: the system's check-box glyphs and the program's own bitmap
// resources, from the files of its resource script (resource_files.h).
#include <cstring>
#include <map>

#include "resource_files.h"
#include "sim_internal.h"

namespace sim {
namespace {

// The glyph sheet of check boxes and radio buttons: 4 columns, 3 rows of
// 13 x 13 pixel glyphs, as at 96 dpi.
constexpr int kCheckBoxesWidth = 52;
constexpr int kCheckBoxesHeight = 39;

// Needs four bytes from `at` on; the caller checks the size. The top byte is widened first because
// a value such as 0x80 shifted by 24 does not fit an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Reads an uncompressed 24-bit BMP into top-down rows of BGR triples.
bool ReadBmp(const std::vector<uint8_t>& bytes, GdiObject& bitmap) {
    // 54 bytes are the file header (14) and the info header (40), so the fixed offsets read below
    // lie inside the file.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    const uint32_t dataOffset = Le32(bytes, 10);
    const int width = static_cast<int>(Le32(bytes, 18));
    // The sign gives the row order: positive is stored bottom-up, negative top-down.
    const int height = static_cast<int>(Le32(bytes, 22));
    const int bitsPerPixel = bytes[28] | (bytes[29] << 8);
    if (bitsPerPixel != 24 || width <= 0 || height == 0) {
        return false;
    }
    const int rows = height > 0 ? height : -height;
    // Rows in the file are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes, padded to
    // 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // Checked before the bitmap is touched, so a file cut short leaves it unchanged.
    if (dataOffset + stride * rows > bytes.size()) {
        return false;
    }
    bitmap.width = width;
    bitmap.height = rows;
    bitmap.bits.resize(static_cast<size_t>(width) * 3 * rows);
    for (int y = 0; y < rows; ++y) {
        // With a height of 10, output row 0 comes from file row 9. The copy leaves the padding
        // behind.
        const int sourceRow = height > 0 ? rows - 1 - y : y;
        std::memcpy(&bitmap.bits[static_cast<size_t>(y) * width * 3],
                    &bytes[dataOffset + stride * sourceRow], static_cast<size_t>(width) * 3);
    }
    return true;
}

}  // namespace
}  // namespace sim

using namespace sim;

// A null instance means the system's own bitmaps, of which only the check-box sheet exists; any
// other instance reads the program's resources.
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    GdiObject bitmap;
    bitmap.kind = GdiKind::bitmap;
    if (instance == nullptr) {
        if (id != OBM_CHECKBOXES) {
            SetLastError(1814);
            return nullptr;
        }
        // The sheet gets a size but no pixels.
        bitmap.width = kCheckBoxesWidth;
        bitmap.height = kCheckBoxesHeight;
        return static_cast<HBITMAP>(NewGdiObject(bitmap));
    }
    // Read once, at the first call that gets here, and kept for later ones.
    static const std::map<int, std::string> resources = ScriptResources("BITMAP");
    auto it = resources.find(id);
    // An unknown id and an unreadable file give the same error.
    if (it == resources.end() || !ReadBmp(ResourceFileBytes(it->second), bitmap)) {
        SetLastError(1814);
        return nullptr;
    }
    // Lets the drawing log name the picture by its resource.
    bitmap.resourceId = id;
    return static_cast<HBITMAP>(NewGdiObject(bitmap));
}

// Returns the number of bytes written, or 0 when the kind is not handled or the buffer is too
// small for the whole structure.
int WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer) {
    GdiObject* o = FindGdiObject(object);
    if (o == nullptr || buffer == nullptr) {
        return 0;
    }
    if (o->kind == GdiKind::bitmap && size >= static_cast<int>(sizeof(BITMAP))) {
        BITMAP bm = {};
        bm.bmType = 0;
        bm.bmWidth = o->width;
        bm.bmHeight = o->height;
        // Reports rows padded to 2 bytes, unlike the unpadded stored pixels: a width of 5 gives 16
        // here, against 15 in `bits`.
        bm.bmWidthBytes = (o->width * 24 + 15) / 16 * 2;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 24;
        std::memcpy(buffer, &bm, sizeof bm);
        return sizeof bm;
    }
    if (o->kind == GdiKind::font && size >= static_cast<int>(sizeof(LOGFONTA))) {
        std::memcpy(buffer, &o->font, sizeof(LOGFONTA));
        return sizeof(LOGFONTA);
    }
    return 0;
}
