// The text rendering of a run for "results.txt": field encodings, the line
// layout and the size of a run block.
#include "results/results_text.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace {

// Each call renders into the same static buffer, so the text is copied into the returned string
// before another call can overwrite it. The length given back by formatResultsText alone decides
// where the text ends; no NUL is looked for.
std::string Format(const ResultsRecord& record) {
    static char buffer[kRunBlockMaxBytes];
    const uint32_t length = formatResultsText(record, buffer, sizeof buffer);
    EXPECT_LE(length, sizeof buffer);
    return std::string(buffer, length);
}

// The lines of a block, each with its CR LF; a text line cannot hold one of
// its own, since CR and LF are written as "|".
std::vector<std::string> Lines(const std::string& block) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The step of 2 passes the CR LF just found, and the substring keeps those two bytes, so the
    // widths compared below include them.
    for (size_t end; (end = block.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(block.substr(start, end + 2 - start));
    }
    // After the loop, start lies just past the last CR LF. It equals the block's size only if the
    // block ends with one, so an unfinished last line is reported here and not silently dropped.
    EXPECT_EQ(start, block.size()) << "bytes after the last line end";
    return lines;
}

void PutArray(ResultsRecord& record, uint32_t area, BlockArray array,
              const std::vector<uint32_t>& values) {
    // BlockArraySlot is used as a byte offset from the start of the record. The number of values
    // is not checked: an area of N trials has room for N + 1 of them, 25 for 24 trials, and more
    // would overwrite what follows the array.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&record) + BlockArraySlot(area, array);
    std::memcpy(bytes, values.data(), 4 * values.size());
}

struct LineCase {
    const char* what;
    // Receives a record that is all zero, so a case sets only what its line shows.
    std::function<void(ResultsRecord&)> fill;
    size_t line;  // 1-based
    std::string expected;
};

TEST(RunBlockText, LinesOfTheEdgeCases) {
    std::vector<uint32_t> order(25);
    const uint32_t firstPositions[] = {5, 17, 0};
    for (uint32_t p = 0; p < 24; ++p) {
        // The row becomes 5, 17, 0, 3, 4 and so on to 23. It holds 5 and 17 twice, which does not
        // matter here: the text shows the values as recorded.
        order[p] = p < 3 ? firstPositions[p] : p;
    }
    order[24] = 24;  // the end mark is not written
    std::string orderRow = "  5 17  0";
    for (uint32_t p = 3; p < 24; ++p) {
        orderRow += (p < 10 ? "  " : " ") + std::to_string(p);
    }
    // 24 positions of 3 characters each make 72. This guards the expected text itself before it is
    // compared with the rendering.
    ASSERT_EQ(orderRow.size(), 72u);

    const LineCase cases[] = {
        {"lab 485", [](ResultsRecord& r) { std::strcpy(r.labNumber, "485"); }, 2, "485\r\n"},
        {"empty lab", [](ResultsRecord&) {}, 2, "\r\n"},
        {"condition 3", [](ResultsRecord& r) { r.condition = 3; }, 1, "  3\r\n"},
        {"skipped gender keeps the first digit",
         [](ResultsRecord& r) {
             r.genderResult = {999, 1234};
         },
         146, "9       1234\r\n"},
        {"negative layout left is unsigned",
         [](ResultsRecord& r) {
             // The text format prints the box as unsigned 32-bit numbers, so -112 appears as
             // 4294967296 - 112 = 4294967184.
             r.layoutBox = {-112, 0, 1504, 1128};
         },
         7, " 4294967184          0       1504       1128\r\n"},
        {"order row of a 24-trial block",
         [&order](ResultsRecord& r) { PutArray(r, 5, BlockArray::order, order); }, 39,
         orderRow + "\r\n"},
        {"CR LF in a text", [](ResultsRecord& r) { std::strcpy(r.age, "2\r\n3"); }, 148,
         "2||3\r\n"},
        {"lone CR and LF in a text",
         [](ResultsRecord& r) { std::strcpy(r.osVersion.szCSDVersion, "\nA\r"); }, 11, "|A|\r\n"},
        {"local time, day of week last",
         [](ResultsRecord& r) { r.localTime = {2005, 3, 4, 17, 14, 3, 9, 45}; }, 4,
         "2005  3 17 14  3  9  45 4\r\n"},
        {"largest u32 in width 11", [](ResultsRecord& r) { r.labNumberTime = 4294967295u; }, 3,
         " 4294967295\r\n"},
        {"eleven title times, not twelve",
         [](ResultsRecord& r) {
             // All twelve entries are filled, with times 100 to 111, so a rendering that wrote the
             // twelfth would show 111 at the end of the line.
             for (uint32_t i = 0; i < 12; ++i) {
                 r.titleResults[i] = {7, 100 + i};
             }
         },
         14,
         "        100        101        102        103        104        105        106"
         "        107        108        109        110\r\n"},
        {"correct row of a 16-trial block, element 16 left out",
         [](ResultsRecord& r) {
             std::vector<uint32_t> correct(17, 1);
             correct[3] = 0;
             correct[16] = 5;
             PutArray(r, 4, BlockArray::correct, correct);
         },
         35, "1110111111111111\r\n"},
        {"first onset row of the last area",
         [](ResultsRecord& r) {
             PutArray(r, 26, BlockArray::onset, std::vector<uint32_t>(24, 12345678));
         },
         141,
         [] {
             std::string row;
             for (int i = 0; i < 24; ++i) {
                 row += "   12345678";
             }
             return row + "\r\n";
         }()},
        {"text filling its whole field",
         [](ResultsRecord& r) { std::memset(r.labNumber, '7', sizeof r.labNumber); }, 2,
         std::string(129, '7') + "\r\n"},
    };
    for (const LineCase& c : cases) {
        // A fresh zeroed record for each case keeps one case's values out of the next one's lines.
        ResultsRecord record = {};
        c.fill(record);
        const std::vector<std::string> lines = Lines(Format(record));
        ASSERT_EQ(lines.size(), 150u) << c.what;
        EXPECT_EQ(lines[c.line - 1], c.expected) << c.what;
    }
}

