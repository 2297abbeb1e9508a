/*
 * Turns one results record into its block of text lines without touching any file.
 * formatResultsText walks the record in a fixed order and hands each value to a field or line
 * writer, and these all end in Put, the one place that stores a byte. The shared TextBuffer
 * carries the position from call to call, so the order of the calls is the order of the text.
 */
#include "results/results_text.h"

#include <cstring>

namespace {

void Put(TextBuffer& out, char c) {
    if (out.length < out.capacity) {
        out.bytes[out.length] = c;
    }
    // Counted even when dropped, so that an undersized buffer shows as an
    // impossible length instead of a silently shortened block.
    ++out.length;
}

uint32_t WordAt(const uint8_t* bytes, uint32_t index) {
    uint32_t value;
    std::memcpy(&value, bytes + 4 * index, sizeof value);
    return value;
}

// The block area's array, in the record's own bytes.
const uint8_t* AreaArray(const ResultsRecord& record, uint32_t area, BlockArray array) {
    // The onset array of area 1, for example, starts at 0x241 + 1 * 4 * 17 = 0x285, an odd offset,
    // which is why WordAt copies bytes instead of reading through a word pointer.
    return reinterpret_cast<const uint8_t*>(&record) + BlockArraySlot(area, array);
}

}  // namespace

void writeNumberField(TextBuffer& out, uint32_t value, uint32_t width) {
    // Ten digits hold the largest value, 4294967295. They are collected last digit first, and the
    // loop runs at least once so that 0 gives "0".
    char digits[10];
    uint32_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // The padded text is width characters, or the digits alone when they are
    // more; its first width characters are written.
    uint32_t written = 0;
    // For 42 in width 5, count is 2, so three spaces go out and leave room for both digits.
    for (uint32_t pad = count; pad < width; ++pad, ++written) {
        Put(out, ' ');
    }
    // Reads the digits backwards to restore their order. 1234 in width 3 gets no padding and stops
    // after "123".
    for (uint32_t i = count; i > 0 && written < width; --i, ++written) {
        Put(out, digits[i - 1]);
    }
}

void writeWordField(TextBuffer& out, uint16_t value, uint32_t width) {
    writeNumberField(out, value, width);
}

void writeNumberRow(TextBuffer& out, const void* array, uint32_t width, uint32_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(array);
    for (uint32_t i = 0; i < count; ++i) {
        writeNumberField(out, WordAt(bytes, i), width);
    }
    writeLineBreak(out);
}

void writeTextLine(TextBuffer& out, const char* text, uint32_t limit) {
    // The limit is tested before the byte is read, so a field filled to its end without a NUL is
    // not overrun. Each byte yields exactly one, which keeps the line within the size
    // kRunBlockMaxBytes allows for it.
    for (uint32_t i = 0; i < limit && text[i] != '\0'; ++i) {
        const char c = text[i];
        Put(out, c == '\r' || c == '\n' ? '|' : c);
    }
    writeLineBreak(out);
}

void writeLineBreak(TextBuffer& out) {
    Put(out, '\r');
    Put(out, '\n');
}

