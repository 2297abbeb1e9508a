// Word wrapping of a screen text, as pure arithmetic over a measuring
// function, so that the same procedure serves the screens (measuring in the
// window's device context) and the tests (measuring with known widths).
#pragma once

#include <cstdint>

// The width in pixels of the first byteCount bytes of text.
using MeasureWidth = uint32_t (*)(const char* text, uint32_t byteCount);

// When a measured piece fits on a line: inclusive (width <= maximum) for the
// height of a text control, strict (width < maximum) for the widest line.
enum class FitRule { inclusive, strict };

struct WrapResult {
    uint32_t lines;   // at least 1
    uint32_t widest;  // the widest piece that fitted; 0 if none did
};

// Breaks the text after the last space that fits or at a newline, never inside
// a word; a word wider than the maximum stands alone on its line. Only the
// space, the newline and the terminating NUL are delimiters.
WrapResult WrapLines(const char* text, uint32_t maxWidth, FitRule rule, MeasureWidth measure);
