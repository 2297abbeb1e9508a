#include "screens/wrapping.h"

namespace {

bool IsDelimiter(char c) {
    return c == ' ' || c == '\n' || c == '\0';
}

}  // namespace

// The piece measured is always the text from the line's start up to the next
// delimiter, so it grows word by word with the spaces between the words.
WrapResult WrapLines(const char* text, uint32_t maxWidth, FitRule rule, MeasureWidth measure) {
    uint32_t lineStart = 0;
    uint32_t breakPoint = 0;  // just after the last delimiter that fitted on this line
    uint32_t position = 0;
    WrapResult result = {1, 0};
    for (;;) {
        uint32_t end = position;
        while (!IsDelimiter(text[end])) {
            ++end;
        }
        const char delimiter = text[end];
        const uint32_t width = measure(text + lineStart, end - lineStart);
        const bool fits = rule == FitRule::inclusive ? width <= maxWidth : width < maxWidth;
        if (fits) {
            if (width > result.widest) {
                result.widest = width;
            }
            breakPoint = end + 1;
            if (delimiter == '\0') {
                return result;
            }
            if (delimiter == ' ') {
                position = end + 1;
                continue;
            }
        } else if (breakPoint == lineStart) {
            // The line's first word alone is too wide: it keeps the line.
            if (delimiter == '\0') {
                return result;
            }
            breakPoint = end + 1;
        }
        ++result.lines;
        lineStart = breakPoint;
        position = breakPoint;
        // A last word that did not fit behind the others makes the new line.
        if (delimiter == '\0') {
            return result;
        }
    }
}
