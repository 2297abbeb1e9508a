/*
 * Turns Windows-1252 bytes into UTF-8, and file names only when IsUtf8 finds that they are not
 * UTF-8 already.
 */
#include "common/text_utf8.h"

#include "results/cp1252_utf8.h"

namespace results_tool {

namespace {

bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t follow = 0;
        char32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 are left out because they could only begin overlong forms. For "ø", C3 B8,
            // value starts as 3 and becomes (3 << 6) | 0x38 = 0xF8.
            follow = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // i + follow is the index of the character's last byte, so a name cut off inside a
        // character is refused before the loop reads past its end.
        if (i + follow >= text.size()) {
            return false;
        }
        for (size_t k = 1; k <= follow; ++k) {
            const auto f = static_cast<unsigned char>(text[i + k]);
            if ((f & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (f & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((follow == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (follow == 3 && (value < 0x10000 || value > 0x10FFFF))) {
            return false;
        }
        i += follow + 1;
    }
    return true;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        // Three bytes are enough for any Windows-1252 character: the euro sign, 0x80, becomes E2
        // 82 AC.
        char utf8[3];
        out.append(utf8, Cp1252ByteToUtf8(static_cast<unsigned char>(byte), utf8));
    }
    return out;
}

std::string PathToUtf8(const std::string& path) {
    return IsUtf8(path) ? path : Cp1252ToUtf8(path);
}

}  // namespace results_tool
