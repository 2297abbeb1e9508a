// The results record as a byte image: its size, the block areas' places, and
// what initResultsRecord leaves in it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sim/sim_internal.h"
#include "results/results_record.h"

namespace {

// One expected row of the layout: a block area's number, the byte offset where it starts in the
// record, and its trial count N.
struct AreaCase {
    uint32_t area;
    uint32_t offset;
    uint32_t trials;
};

TEST(ResultsRecord, BlockAreasLieWhereTheFileFormatPutsThem) {
    // The offsets follow from the sizes: an area is 7 arrays of N + 1 four-byte words. With 16
    // trials that is 476 bytes, so area 1 at 0x0241 puts area 2 at 0x041D; with 24 trials it is
    // 700 bytes.
    const AreaCase cases[] = {
        {1, 0x0241, 16},  {2, 0x041D, 16},  {4, 0x07D5, 16},  {5, 0x09B1, 24},
        {11, 0x1A19, 24}, {17, 0x2A81, 24}, {23, 0x3AE9, 24}, {26, 0x431D, 24},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.area);
        EXPECT_EQ(BlockAreaOffset(c.area), c.offset);
        EXPECT_EQ(BlockAreaTrialCount(c.area), c.trials);
    }
    // The last area ends where the gender result begins.
    EXPECT_EQ(BlockAreaOffset(26) + 7 * 4 * 25, offsetof(ResultsRecord, genderResult));
    // Array j of an area follows the previous one's N + 1 words.
    EXPECT_EQ(BlockArraySlot(5, BlockArray::order), 0x09B1u + 4 * 4 * 25);
    // The seventh array starts at 0x03D9 and its 17 words end at 0x041D, exactly where area 2
    // begins.
    EXPECT_EQ(BlockArraySlot(1, BlockArray::correct), 0x0241u + 6 * 4 * 17);
}

TEST(ResultsRecord, SlotsReachFieldsAtOddOffsets) {
    std::memset(&Results, 0, sizeof Results);
    // The field starts at byte 397, not a multiple of four, so the value must cross a word
    // boundary intact. The write goes through a slot, while the read below takes the plain byte
    // offset.
    WriteResultsU32(SlotOf(offsetof(ResultsRecord, labNumberTime)), 0x11223344);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Results);
    EXPECT_EQ(bytes[0x18D], 0x44);  // little-endian at 397
    EXPECT_EQ(bytes[0x190], 0x11);
    EXPECT_EQ(Results.labNumberTime, 0x11223344u);
    EXPECT_EQ(ReadResultsU32(0x18D), 0x11223344u);
}

TEST(ResultsRecord, InitKeepsOnlyTheStartOfRunFacts) {
    sim::Facts().startTick = 0xFFFFFF00;
    // The third member is the day of the week, before the day: Thursday, 17 March 2005.
    sim::Facts().localTime = {2005, 3, 4, 17, 14, 3, 9, 45};
    sim::Facts().timeCaps = {1, 1000000};
    // A nonzero fill makes any byte that initResultsRecord fails to clear show up in the scan
    // below.
    std::memset(&Results, 0xAB, sizeof Results);

    initResultsRecord();

    EXPECT_EQ(Results.startTick, 0xFFFFFF00u);
    EXPECT_EQ(Results.osVersion.dwOSVersionInfoSize, 148u);
    EXPECT_EQ(Results.osVersion.dwBuildNumber, sim::Facts().version.dwBuildNumber);
    EXPECT_STREQ(Results.osVersion.szCSDVersion, "Service Pack 1");
    EXPECT_EQ(Results.localTime.wYear, 2005);
    EXPECT_EQ(Results.localTime.wDayOfWeek, 4);
    EXPECT_EQ(Results.timeCaps.wPeriodMin, 1u);
    EXPECT_EQ(Results.timeCaps.wPeriodMax, 1000000u);
    EXPECT_EQ(Results.systemInfo.dwPageSize, 4096u);
    EXPECT_EQ(Results.systemInfo.lpMaximumApplicationAddress, 0x7FFEFFFFu);
    EXPECT_EQ(Results.systemInfo.wProcessorRevision, 0x3A09);

    // Every byte outside those fields is zero.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Results);
    // The range is half open: the byte at offset + size already counts as outside and must be
    // zero.
    auto inside = [](size_t i, size_t offset, size_t size) {
        return i >= offset && i < offset + size;
    };
    for (size_t i = 0; i < sizeof Results; ++i) {
        if (inside(i, offsetof(ResultsRecord, startTick), 4) ||
            inside(i, offsetof(ResultsRecord, timeCaps), 8) ||
            inside(i, offsetof(ResultsRecord, localTime), 16) ||
            inside(i, offsetof(ResultsRecord, systemInfo), 36) ||
            inside(i, offsetof(ResultsRecord, osVersion), 148)) {
            continue;
        }
        // ASSERT stops at the first stray byte, so a shifted field gives one failure instead of
        // thousands.
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

}  // namespace
