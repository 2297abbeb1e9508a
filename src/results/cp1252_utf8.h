// Windows-1252, the code page of the program's texts and of what the
// experimenter types, as UTF-8 for files read by other programs.
#pragma once

#include <cstdint>

// The characters of 0x80 to 0x9F; 0 marks the five bytes the code page
// leaves undefined. 0xA0 to 0xFF are U+00A0 to U+00FF.
inline constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The UTF-8 bytes of one Windows-1252 byte, 1 to 3 of them, into out; returns
// their count. An undefined byte becomes U+FFFD.
inline uint32_t Cp1252ByteToUtf8(unsigned char code, char out[3]) {
    char32_t c = code;
    if (code >= 0x80 && code <= 0x9F) {
        c = kCp1252High[code - 0x80] == 0 ? char32_t{0xFFFD} : kCp1252High[code - 0x80];
    }
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}
