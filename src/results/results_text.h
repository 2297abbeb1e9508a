// The text rendering of one run for "results.txt": 150 lines of fixed-width
// fields, CR LF after each, built into a buffer in memory so that the file
// gets the whole run block in one write or not at all.
#pragma once

#include <cstdint>

#include "results/results_record.h"

// The largest run block: 22805 bytes of fields and line ends, plus the three
// texts at their longest (each is cut at the end of its field).
inline constexpr uint32_t kRunBlockFixedBytes = 22805;
inline constexpr uint32_t kRunBlockMaxBytes =
    kRunBlockFixedBytes + 2 * kTextFieldSize + sizeof(OsVersionInfo32{}.szCSDVersion);

// Where the writers put their bytes. Writing past the capacity is dropped,
// never stored; a buffer of kRunBlockMaxBytes always holds a whole block.
struct TextBuffer {
    char* bytes;
    uint32_t capacity;
    uint32_t length;
};

// A u32 in decimal, right-aligned in a field of `width` (1 to 11) characters,
// as wvsprintfA "%<width>lu" gives it; a longer number keeps only its first
// `width` characters.
void writeNumberField(TextBuffer& out, uint32_t value, uint32_t width);
// A u16, zero-extended, as a number field.
void writeWordField(TextBuffer& out, uint16_t value, uint32_t width);
// `count` u32 values stored one after another at `array` (not necessarily
// aligned: the block areas lie at odd offsets), each as a number field, then
// the line end.
void writeNumberRow(TextBuffer& out, const void* array, uint32_t width, uint32_t count);
// The text up to its NUL, or up to `limit` bytes, with every CR and LF turned
// into "|" so that the line stays one line; then the line end.
void writeTextLine(TextBuffer& out, const char* text, uint32_t limit);
void writeLineBreak(TextBuffer& out);

// Builds the 150 lines of one run block from the record; returns its length.
uint32_t formatResultsText(const ResultsRecord& record, char* buffer, uint32_t capacity);
