// The wrapping procedure on a measuring function with known widths: every
// byte is 10 pixels wide but the space (4) and "X" (100).
#include "screens/wrapping.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t KnownWidths(const char* text, uint32_t byteCount) {
    uint32_t width = 0;
    for (uint32_t i = 0; i < byteCount; ++i) {
        width += text[i] == ' ' ? 4 : text[i] == 'X' ? 100 : 10;
    }
    return width;
}

struct WrapCase {
    const char* name;
    const char* text;
    uint32_t maxWidth;
    WrapResult inclusive;  // lines, widest
    WrapResult strict;
};

// "ab cd" is 44 pixels: exactly the maximum in the cases that say so.
const WrapCase kCases[] = {
    {"empty text", "", 100, {1, 0}, {1, 0}},
    {"three letters and a newline", "abc\n", 100, {2, 30}, {2, 30}},
    {"two newlines", "\n\n", 100, {3, 0}, {3, 0}},
    {"two words exactly as wide as the maximum", "ab cd", 44, {1, 44}, {2, 20}},
    {"one word exactly as wide as the maximum", "abcd", 40, {1, 40}, {1, 0}},
    {"over-wide word alone", "XX", 100, {1, 0}, {1, 0}},
    {"over-wide word and a short one", "XX ab", 100, {2, 20}, {2, 20}},
    {"one word per line", "abc def ghi", 35, {3, 30}, {3, 30}},
    {"words fill a line before breaking", "ab cd ef gh", 50, {2, 44}, {2, 44}},
    {"piece too wide at a newline breaks at its last space", "ab cd\nef", 30, {3, 20}, {3, 20}},
    {"over-wide word before a newline", "XX\nab", 50, {2, 20}, {2, 20}},
    {"a carriage return is an ordinary byte", "ab\rcd", 100, {1, 50}, {1, 50}},
    {"trailing space makes no new line", "ab ", 100, {1, 24}, {1, 24}},
};

TEST(Wrapping, LinesAndWidestUnderBothFitRules) {
    for (const WrapCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const WrapResult inclusive = WrapLines(c.text, c.maxWidth, FitRule::inclusive, KnownWidths);
        EXPECT_EQ(inclusive.lines, c.inclusive.lines);
        EXPECT_EQ(inclusive.widest, c.inclusive.widest);
        const WrapResult strict = WrapLines(c.text, c.maxWidth, FitRule::strict, KnownWidths);
        EXPECT_EQ(strict.lines, c.strict.lines);
        EXPECT_EQ(strict.widest, c.strict.widest);
    }
}

// The piece grows from the line's start, spaces included; a word that did
// not fit is tried again at the start of the next line, except the last.
TEST(Wrapping, MeasuresTheGrowingPieceFromTheLineStart) {
    static std::string measured;
    measured.clear();
    auto recording = [](const char* text, uint32_t byteCount) {
        measured += std::string(text, byteCount) + "|";
        return KnownWidths(text, byteCount);
    };
    WrapLines("ab cd ef gh", 50, FitRule::inclusive, recording);
    EXPECT_EQ(measured, "ab|ab cd|ab cd ef|ef|ef gh|");
    measured.clear();
    WrapLines("ab cd ef", 50, FitRule::inclusive, recording);
    EXPECT_EQ(measured, "ab|ab cd|ab cd ef|");
}

}  // namespace