TEST(RunBlockText, RunBlockIs22805BytesPlusItsTextsIn150Lines) {
    ResultsRecord record = {};
    std::strcpy(record.labNumber, "485");
    std::strcpy(record.osVersion.szCSDVersion, "Service Pack 2");
    std::strcpy(record.age, "31");
    record.layoutBox = {-112, -5, 1504, 1128};
    record.localTime = {2005, 3, 4, 17, 14, 3, 9, 45};
    record.endTick = 4000000000u;
    const std::string block = Format(record);
    // The three added numbers are the lengths of the texts set above: "485", "Service Pack 2" and
    // "31". Text lines are not padded, so only they change the size of the block.
    EXPECT_EQ(block.size(), 22805u + 3 + 14 + 2);
    const std::vector<std::string> lines = Lines(block);
    ASSERT_EQ(lines.size(), 150u);
    EXPECT_EQ(lines[149], "\r\n");
    // Lines of fixed width keep it whatever their values.
    const size_t fixedWidths[][2] = {{1, 5},   {5, 24},   {6, 46},   {9, 99},  {13, 14},
                                     {15, 90}, {16, 178}, {19, 50},  {20, 18}, {36, 266},
                                     {39, 74}, {40, 26},  {147, 14}, {149, 13}};
    for (const auto& [line, width] : fixedWidths) {
        EXPECT_EQ(lines[line - 1].size(), width) << "line " << line;
    }
}

// The reference for writeNumberField: it builds a format such as "%11lu", prints through
// wvsprintfA and keeps the first width characters. A number that is too long thus loses its last
// digits: 1234 in width 3 gives "123".
std::string Printed(uint32_t value, uint32_t width) {
    char format[8];
    std::snprintf(format, sizeof format, "%%%ulu", width);
    char out[16];
    // wvsprintfA takes a va_list, which only a function with variable arguments can make, hence
    // this small wrapper.
    auto print = [&](const char* f, ...) {
        va_list args;
        va_start(args, f);
        wvsprintfA(out, f, args);
        va_end(args);
    };
    print(format, value);
    return std::string(out).substr(0, width);
}

TEST(RunBlockText, NumberFieldIsThePrintedNumberCutToItsWidth) {
    const uint32_t values[] = {0, 7, 45, 999, 1234, 65535, 100000, 4294967184u, 4294967295u};
    // The widest u32 has ten digits, so the widths run from cutting nearly all of the values to
    // leaving at least one blank before each.
    for (uint32_t width = 1; width <= 11; ++width) {
        for (uint32_t value : values) {
            char bytes[16];
            TextBuffer out = {bytes, sizeof bytes, 0};
            writeNumberField(out, value, width);
            ASSERT_EQ(out.length, width) << value << " in " << width;
            EXPECT_EQ(std::string(bytes, width), Printed(value, width)) << value << " in " << width;
        }
    }
}

TEST(RunBlockText, WritersNeverPassTheBufferEnd) {
    char bytes[8];
    std::memset(bytes, '#', sizeof bytes);
    // The writer is told of 5 bytes out of 8, and the last three "#" show whether it went further.
    // The full field would be "   12345678", of which "   12" fits.
    TextBuffer out = {bytes, 5, 0};
    writeNumberField(out, 12345678, 11);
    EXPECT_EQ(std::string(bytes, 8), "   12###");
}

}  // namespace