// The result can exceed capacity; the buffer then holds only the first capacity bytes, so compare
// the two before using the text.
uint32_t formatResultsText(const ResultsRecord& record, char* buffer, uint32_t capacity) {
    TextBuffer out = {buffer, capacity, 0};
    auto number = [&out](uint32_t value, uint32_t width) { writeNumberField(out, value, width); };
    auto word = [&out](uint16_t value, uint32_t width) { writeWordField(out, value, width); };
    auto lineEnd = [&out] { writeLineBreak(out); };

    number(record.condition, 3);
    lineEnd();
    writeTextLine(out, record.labNumber, sizeof record.labNumber);
    number(record.labNumberTime, 11);
    lineEnd();

    const SystemTime32 time = record.localTime;
    word(time.wYear, 4);
    // From here on the widths leave room for a space before the usual values, as in "2024  3  9".
    // The day of the week goes last, unlike its place in the structure.
    word(time.wMonth, 3);
    word(time.wDay, 3);
    word(time.wHour, 3);
    word(time.wMinute, 3);
    word(time.wSecond, 3);
    word(time.wMilliseconds, 4);
    word(time.wDayOfWeek, 2);
    lineEnd();

    number(record.startTick, 11);
    number(record.endTick, 11);
    lineEnd();

    number(record.timeCaps.wPeriodMin, 11);
    number(record.timeCaps.wPeriodMax, 11);
    number(record.reservedA[0], 11);
    number(record.reservedA[1], 11);
    lineEnd();

    // Negative coordinates are written as their unsigned 32-bit values.
    const LayoutBoxField box = record.layoutBox;
    // A left edge of -8 comes out as 4294967288, whose ten digits still leave one space in the
    // field.
    number(static_cast<uint32_t>(box.left), 11);
    number(static_cast<uint32_t>(box.top), 11);
    number(static_cast<uint32_t>(box.width), 11);
    number(static_cast<uint32_t>(box.height), 11);
    lineEnd();
    const Rect32 client = record.clientRect;
    number(static_cast<uint32_t>(client.left), 11);
    number(static_cast<uint32_t>(client.top), 11);
    number(static_cast<uint32_t>(client.right), 11);
    number(static_cast<uint32_t>(client.bottom), 11);
    lineEnd();

    const SystemInfo32 info = record.systemInfo;
    word(info.wProcessorArchitecture, 5);
    word(info.wReserved, 5);
    number(info.dwPageSize, 11);
    number(info.lpMinimumApplicationAddress, 11);
    number(info.lpMaximumApplicationAddress, 11);
    number(info.dwActiveProcessorMask, 11);
    number(info.dwNumberOfProcessors, 11);
    number(info.dwProcessorType, 11);
    number(info.dwAllocationGranularity, 11);
    word(info.wProcessorLevel, 5);
    word(info.wProcessorRevision, 5);
    lineEnd();

    number(record.osVersion.dwMajorVersion, 11);
    number(record.osVersion.dwMinorVersion, 11);
    number(record.osVersion.dwBuildNumber, 11);
    number(record.osVersion.dwPlatformId, 11);
    lineEnd();
    writeTextLine(out, record.osVersion.szCSDVersion, sizeof record.osVersion.szCSDVersion);

    number(record.conditionTime, 11);
    lineEnd();
    // A width of 1 shows a single digit: an answer of 12 would appear as "1".
    number(record.demographyIntroResult.answer, 1);
    number(record.demographyIntroResult.time, 11);
    lineEnd();
    // The twelfth title screen's time is not part of the text.
    for (uint32_t i = 0; i < 11; ++i) {
        number(record.titleResults[i].time, 11);
    }
    lineEnd();
    for (uint32_t i = 0; i < 8; ++i) {
        number(record.introResults[i].time, 11);
    }
    lineEnd();

    // Five lines for each of the 26 areas make 130 of the block's 150 lines. The response and
    // correctKey arrays are left out.
    for (uint32_t area = 1; area <= kBlockAreaCount; ++area) {
        // Each array has one word more than the area has trials; the rows stop at the trial count,
        // so that last word is not written.
        const uint32_t trials = BlockAreaTrialCount(area);
        writeNumberRow(out, AreaArray(record, area, BlockArray::onset), 11, trials);
        writeNumberRow(out, AreaArray(record, area, BlockArray::firstRt), 11, trials);
        writeNumberRow(out, AreaArray(record, area, BlockArray::correctedRt), 11, trials);
        writeNumberRow(out, AreaArray(record, area, BlockArray::order), 3, trials);
        writeNumberRow(out, AreaArray(record, area, BlockArray::correct), 1, trials);
    }

    number(record.genderResult.answer, 1);
    number(record.genderResult.time, 11);
    lineEnd();
    number(record.handednessResult.answer, 1);
    number(record.handednessResult.time, 11);
    lineEnd();
    writeTextLine(out, record.age, sizeof record.age);
    number(record.ageTime, 11);
    lineEnd();
    // The second line end leaves an empty line that closes the block and sets it apart from the
    // next run.
    lineEnd();
    return out.length;
}
